// The host utility library's global options, as the filter sees them, and
// the setter that our stand-in adds for hosts and tests.
#ifndef RAZORI_PLATFORM_QXRUT_H
#define RAZORI_PLATFORM_QXRUT_H

#include <stdint.h>

#include "platform/export.h"

#if defined(QXRUT_BUILDING)
#define QXRUT_API PLATFORM_EXPORT
#else
#define QXRUT_API PLATFORM_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Reads an option into answer (at most *size bytes; *size becomes the
// option's length). 0 = read; non-zero when the option was never set.
QXRUT_API int32_t UTGetGlobalOption(uint32_t option, void* answer, uint32_t* size);
// Sets an option to size bytes of value; size 0 forgets it. 0 = done.
QXRUT_API int32_t UTSetGlobalOption(uint32_t option, const void* value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
