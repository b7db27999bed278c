// The entry points of one stream, in the order a host calls them: the input
// over the host's file, the open, the section start, the read calls with
// their resumption points, and the close. Each hands on to the part of the
// filter that does the work.
#include <cstring>

#include "razori/bitmap/scan_lines.h"
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"
#include "razori/stream/stream.h"

extern "C" {

void VwLocalUp(HostFile* file, InputBuffer** stream, FilterProc* proc) {
    *stream = razori::CreateInputBuffer(file);
    for (void*& slot : proc->routines) slot = reinterpret_cast<void*>(&SODummy);
}

void VwLocalDown(InputBuffer* stream, HostFile** file) {
    if (stream == nullptr) {  // VwLocalUp failed: there is nothing to release
        *file = nullptr;
        return;
    }
    *file = stream->hostFile;
    razori::ReleaseInputBuffer(stream);
}

uint16_t VwStreamOpen(InputBuffer* stream, uint16_t fileId, uintptr_t, FileInfo* info,
                      FilterProc* proc) {
    return razori::OpenStream(proc, stream, fileId, info);
}

uint16_t VwStreamSection(InputBuffer*, FilterProc* proc) {
    if (razori::IsPictureStream(proc)) return razori::StartVectorSection(proc);
    return razori::StartBitmapSection(proc);
}

uint16_t VwStreamRead(InputBuffer*, FilterProc* proc) {
    if (razori::IsPictureStream(proc))
        razori::ReadPicture(proc);
    else
        razori::ReadScanLines(proc);
    return 0;
}

uint16_t VwStreamTell(InputBuffer* stream, uint32_t* position) {
    *position = razori::InputPosition(stream);
    return 0;
}

uint16_t VwStreamSeek(InputBuffer* stream, const uint32_t* position) {
    razori::SeekInput(stream, razori::kFromStart, static_cast<int32_t>(*position));
    return 0;
}

void VwGetData(void* saveArea, FilterProc* proc) {
    std::memcpy(saveArea, &razori::Save(proc), sizeof(SaveBlock));
}

void VwSetData(const void* saveArea, FilterProc* proc) {
    std::memcpy(&razori::Save(proc), saveArea, sizeof(SaveBlock));
}

void VwStreamClose(InputBuffer*, FilterProc* proc) { razori::CloseStream(proc); }

}  // extern "C"
