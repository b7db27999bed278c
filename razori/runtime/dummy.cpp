// SODummy: the no-op entry point and the default output routine.
//
// Deliberately defined without the chief header's `void SODummy(void)`
// prototype: it leaves 0 in the result register, so that a break read from a
// slot the host never filled answers 0 (go on) instead of whatever happened to
// be there. The caller removes the arguments, so it serves for any argument
// list; the symbol is the same whatever its declared type.
#include <cstdint>

#if defined(_WIN32)
#define RAZORI_DUMMY_EXPORT
#else
#define RAZORI_DUMMY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" RAZORI_DUMMY_EXPORT uintptr_t SODummy() { return 0; }

#if !defined(_WIN32)
// The three other names of the no-op entry, at the same address. (On Windows
// the module-definition file exports the aliases.)
extern "C" RAZORI_DUMMY_EXPORT uintptr_t VwGetSectionData() __attribute__((alias("SODummy")));
extern "C" RAZORI_DUMMY_EXPORT uintptr_t VwSetSectionData() __attribute__((alias("SODummy")));
extern "C" RAZORI_DUMMY_EXPORT uintptr_t VwStreamReadRecord() __attribute__((alias("SODummy")));
#endif
