#include "renderer/core/images.h"

#include <optional>
#include <utility>

#include "renderer/core/picture_reader.h"
#include "renderer/core/quicktime.h"

namespace razori::render {

namespace {

// Bytes a pixel of an image takes while it is decoded and placed.
constexpr uint64_t kBytesWhileDecoded = 3 + 4 + 4;

std::string GraphicName(const host::EmbeddedGraphic& g) {
    const char* kind = g.type == static_cast<uint32_t>(EMBED_PATTERN)     ? "pixel pattern"
                       : g.type == static_cast<uint32_t>(EMBED_QUICKTIME) ? "QuickTime image"
                                                                          : "bitmap";
    return std::string(kind) + " " + std::to_string(g.index) + " (at byte " +
           std::to_string(g.offset) + ")";
}

// The filter sends a 16-bit pixel's 5-bit components shifted left by 3,
// so 0x7FFF arrives as F8F8F8; QuickDraw widens them to the full range
// (0x7FFF is white, the background colour transparent leaves out).
void WidenFiveBitComponents(host::BitmapImage& image) {
    auto widen = [](uint8_t v) { return static_cast<uint8_t>(v | v >> 5); };
    for (host::Rgb& p : image.pixels) p = {widen(p.red), widen(p.green), widen(p.blue)};
}

// Whether the graphic is a DirectBitsRect or DirectBitsRgn of 16-bit
// pixels. The stream does not say the depth; the opcode's PixMap does: the
// graphic's offset is the opcode's.
bool SixteenBitDirect(host::ByteSource& source, const host::EmbeddedGraphic& g) {
    uint8_t b[host::kDirectHeadBytes];
    uint32_t got = 0;
    if (!source.readAt(g.offset, b, sizeof b, &got) || got != sizeof b) return false;
    const host::GraphicHead head = host::ReadGraphicHead(b);
    return !head.version1 && head.direct && head.pixelSize == 16;
}

}  // namespace

Image ImageOf(const host::BitmapImage& image) {
    Image out(static_cast<int>(image.width), static_cast<int>(image.height), false);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint32_t* row = out.row(static_cast<int>(y));
        for (uint32_t x = 0; x < image.width; ++x) {
            host::Rgb p = image.at(x, y);
            row[x] = 0xFF000000u | uint32_t{p.red} << 16 | uint32_t{p.green} << 8 | p.blue;
        }
    }
    return out;
}

EmbeddedImages::EmbeddedImages(std::shared_ptr<host::FilterLibrary> library,
                               std::shared_ptr<host::ByteSource> source, bool extended,
                               Budget* budget, QuickTimeDecoder quickTime)
    : library_(std::move(library)),
      source_(std::move(source)),
      extended_(extended),
      budget_(budget),
      decodeQuickTime_(quickTime) {}

uint32_t EmbeddedImages::typeOf(uint32_t index) const {
    auto it = entries_.find(index);
    return it == entries_.end() ? 0 : it->second.graphic.type;
}

std::shared_ptr<Image> EmbeddedImages::quickTime(const QtImageDescription& image,
                                                 std::string* error, QuickTimeFlaws* flaws) {
    if (flaws) *flaws = QuickTimeFlaws{};
    std::vector<uint8_t> description, data;
    if (!host::ReadRange(*source_, image.descriptionOffset, image.descriptionLength,
                         &description) ||
        !host::ReadRange(*source_, image.dataOffset, image.dataLength, &data)) {
        *error = "its data lie past the end of the file";
        return nullptr;
    }
    QuickTimeSource source = SourceOf(image, description, data);
    if (budget_) {
        source.maxPixels = budget_->limits().maxPixels;
        // Data that cannot be the image cost nothing of the budget.
        if (std::optional<std::string> problem = QuickTimeDataProblem(source, source.maxPixels)) {
            *error = *problem;
            return nullptr;
        }
        if (!fits(uint64_t(std::max(image.width, 0)), uint64_t(std::max(image.height, 0)), error))
            return nullptr;
    }
    if (!decodeQuickTime_) {
        *error =
            "codec '" + FourCharCode(image.codecType) + "': this build decodes no QuickTime images";
        if (flaws) flaws->unsupported = true;
        return nullptr;
    }
    return decodeQuickTime_(source, error, flaws);
}

bool EmbeddedImages::quickTimeData(const QtImageDescription& image, std::vector<uint8_t>* data) {
    return host::ReadRange(*source_, image.dataOffset, image.dataLength, data);
}

