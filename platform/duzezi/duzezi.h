// The host core's answer to a failed stack guard, and the setter that our
// stand-in adds for hosts and tests.
#ifndef RAZORI_PLATFORM_DUZEZI_H
#define RAZORI_PLATFORM_DUZEZI_H

#include <stdint.h>

#include "platform/export.h"

#if defined(DUZEZI_BUILDING)
#define DUZEZI_API PLATFORM_EXPORT
#else
#define DUZEZI_API PLATFORM_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero: raise the structured exception 0xC0000409 so the host can catch
// it; 0: take the standard fatal path and end the process.
DUZEZI_API int32_t Win32VGetUseNewSBOHandler(void);
DUZEZI_API void Win32VSetUseNewSBOHandler(int32_t answer);

#ifdef __cplusplus
}
#endif

#endif
