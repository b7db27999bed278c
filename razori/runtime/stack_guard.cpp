#include "razori/runtime/stack_guard.h"

#include "platform/duzezi/duzezi.h"

#if defined(_WIN32)
#include <windows.h>
#include <intrin.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace razori {

namespace {
constexpr unsigned long kStackBufferOverrun = 0xC0000409ul;  // STATUS_STACK_BUFFER_OVERRUN
}

[[noreturn]] void StackGuardFailed() {
    if (Win32VGetUseNewSBOHandler() != 0) {
#if defined(_WIN32)
        RaiseException(kStackBufferOverrun, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
        std::raise(SIGABRT);
#endif
    }
    // The standard fatal path: report the failure to the unhandled-exception
    // filter with any installed filter removed, then end the process.
#if defined(_WIN32)
    EXCEPTION_RECORD record = {};
    CONTEXT context = {};
    RtlCaptureContext(&context);
    record.ExceptionCode = kStackBufferOverrun;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = __builtin_return_address(0);
    EXCEPTION_POINTERS pointers = {&record, &context};
    SetUnhandledExceptionFilter(nullptr);
    UnhandledExceptionFilter(&pointers);
    TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
#endif
    _exit(static_cast<int>(kStackBufferOverrun));
}

}  // namespace razori

// The hooks the compiler's stack protector calls. They are the filter's own,
// so it needs no protector runtime library; on Windows the guard value is ours
// as well and is set when the library is attached.
#if defined(_WIN32)
extern "C" {
uintptr_t __stack_chk_guard = 0x2B992DDFu;
[[noreturn]] void __stack_chk_fail(void) { razori::StackGuardFailed(); }
}

namespace razori {
// Called from the attach notification: mixes the process's own entropy into
// the guard before any guarded routine runs.
void SeedStackGuard() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    __stack_chk_guard ^= static_cast<uintptr_t>(counter.QuadPart) ^ GetCurrentProcessId() << 16 ^
                         reinterpret_cast<uintptr_t>(&counter);
}
}  // namespace razori
#else
extern "C" [[noreturn]] __attribute__((visibility("hidden"))) void __stack_chk_fail(void) {
    razori::StackGuardFailed();
}
#endif