bool EmbeddedImages::quickTimeFile(const QtImageDescription& image, std::vector<uint8_t>* data) {
    if (!quickTimeData(image, data)) return false;
    QuickTimeSource source = SourceOf(image, {}, *data);
    if (budget_) {
        source.maxPixels = budget_->limits().maxPixels;
        if (budget_->rasterProblem(uint64_t(std::max(image.width, 0)),
                                   uint64_t(std::max(image.height, 0)), "the image"))
            return false;
    }
    return !QuickTimeDataProblem(source, source.maxPixels);
}

void EmbeddedImages::note(const host::Event& e) {
    std::optional<host::EmbeddedGraphic> g = collector_.take(e);
    if (!g) return;
    // The filter numbers its graphics itself; a later report of the same
    // index (never seen) replaces the earlier.
    Entry& entry = entries_[g->index];
    entry = Entry{};
    entry.graphic = *g;
}

void EmbeddedImages::leaveOut(const std::string& what) {
    if (budget_)
        budget_->leaveOut(what);
    else
        problems_.push_back(what);
}

bool EmbeddedImages::fits(uint64_t width, uint64_t height, std::string* error) {
    if (!budget_) return true;
    if (std::optional<std::string> problem = budget_->rasterProblem(width, height, "the image")) {
        *error = *problem;
        return false;
    }
    // While an image is decoded and placed it is held three times over:
    // the rows as they arrive, the image, and the copy the placement paints.
    if (width * height * kBytesWhileDecoded > budget_->limits().maxMemory) {
        *error = "the image of " + SizeText(width, height) +
                 " pixels would take more than the memory limit of " +
                 std::to_string(budget_->limits().maxMemory) + " bytes";
        return false;
    }
    if (!budget_->takeDecoded(width * height)) {
        // Said once for all of them; *error stays empty.
        budget_->leaveOut("the picture's images pass " +
                          std::to_string(budget_->limits().maxDecodedPixels()) +
                          " decoded pixels; those past it are left out");
        error->clear();
        return false;
    }
    return true;
}

void EmbeddedImages::release(uint32_t index) {
    auto it = entries_.find(index);
    if (it == entries_.end() || it->second.graphic.type != static_cast<uint32_t>(EMBED_BITMAP))
        return;
    if (!it->second.image) return;
    it->second.image.reset();
    it->second.tried = false;
}

ImageRef EmbeddedImages::get(uint32_t index) {
    auto it = entries_.find(index);
    if (it == entries_.end()) {
        problems_.push_back("embedded graphic " + std::to_string(index) +
                            " is used but was never described");
        entries_[index].tried = true;
        return nullptr;
    }
    Entry& entry = it->second;
    if (!entry.tried) {
        entry.tried = true;
        std::string error;
        entry.image = decode(entry.graphic, &error);
        // No reason: it was given for every image left out alike.
        if (!entry.image && !error.empty())
            leaveOut(GraphicName(entry.graphic) + " not drawn: " + error);
    }
    return entry.image;
}

ImageRef EmbeddedImages::decode(const host::EmbeddedGraphic& graphic, std::string* error) {
    if (graphic.fileId != RAZORI_FILE_EMBEDDED) {
        *error = "file id " + std::to_string(graphic.fileId) + " is not a bitmap embedding";
        return nullptr;
    }
    host::EmbeddedStream stream(library_, host::OneCallPerStream(extended_));
    host::BitmapDecoder decoder;
    // Checked before any row is read; a reason given once for all images
    // is not given again.
    bool saidOnce = false;
    auto admit = [&](const BitmapHeader& h) -> std::optional<std::string> {
        std::string why;
        if (fits(h.width, h.height, &why)) return std::nullopt;
        saidOnce = why.empty();
        return saidOnce ? std::string("left out") : why;
    };
    *error = host::ReadGraphic(
        stream, source_, graphic, &decoder, true, [](const std::vector<host::Event>&) {}, admit);
    if (!error->empty()) {
        if (saidOnce) error->clear();
        return nullptr;
    }
    std::optional<host::BitmapImage> image = decoder.finish(error);
    if (!image) return nullptr;
    if (decoder.header()->format == BITMAP_FORMAT_DIRECT && SixteenBitDirect(*source_, graphic))
        WidenFiveBitComponents(*image);
    return std::make_shared<Image>(ImageOf(*image));
}

}  // namespace razori::render
