// PNG files of decoded bitmaps, through cairo. Built only where cairo is
// found (RAZORI_HAVE_CAIRO).
#ifndef RAZORI_HOST_PNG_WRITER_H
#define RAZORI_HOST_PNG_WRITER_H

#include <optional>
#include <string>

#include "host/bitmap_image.h"
#include "host/output.h"

typedef struct _cairo_surface cairo_surface_t;

namespace razori::host {

// Writes the image as an opaque RGB PNG into `output`; false with the
// reason in *error.
bool WritePng(const BitmapImage& image, Output& output, std::string* error = nullptr);
// The same as the file at `path`, which appears only when whole (see
// WriteWhole): a write that fails is reported with the system's reason.
bool WritePng(const BitmapImage& image, const std::string& path, std::string* error = nullptr);

// A cairo image surface as cairo writes it to a PNG file, into `output`.
bool WriteSurfacePng(cairo_surface_t* surface, Output& output, std::string* error = nullptr);

// Reads a PNG back (any format cairo reads; alpha is dropped); nullopt with
// the reason in *error.
std::optional<BitmapImage> ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace razori::host

#endif
