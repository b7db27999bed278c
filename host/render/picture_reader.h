// One picture read through the filter to its end, as a renderer needs it:
// every call the filter made, in order, and how the reading ended.
#ifndef RAZORI_HOST_RENDER_PICTURE_READER_H
#define RAZORI_HOST_RENDER_PICTURE_READER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"

namespace razori::render {

struct PictureRead {
    std::vector<host::Event> events;     // output-routine calls only, in order
    std::optional<VectorHeader> header;  // from SOEmitVectorHeader
    std::string error;                   // empty when the picture was read to its end
    bool damaged = false;                // the filter found the input bad (SOAbort)
};

// Session options of a host that reads each stream in one call: every break
// but the end's is answered 0, the end's 1.
host::SessionOptions OneCallPerStream();

// Opens the source with the file id, starts the section and reads to the
// end. `error` names the reason when the picture could not be read at all
// (not a picture, an empty picture, no end); a picture whose input went bad
// is read as far as the filter got, with `damaged` set.
PictureRead ReadPicture(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId);

} // namespace razori::render

#endif
