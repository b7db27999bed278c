// PNG files of decoded bitmaps, through cairo. Built only where cairo is
// found (RAZORI_HAVE_CAIRO).
#ifndef RAZORI_HOST_PNG_WRITER_H
#define RAZORI_HOST_PNG_WRITER_H

#include <optional>
#include <string>

#include "host/bitmap_image.h"

namespace razori::host {

// Writes the image as an opaque RGB PNG; false with the reason in *error.
bool WritePng(const BitmapImage& image, const std::string& path, std::string* error = nullptr);

// Reads a PNG back (any format cairo reads; alpha is dropped); nullopt with
// the reason in *error.
std::optional<BitmapImage> ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace razori::host

#endif
