// The compiler's stack protector guards the routines that keep large buffers
// on the stack (the read loop, the drawing handler and the pattern-pixmap
// reader). The filter is built with -fstack-protector-explicit, so only the
// routines marked here carry a guard; a failed check lands in
// StackGuardFailed, which never returns.
#ifndef RAZORI_RUNTIME_STACK_GUARD_H
#define RAZORI_RUNTIME_STACK_GUARD_H

#if defined(__GNUC__) && !defined(__clang__)
#define RAZORI_STACK_GUARDED __attribute__((stack_protect))
#else
#define RAZORI_STACK_GUARDED
#endif

namespace razori {

// Asks the host core (Win32VGetUseNewSBOHandler) how to fail: non-zero raises
// the structured exception 0xC0000409 (SIGABRT elsewhere) for the host to
// catch; 0, or a handler that returns, ends the process with 0xC0000409.
[[noreturn]] void StackGuardFailed();

}  // namespace razori

#endif
