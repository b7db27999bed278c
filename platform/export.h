// Export marker of the stand-in libraries.
#ifndef RAZORI_PLATFORM_EXPORT_H
#define RAZORI_PLATFORM_EXPORT_H
#if defined(_WIN32)
#define PLATFORM_EXPORT __declspec(dllexport)
#define PLATFORM_IMPORT __declspec(dllimport)
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#define PLATFORM_IMPORT
#endif
#endif
