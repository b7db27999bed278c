/* The host utility library's global options, as the filter sees them, and
 * the setter that our stand-in adds for hosts and tests. Installed as
 * <razori/qxrut.h> with the stand-in (CMake: razori::qxrut). A host that
 * wants the filter's extended report sets its option before VwStreamOpen:
 *
 *   uint32_t on = 1;
 *   UTSetGlobalOption(RAZORI_OPTION_EXTENDED, &on, sizeof on);
 *
 * A real host brings its own utility library and its own way to set it.
 * Self-contained C (C11) and C++, so that it installs alone. */
#ifndef RAZORI_PLATFORM_QXRUT_H
#define RAZORI_PLATFORM_QXRUT_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(QXRUT_BUILDING)
#define QXRUT_API __declspec(dllexport)
#else
#define QXRUT_API __declspec(dllimport)
#endif
#else
#define QXRUT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads an option into answer (at most *size bytes; *size becomes the
 * option's length). 0 = read; non-zero when the option was never set. */
QXRUT_API int32_t UTGetGlobalOption(uint32_t option, void* answer, uint32_t* size);
/* Sets an option to size bytes of value; size 0 forgets it. 0 = done. */
QXRUT_API int32_t UTSetGlobalOption(uint32_t option, const void* value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
