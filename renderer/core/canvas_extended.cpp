// What the canvas draws of the filter's extended report: regions, bitmaps
// placed by their source rectangle, mask and transfer mode, and QuickTime
// images with the placeholder they carry left out.
#include <algorithm>
#include <cmath>

#include "renderer/core/canvas.h"
#include "renderer/core/quicktime.h"
#include "renderer/core/transfer_modes.h"

namespace razori::render {

namespace {

// QuickDraw's MatrixRecord as a matrix: a point (x, y) goes to
// (x m0 + y m3 + m6, x m1 + y m4 + m7), the first six in 16.16 and divided
// by m8 (2.30). The perspective terms m2 and m5 are not drawn.
Matrix MatrixOf(const int32_t (&m)[9]) {
    double w = m[8] != 0 ? m[8] / double(1 << 30) : 1;
    auto fixed = [w](int32_t v) { return v / 65536.0 / w; };
    return Matrix{fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
}

bool Identity(const int32_t (&m)[9]) {
    return m[0] == 0x10000 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 0x10000 && m[5] == 0 &&
           m[6] == 0 && m[7] == 0 && m[8] == (1 << 30);
}

bool Inside(const Box& inner, const Box& outer) {
    // A unit of slack: placeholders are laid out in the image's rectangle
    // by whole units, the box of the image may be fractional.
    return inner.left >= outer.left - 1 && inner.top >= outer.top - 1 &&
           inner.right <= outer.right + 1 && inner.bottom <= outer.bottom + 1;
}

// The boxes where both lists cover. Two regions of many rectangles each
// would make too many pairs: then the second list alone stands for it.
std::vector<Box> Intersection(const std::vector<Box>& a, const std::vector<Box>& b) {
    constexpr size_t kMaxPairs = 1u << 20;
    if (a.size() * b.size() > kMaxPairs) return b;
    std::vector<Box> out;
    for (const Box& p : a)
        for (const Box& q : b) {
            Box r{std::max(p.left, q.left), std::max(p.top, q.top), std::min(p.right, q.right),
                  std::min(p.bottom, q.bottom)};
            if (!r.empty()) out.push_back(r);
        }
    return out;
}

}  // namespace

void Canvas::region(const Region& r) {
    std::vector<VoRect> rects = r.rects;
    if (rects.empty() && r.approximated) rects.push_back(r.bounds);
    switch (r.use) {
    case RAZORI_REGION_FILL:
    case RAZORI_REGION_FRAME: {
        Shape s;
        s.kind = ShapeKind::Region;
        s.box = Box::Of(r.bounds);
        s.rects = std::move(rects);
        drawShape(s, state_.pen, state_.brush, state_.drawMode);
        break;
    }
    case RAZORI_REGION_CLIP:
        if (!inPath_) break;
        // An empty region clips everything away: an empty rectangle says so.
        if (rects.empty()) rects.push_back(VoRect{0, 0, 0, 0});
        pathRects_.insert(pathRects_.end(), rects.begin(), rects.end());
        break;
    case RAZORI_REGION_MASK: {
        Region mask = r;
        mask.rects = std::move(rects);
        mask_ = std::move(mask);
        break;
    }
    default: note("a region of use " + std::to_string(r.use) + " is not drawn"); break;
    }
}

bool Canvas::isPlaceholder(Drawing drawing, const Box& box, bool quickTimeText) {
    if (placeholder_ == Placeholder::None) return false;
    Box onPage = box.moved(state_.offsetX, state_.offsetY);
    bool inside = Inside(onPage, placeholderBox_);
    bool skipped = false;
    switch (drawing) {
    case Drawing::Bitmap: skipped = inside; break;
    case Drawing::Text:
        skipped = inside && (quickTimeText || placeholder_ == Placeholder::Skipping);
        break;
    case Drawing::Shape: break;
    }
    placeholder_ = skipped ? Placeholder::Skipping : Placeholder::None;
    return skipped;
}

void Canvas::withMask(const Region* mask, const std::function<void()>& draw) {
    if (!mask) {
        draw();
        return;
    }
    std::vector<Box> boxes;
    for (const VoRect& r : mask->rects) {
        Box b = Box::Of(r);
        if (!b.empty()) boxes.push_back(b.moved(state_.offsetX, state_.offsetY));
    }
    if (clipBoxes_) boxes = Intersection(*clipBoxes_, boxes);
    painter_.clipTo(boxes, page_);
    draw();
    if (clipBoxes_)
        painter_.clipTo(*clipBoxes_, page_);
    else
        painter_.resetClip();
}

void Canvas::placeBitmap(uint32_t index, const VaBitmapSource& s) {
    Box dst = Box::Of(s.dstRect);
    if (dst.empty() || !images_) return;
    if (isPlaceholder(Drawing::Bitmap, dst)) return;
    ImageRef image = images_->get(index);
    if (!image) return;
    int w = image->width, h = image->height;
    Box bounds = Box::Of(s.bounds);
    if (bounds.empty() || w <= 0 || h <= 0) {
        images_->release(index);
        return;
    }
    // The stream delivers the pixels of the bounds; the source rectangle is
    // in the same coordinates.
    double perX = w / bounds.width(), perY = h / bounds.height();
    ImagePlacement p;
    p.cropX = static_cast<int>(std::lround((s.srcRect.left - bounds.left) * perX));
    p.cropY = static_cast<int>(std::lround((s.srcRect.top - bounds.top) * perY));
    p.cropWidth = static_cast<int>(std::lround((double(s.srcRect.right) - s.srcRect.left) * perX));
    p.cropHeight = static_cast<int>(std::lround((double(s.srcRect.bottom) - s.srcRect.top) * perY));
    if (p.cropWidth <= 0 || p.cropHeight <= 0) {
        images_->release(index);
        return;
    }
    p.toUser = Matrix::Translation(dst.left, dst.top)
                   .scaled(dst.width() / p.cropWidth, dst.height() / p.cropHeight);
    // An UncompressedQuickTime image: its matrix moves the bitmap placed
    // next, and its matte weighs it.
    ImageRef matted;
    if (quickTime_ && quickTime_->index == index &&
        quickTime_->opcode == RAZORI_OP_UNCOMPRESSED_QUICKTIME) {
        if (!Identity(quickTime_->matrix))
            p.toUser = Multiply(p.toUser, MatrixOf(quickTime_->matrix));
        if (!user().after(p.toUser).invertible()) {
            budget_->leaveOut("QuickTime image " + std::to_string(index) +
                              " not drawn: its matrix maps it onto no area");
            quickTime_.reset();
            images_->release(index);
            return;
        }
        if (quickTime_->hasMatte) matted = weighedByMatte(*image, quickTime_->matte, index);
        quickTime_.reset();
    }
    p.mode = s.mode;
    p.fore = ColorOf(state_.foreColor);
    p.back = ColorOf(state_.backColor);
    p.opColor = ColorOf(s.opColor);
    withMask(mask_ && s.maskFollows ? &*mask_ : nullptr,
             [&] { DrawImage(painter_, matted ? *matted : *image, p, user()); });
    images_->release(index);
}

ImageRef Canvas::weighedByMatte(const Image& image, const QtImageDescription& matte,
                                uint32_t index) {
    std::string error;
    std::shared_ptr<Image> weights = images_->quickTime(matte, &error);
    if (!weights) {
        if (!error.empty())
            note("QuickTime image " + std::to_string(index) + ": its matte is not used: " + error);
        return nullptr;
    }
    // The bitmap's own image is opaque and kept by the images: the matte
    // weighs a copy, which then has coverage.
    auto copy = std::make_shared<Image>(image);
    ApplyMatte(copy.get(), *weights);
    return copy;
}

void Canvas::placeQuickTime(uint32_t index, const EmbedPlacement& placement, const VaQuickTime& r) {
    if (!images_) return;
    const std::string name = "QuickTime image " + std::to_string(index);
    // The image is scaled onto the source rectangle, which the matrix maps
    // onto the page; a source rectangle without size is the image's own.
    auto toUser = [&r](int w, int h) {
        Box src = Box::Of(r.srcRect);
        if (src.empty()) src = Box{0, 0, double(w), double(h)};
        Matrix toSource =
            Matrix::Translation(src.left, src.top).scaled(src.width() / w, src.height() / h);
        return Multiply(toSource, MatrixOf(r.matrix));
    };
    // A matrix that folds the image onto a line or a point draws nothing of
    // it (and would leave a painter unable to draw anything after it).
    const int w = r.image.width, h = r.image.height;
    if (w <= 0 || h <= 0 || !user().after(toUser(w, h)).invertible()) {
        budget_->leaveOut(name +
                          " not drawn: its matrix maps it onto no area; the picture's own "
                          "placeholder is drawn");
        return;
    }
    const auto expectPlaceholder = [&] {
        placeholder_ = Placeholder::Expected;
        placeholderBox_ =
            Box{double(placement.left), double(placement.top),
                double(placement.left) + placement.width, double(placement.top) + placement.height}
                .moved(state_.offsetX, state_.offsetY);
    };
    // Data the painter writes into its output as they are (the PDF writer's
    // JPEG) are not decoded at all where the image shows as it is and their
    // own header gives the size described.
    if (!r.hasMatte && painter_.passesThrough(r.image.codecType)) {
        ImagePlacement plain;
        plain.mode = r.mode;
        plain.fore = ColorOf(state_.foreColor);
        plain.back = ColorOf(state_.backColor);
        std::vector<uint8_t> data;
        if (ShowsPixelsAsTheyAre(plain) && images_->quickTimeFile(r.image, &data)) {
            const std::optional<PixelSize> own = CompressedImageSize(r.image.codecType, data);
            if (own && own->width == uint64_t(w) && own->height == uint64_t(h) &&
                painter_.takesCompressed(data, r.image.codecType)) {
                withMask(mask_ && r.hasMask ? &*mask_ : nullptr, [&] {
                    painter_.placeCompressed(data, r.image.codecType,
                                             Box{0, 0, double(w), double(h)},
                                             user().after(toUser(w, h)));
                });
                expectPlaceholder();
                return;
            }
        }
    }
    std::string error;
    QuickTimeFlaws flaws;
    std::shared_ptr<Image> image = images_->quickTime(r.image, &error, &flaws);
    const bool unsupported = flaws.unsupported;
    if (flaws.concealed) budget_->leaveOut(name + ": " + error);
    if (image && r.hasMatte) {
        std::string matteError;
        if (std::shared_ptr<Image> matte = images_->quickTime(r.matte, &matteError)) {
            ApplyMatte(image.get(), *matte);
        } else if (!matteError.empty()) {
            note(name + ": its matte is not used: " + matteError);
        }
    }
    if (!image) {
        // Not decoded here for want of a decoder: a viewer may decode the
        // data itself, when they are to be copied as they are. Data that
        // were refused (damage, a limit) are never handed on.
        const bool plainCopy = (r.mode & ~uint32_t{RAZORI_MODE_DITHER}) == RAZORI_MODE_SRC_COPY &&
                               !r.hasMatte && !(mask_ && r.hasMask);
        std::vector<uint8_t> data;
        if (unsupported && plainCopy && images_->quickTimeData(r.image, &data) &&
            painter_.placeCompressed(data, r.image.codecType, Box{0, 0, double(w), double(h)},
                                     user().after(toUser(w, h)))) {
            note(name + " not decoded here (" + error + "); its data are left to the viewer");
        } else {
            const std::string what =
                name + " not drawn: " + error + "; the picture's own placeholder is drawn";
            if (unsupported)
                note(what);
            else if (!error.empty())
                budget_->leaveOut(what);
            return;
        }
    } else {
        ImagePlacement p;
        p.cropWidth = image->width;
        p.cropHeight = image->height;
        p.toUser = toUser(image->width, image->height);
        p.mode = r.mode;
        p.fore = ColorOf(state_.foreColor);
        p.back = ColorOf(state_.backColor);
        withMask(mask_ && r.hasMask ? &*mask_ : nullptr,
                 [&] { DrawImage(painter_, *image, p, user()); });
    }
    expectPlaceholder();
}

}  // namespace razori::render
