#include "renderer/core/page.h"

#include <algorithm>
#include <cmath>

namespace razori::render {

namespace {

// Bytes a page pixel may take: its own four, and as many again for each of
// the layers a mode that reads the page composes on a transparent page.
constexpr double kBytesPerPagePixel = 16;

// What each raster format's encoder takes beside the page: its longest
// side, and the bytes a pixel it holds while it encodes. PNG and JPEG
// encode a few rows at a time; TIFF is made in memory (its directory is
// written last and the header then points at it), at worst one and a half
// times the pixels' four bytes under LZW; WebP holds the pixels, its
// transforms and its references, measured at up to 33 bytes a pixel for
// noise.
struct RasterEncoder {
    Format format;
    int maxSide;
    double bytesPerPixel;
};
constexpr RasterEncoder kRasterEncoders[] = {
    {Format::Png, kMaxRasterSide, 0},
    {Format::Jpeg, kMaxRasterSide, 0},
    {Format::Webp, 16383, 36},
    {Format::Tiff, kMaxRasterSide, 6},
};

const RasterEncoder& EncoderOf(Format format) {
    for (const RasterEncoder& e : kRasterEncoders)
        if (e.format == format) return e;
    return kRasterEncoders[0];
}

std::string SizeText(double w, double h) {
    return std::to_string(static_cast<long long>(w)) + " x " +
           std::to_string(static_cast<long long>(h));
}

}  // namespace

bool Page::wholePixels() const {
    auto whole = [](double scale) { return scale >= 1 && scale == std::floor(scale); };
    return whole(scaleX) && whole(scaleY);
}

Resolution ResolutionOf(const std::vector<host::Event>& sectionCalls) {
    Resolution r;
    for (const host::Event& e : sectionCalls) {
        if (!e.is(SO_EMIT_VECTOR_ATTRIBUTE) || e.arg(0) != VA_RESOLUTION) continue;
        if (auto v = e.recordAs<VaResolution>()) {
            // Fixed 16.16; the filter sends 72 for what it cannot use.
            if (v->hRes >= 0x10000 && v->hRes < 0x80000000u) r.x = v->hRes / 65536.0;
            if (v->vRes >= 0x10000 && v->vRes < 0x80000000u) r.y = v->vRes / 65536.0;
        }
    }
    return r;
}

std::optional<Page> PageFor(const VectorHeader& header, const Resolution& resolution, Format format,
                            const RenderOptions& options, std::string* error, Failure* failure) {
    Page page;
    page.frame = {header.frameLeft, header.frameTop, header.frameRight, header.frameBottom};
    double w = double(page.frame.right) - page.frame.left;
    double h = double(page.frame.bottom) - page.frame.top;
    if (w <= 0 || h <= 0) {
        *error = "the picture frame is empty (" + std::to_string(page.frame.left) + ", " +
                 std::to_string(page.frame.top) + ", " + std::to_string(page.frame.right) + ", " +
                 std::to_string(page.frame.bottom) + ")";
        if (failure) *failure = Failure::EmptyPicture;
        return std::nullopt;
    }
    if (!IsRaster(format)) {
        // Points, 72 to the inch of the frame's physical size.
        page.scaleX = 72 / resolution.x;
        page.scaleY = 72 / resolution.y;
        page.width = w * page.scaleX;
        page.height = h * page.scaleY;
        return page;
    }
    // Pixels: by the width or height asked for (one alone keeps the
    // frame's proportions), else by dpi and scale. The image is whole
    // pixels, and the frame fills it exactly: no column or row is covered
    // in part.
    auto perInch = [&](double resolution) {
        const double dpi = options.dpi > 0 ? options.dpi : std::max(72.0, resolution);
        return dpi * options.scale;
    };
    double width = w * perInch(resolution.x) / resolution.x;
    double height = h * perInch(resolution.y) / resolution.y;
    if (options.width > 0 && options.height > 0) {
        width = options.width;
        height = options.height;
    } else if (options.width > 0) {
        height *= options.width / width;
        width = options.width;
    } else if (options.height > 0) {
        width *= options.height / height;
        height = options.height;
    }
    page.width = std::max(1.0, std::round(width));
    page.height = std::max(1.0, std::round(height));
    page.scaleX = page.width / w;
    page.scaleY = page.height / h;
    // The density asked for, which whole pixels keep within a pixel of the
    // frame's size; else the one the width or height asked for makes.
    const bool sized = options.width > 0 || options.height > 0;
    page.pixelsPerInchX = sized ? page.width / (w / resolution.x) : perInch(resolution.x);
    page.pixelsPerInchY = sized ? page.height / (h / resolution.y) : perInch(resolution.y);
    const double pixels = page.width * page.height;
    const RasterEncoder& encoder = EncoderOf(format);
    std::string why;
    if (page.width > kMaxRasterSide || page.height > kMaxRasterSide ||
        pixels > double(options.limits.maxPixels))
        why = "too large";
    else if (page.width > encoder.maxSide || page.height > encoder.maxSide)
        why = std::string("too large for ") + FormatTitle(format) + " (at most " +
              std::to_string(encoder.maxSide) + " pixels a side)";
    else if (pixels * (kBytesPerPagePixel + encoder.bytesPerPixel) >
             double(options.limits.maxMemory))
        why = encoder.bytesPerPixel > 0 ? std::string("too large to draw and encode as ") +
                                              FormatTitle(format) + " within the memory limit"
                                        : "too large";
    if (!why.empty()) {
        *error = "the image would be " + SizeText(page.width, page.height) + " pixels, " + why +
                 " (lower --dpi or --scale)";
        if (failure) *failure = Failure::TooLarge;
        return std::nullopt;
    }
    return page;
}

Matrix PageMatrix(const Page& page) {
    return Matrix::Scaling(page.scaleX, page.scaleY)
        .translated(-double(page.frame.left), -double(page.frame.top));
}

}  // namespace razori::render
