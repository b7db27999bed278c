#include "host/picture_graphics.h"

#include "host/picture_stream.h"
#include "host/session.h"

namespace razori::host {

const VaQuickTime* PictureGraphics::quickTimeOf(uint32_t index) const {
    for (const auto& [i, record] : quickTime)
        if (i == index) return &record;
    return nullptr;
}

PictureGraphics ReadGraphics(const std::shared_ptr<FilterLibrary>& library,
                             const std::shared_ptr<ByteSource>& bytes, uint16_t fileId,
                             bool quickTime) {
    PictureGraphics picture;
    Session session(library, OneCallPerStream(quickTime));
    EmbedCollector collector;
    auto collect = [&](const std::vector<Event>& events) {
        for (const Event& e : events) {
            if (std::optional<EmbeddedGraphic> g = collector.take(e))
                picture.graphics.push_back(*g);
            if (e.is(SO_ABORT)) picture.damaged = true;
            if (!e.is(SO_EMIT_VECTOR_ATTRIBUTE) || e.arg(0) != VA_QUICKTIME) continue;
            if (auto r = e.recordAs<VaQuickTime>();
                r && r->opcode == RAZORI_OP_COMPRESSED_QUICKTIME)
                picture.quickTime.emplace_back(r->index, *r);
        }
    };
    picture.error = ReadPicture(session, std::make_shared<FileObject>(bytes), fileId, collect);
    return picture;
}

std::optional<BitmapImage> DecodeGraphic(const std::shared_ptr<FilterLibrary>& library,
                                         const std::shared_ptr<ByteSource>& bytes,
                                         const EmbeddedGraphic& graphic, std::string* error) {
    // The filter reports length 0 for an opcode whose rows it found
    // implausible while measuring: there is nothing to open.
    if (graphic.length == 0) {
        *error = "the picture gives it no bytes (length 0)";
        return std::nullopt;
    }
    EmbeddedStream stream(library, OneCallPerStream());
    BitmapDecoder decoder;
    *error = ReadGraphic(stream, bytes, graphic, &decoder, true, [](const std::vector<Event>&) {});
    if (!error->empty()) return std::nullopt;
    return decoder.finish(error);
}

}  // namespace razori::host
