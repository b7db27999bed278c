// Which file id a picture file is opened with when the user does not say.
#ifndef RAZORI_HOST_PICTURE_TYPE_H
#define RAZORI_HOST_PICTURE_TYPE_H

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_file.h"

namespace razori::host {

// 1506 when the version-2 opcodes 00 11 02 FF 0C 00 stand at 522 (behind a
// 512-byte file header) or at 650 (behind 640 bytes); 1510 when a version-1
// picture stands behind 512 bytes (11 01 at 522); 5004 otherwise.
uint16_t DetectFileId(ByteSource& source);

// QuickDraw's version of the picture read with the file id: 1 or 2 by the
// version opcode after its frame (11 01, or 00 11 02 FF), 0 when neither
// stands there.
int PictureVersion(ByteSource& source, uint16_t fileId);

// "1510", "1506", "5004", "5015" or "auto" (nullopt in *id); false for anything else.
bool ParseFileId(const std::string& text, std::optional<uint16_t>* id);

}  // namespace razori::host

#endif
