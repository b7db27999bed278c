// The stream's lifecycle as the entry points run it: the open, the section
// starts with the pre-scan, and the close.
#ifndef RAZORI_STREAM_STREAM_H
#define RAZORI_STREAM_STREAM_H

#include "razori/internal.h"

namespace razori {

// The three picture file ids get a vector section; every other id (5015) a
// bitmap section.
inline bool IsPictureStream(const FilterProc* p) {
    uint16_t id = State(p).fileId;
    return id == RAZORI_FILE_PICT1 || id == RAZORI_FILE_PICT2 || id == RAZORI_FILE_PICT;
}

// VwStreamOpen: clears the head, identifies the stream and fills the file
// description; leaves the input at the first opcode.
uint16_t OpenStream(FilterProc* p, InputBuffer* stream, uint16_t fileId, FileInfo* info);

// The section of a picture stream: section kind 6, the font table, the
// VectorHeader; RAZORI_NO_MEMORY when the lists cannot be had.
uint16_t StartVectorSection(FilterProc* p);

// Looks at the first opcodes for the background brush (and the frame and
// foreground colour where the first Clip or colour calls for it), then puts
// the input back exactly where it was.
void PreScan(FilterProc* p);

// The section of a 5015 stream: section kind 4, the BitmapHeader, the palette.
uint16_t StartBitmapSection(FilterProc* p);

// VwStreamClose: releases what the section start allocated.
void CloseStream(FilterProc* p);

}  // namespace razori

#endif
