// A failed stack guard asks the host core how to fail: non-zero raises
// STATUS_STACK_BUFFER_OVERRUN (SIGABRT natively) for the host to catch, 0
// takes the standard fatal path and ends the process with 0xC0000409 (exit
// status 9 natively, the low 8 bits). Each case runs in a child process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/duzezi/duzezi.h"
#include "razori/runtime/stack_guard.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace razori::test {
namespace {

constexpr unsigned long kStackBufferOverrun = 0xC0000409ul;
constexpr int kCaught = 42;

#if defined(_WIN32)

LONG CALLBACK SeeOverrun(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    bool expected = r->ExceptionCode == kStackBufferOverrun &&
                    (r->ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0 && r->NumberParameters == 0;
    ExitProcess(expected ? kCaught : kCaught + 1);
}

LONG WINAPI HostFilter(EXCEPTION_POINTERS*) { ExitProcess(kCaught + 2); }

// The fatal path must not show a box. (Wine's unhandled-exception filter
// starts its debugger whatever the error mode says; the debugger prints a
// dump and the child still ends with the overrun code.)
void QuietChild() { SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS); }

TEST(StackGuardDeathTest, NonZeroAnswerRaisesTheOverrunExceptionForTheHost) {
    EXPECT_EXIT(
        {
            QuietChild();
            AddVectoredExceptionHandler(1, &SeeOverrun);
            Win32VSetUseNewSBOHandler(1);
            StackGuardFailed();
        },
        ::testing::ExitedWithCode(kCaught), "");
}

TEST(StackGuardDeathTest, ZeroAnswerEndsTheProcessWithTheOverrunCodePastAnyHostFilter) {
    EXPECT_EXIT(
        {
            QuietChild();
            SetUnhandledExceptionFilter(&HostFilter);
            Win32VSetUseNewSBOHandler(0);
            StackGuardFailed();
        },
        ::testing::ExitedWithCode(static_cast<int>(kStackBufferOverrun)), "");
}

#else

void CatchAbort(int) { _exit(kCaught); }
void ReturnFromAbort(int) {}

TEST(StackGuardDeathTest, NonZeroAnswerRaisesSigabrtThatTheHostCanCatch) {
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, &CatchAbort);
            Win32VSetUseNewSBOHandler(1);
            StackGuardFailed();
        },
        ::testing::ExitedWithCode(kCaught), "");
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, SIG_DFL);
            Win32VSetUseNewSBOHandler(1);
            StackGuardFailed();
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST(StackGuardDeathTest, AHostHandlerThatReturnsStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, &ReturnFromAbort);
            Win32VSetUseNewSBOHandler(1);
            StackGuardFailed();
        },
        ::testing::ExitedWithCode(static_cast<int>(kStackBufferOverrun & 0xFF)), "");
}

TEST(StackGuardDeathTest, ZeroAnswerEndsTheProcessWithStatus9EvenWithAnAbortHandler) {
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, &CatchAbort);
            Win32VSetUseNewSBOHandler(0);
            StackGuardFailed();
        },
        ::testing::ExitedWithCode(static_cast<int>(kStackBufferOverrun & 0xFF)), "");
}

#endif

}  // namespace
}  // namespace razori::test
