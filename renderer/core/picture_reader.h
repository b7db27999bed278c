// One picture read through the filter, its calls handed to the renderer as
// they are made: the section start first (whose header gives the page),
// then every call of the reading, so that nothing of the picture is kept.
//
//   PictureReader reader(library, source, fileId);
//   if (!reader.Start()) ... reader.error() ...
//   ... make the page of reader.header(), draw reader.sectionCalls() ...
//   reader.Read([&](const host::Event& e) { canvas.apply(e); });
#ifndef RAZORI_RENDERER_CORE_PICTURE_READER_H
#define RAZORI_RENDERER_CORE_PICTURE_READER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "renderer/core/options.h"
#include "host/session.h"

namespace razori::render {

class PictureReader {
public:
    PictureReader(std::shared_ptr<host::FilterLibrary> library,
                  std::shared_ptr<host::ByteSource> source, uint16_t fileId, bool extended = false);

    // Opens the source with the file id and starts the section; false when
    // the picture cannot be read at all (not a picture, an empty picture,
    // no header), with the reason in error().
    bool Start();
    const VectorHeader& header() const { return *header_; }
    // The output calls of the open and the section start, in order.
    const std::vector<host::Event>& sectionCalls() const { return sectionCalls_; }

    // Reads to the end, each call to `sink` as the filter makes it; false
    // when the filter never ended the picture (error() says so). A picture
    // whose input went bad is read as far as the filter got, with damaged().
    bool Read(const std::function<void(const host::Event&)>& sink);

    const std::string& error() const { return error_; }
    // What kind of failure Start() met.
    Failure failure() const { return failure_; }
    // The filter found the input bad (SOAbort).
    bool damaged() const { return damaged_; }

private:
    host::Session session_;
    std::shared_ptr<host::ByteSource> source_;
    uint16_t fileId_;
    std::vector<host::Event> sectionCalls_;
    std::optional<VectorHeader> header_;
    std::string error_;
    Failure failure_ = Failure::None;
    bool damaged_ = false;
};

}  // namespace razori::render

#endif
