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

// How a picture file is laid out, as a user names it.
enum class FileType {
    Auto,        // told by the file's bytes (DetectFileId)
    Pict,        // behind a 512-byte file header, either version
    PictV1,      // a version-1 picture behind a 512-byte file header
    PictV2,      // a version-2 picture behind 512 or 640 bytes
    Headerless,  // the picture from the file's first byte
    Embedded,    // a graphic embedded in another document
};

struct FileTypeName {
    const char* name;
    FileType type;
    const char* what;  // for help texts
};
// "auto", "pict", "pict-v1", "pict-v2", "pict-headerless", "embedded".
extern const FileTypeName kFileTypeNames[6];

// A name of kFileTypeNames; also the filter's file id as a number ("1506"),
// as earlier versions of the razori command took it. False for anything else.
bool ParseFileType(const std::string& text, FileType* type);

// The filter's file id to open the picture with.
uint16_t FileIdFor(FileType type, ByteSource& source);

}  // namespace razori::host

#endif
