#include "renderer/cairo/raster_files.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "host/png_writer.h"
#include "renderer/cairo/bands.h"
#include "renderer/core/image.h"

#ifndef JCS_EXTENSIONS
#error "the JPEG encoder reads cairo's pixels as they are, which needs libjpeg-turbo"
#endif

namespace razori::render {

namespace {

// Why a file was not made: the reason, and its kind.
struct Why {
    std::string* error;
    Failure* failure;
};

bool Fail(Why why, std::string text, Failure kind = Failure::Other) {
    *why.error = std::move(text);
    *why.failure = kind;
    return false;
}

// cairo's image surface: premultiplied ARGB32, one native-endian word a pixel.
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    const unsigned char* data = nullptr;

    explicit Pixels(cairo_surface_t* surface)
        : width(cairo_image_surface_get_width(surface)),
          height(cairo_image_surface_get_height(surface)),
          stride(cairo_image_surface_get_stride(surface)),
          data(cairo_image_surface_get_data(surface)) {}
    const uint32_t* row(int y) const {
        return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    }
    bool opaque() const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (row(y)[x] >> 24 != 0xFF) return false;
        return true;
    }
};

// A row of straight RGB or RGBA bytes, the premultiplied colour undone as
// cairo undoes it: the bytes the PNG holds, and the TIFF the same.
void StraightRow(const uint32_t* in, int width, bool alpha, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        unsigned a = p >> 24, red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
        if (alpha) Unpremultiply(a, red, green, blue);
        *out++ = static_cast<uint8_t>(red);
        *out++ = static_cast<uint8_t>(green);
        *out++ = static_cast<uint8_t>(blue);
        if (alpha) *out++ = static_cast<uint8_t>(a);
    }
}

// PNG quickly (PngEffort::Fast): the encoder chooses a palette for a page
// of few colours; otherwise RGB when every pixel is opaque, else RGBA.
bool WritePng(const Pixels& page, const RasterFileOptions& options, Output& output, Why error) {
    const bool alpha = !page.opaque();
    host::PngPixels pixels{static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height),
                           alpha, [&](uint32_t y, uint8_t* out) {
                               StraightRow(page.row(static_cast<int>(y)), page.width, alpha, out);
                           }};
    pixels.dpiX = options.dpiX;
    pixels.dpiY = options.dpiY;
    pixels.threads = options.threads;
    if (host::EncodePng(pixels, host::PngEffort::Fast, output, error.error)) return true;
    *error.failure = Failure::CannotWrite;  // libpng fails only when a write does
    return false;
}

// JPEG through libjpeg's own interface (TurboJPEG's, in this version,
// writes no density): baseline, rows straight from cairo's words, which
// libjpeg-turbo reads as BGRX (XRGB on a big-endian machine) once every
// pixel is opaque. libjpeg reports a failure by a jump back to the setjmp
// in Compress, over its own frames only: nothing between holds anything to
// destroy.
struct JpegError {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegDestination {
    jpeg_destination_mgr manager;  // first, likewise
    Output* output;
    bool writeFailed;
    JOCTET buffer[1 << 16];
};

[[noreturn]] void JpegFailed(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are libjpeg's business: nothing goes to stderr.
void JpegMessage(j_common_ptr) {}

void JpegStart(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
}

void JpegFlush(j_compress_ptr cinfo, size_t size) {
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (!d->output->write(d->buffer, size)) {
        d->writeFailed = true;
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
    }
}

boolean JpegFull(j_compress_ptr cinfo) {
    JpegFlush(cinfo, sizeof JpegDestination::buffer);
    JpegStart(cinfo);
    return TRUE;
}

void JpegEnd(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    JpegFlush(cinfo, sizeof d->buffer - d->manager.free_in_buffer);
}

UINT16 Density(double dpi) {
    return static_cast<UINT16>(std::clamp(std::round(dpi), 1.0, 65535.0));
}

// Everything it touches is plain data set up before the setjmp.
bool Compress(jpeg_compress_struct* cinfo, JpegError* e, JpegDestination* d, const Pixels* page,
              const RasterFileOptions* options) {
    cinfo->err = jpeg_std_error(&e->manager);
    e->manager.error_exit = &JpegFailed;
    e->manager.output_message = &JpegMessage;
    if (setjmp(e->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    d->manager.init_destination = &JpegStart;
    d->manager.empty_output_buffer = &JpegFull;
    d->manager.term_destination = &JpegEnd;
    cinfo->dest = &d->manager;
    cinfo->image_width = static_cast<JDIMENSION>(page->width);
    cinfo->image_height = static_cast<JDIMENSION>(page->height);
    cinfo->input_components = 4;
    cinfo->in_color_space =
        std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(cinfo);
    const int quality = options->quality > 0 ? options->quality : kDefaultJpegQuality;
    jpeg_set_quality(cinfo, quality, TRUE);
    // At high qualities the colour keeps every pixel (4:4:4): a drawing's
    // coloured lines and text lose their edges at half resolution. Below,
    // libjpeg's 4:2:0 saves the more.
    if (quality >= kDefaultJpegQuality)
        for (int c = 0; c < cinfo->num_components; ++c)
            cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
    cinfo->write_JFIF_header = TRUE;
    cinfo->density_unit = 1;  // dots per inch
    cinfo->X_density = Density(options->dpiX);
    cinfo->Y_density = Density(options->dpiY);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            reinterpret_cast<const JSAMPLE*>(page->row(static_cast<int>(cinfo->next_scanline))));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

// JPEG has no alpha: the page is laid on the background's colour, opaque,
// or on white (a transparent page), as a viewer shows it on paper.
bool LayOnBackground(cairo_surface_t* surface, const std::optional<Background>& background,
                     Why error) {
    const uint32_t rgb = background ? background->rgb : 0xFFFFFF;
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    return Fail(error,
                std::string("the JPEG could not be made: ") + cairo_status_to_string(status));
}

bool WriteJpeg(cairo_surface_t* surface, const RasterFileOptions& options, Output& output,
               Why error) {
    if (!LayOnBackground(surface, options.background, error)) return false;
    const Pixels page(surface);
    auto cinfo = std::make_unique<jpeg_compress_struct>();
    auto e = std::make_unique<JpegError>();
    auto d = std::make_unique<JpegDestination>();
    d->output = &output;
    d->writeFailed = false;
    e->message[0] = '\0';
    if (Compress(cinfo.get(), e.get(), d.get(), &page, &options)) return true;
    if (d->writeFailed) return Fail(error, "the JPEG could not be written", Failure::CannotWrite);
    return Fail(error, std::string("the JPEG could not be made: ") + e->message);
}

// WebP: lossless unless a quality is asked (RenderOptions::quality). A
// drawing of flat colours and lines is smaller lossless than lossy at a
// good quality, and exactly the PNG's pixels; a quality is for pictures
// that are mostly photographs. Lossless keeps the colour under transparent
// pixels as it is (`exact`), so that the pixels are the PNG's to the byte.
struct WebpPicture {
    WebPPicture picture;
    WebpPicture() { WebPPictureInit(&picture); }
    ~WebpPicture() { WebPPictureFree(&picture); }
    WebpPicture(const WebpPicture&) = delete;
    WebpPicture& operator=(const WebpPicture&) = delete;
};

int WebpWrite(const uint8_t* data, size_t size, const WebPPicture* picture) {
    return static_cast<Output*>(picture->custom_ptr)->write(data, size) ? 1 : 0;
}

const char* WebpErrorText(WebPEncodingError code) {
    static constexpr std::pair<WebPEncodingError, const char*> kTexts[] = {
        {VP8_ENC_ERROR_OUT_OF_MEMORY, "out of memory"},
        {VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY, "out of memory for the compressed data"},
        {VP8_ENC_ERROR_BAD_DIMENSION, "the image is too large for WebP"},
        {VP8_ENC_ERROR_PARTITION0_OVERFLOW,
         "the image is too large for a lossy WebP's first partition (a lower quality helps)"},
        {VP8_ENC_ERROR_PARTITION_OVERFLOW, "the image is too large for a lossy WebP's partitions"},
        {VP8_ENC_ERROR_FILE_TOO_BIG, "the file would be larger than WebP allows (4 GiB)"},
    };
    for (const auto& [c, text] : kTexts)
        if (c == code) return text;
    return "libwebp failed";
}

bool WriteWebp(const Pixels& page, const RasterFileOptions& options, Output& output, Why error) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return Fail(error, "libwebp is not the one razori was built for");
    if (options.quality == 0) {
        WebPConfigLosslessPreset(&config, 6);  // libwebp's middle between speed and size
        config.exact = 1;
    } else {
        WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(options.quality));
    }
    if (!WebPValidateConfig(&config)) return Fail(error, "the WebP settings are not valid");
    WebpPicture webp;
    WebPPicture& picture = webp.picture;
    picture.use_argb = 1;
    picture.width = page.width;
    picture.height = page.height;
    if (!WebPPictureAlloc(&picture))
        return Fail(error, "the WebP image could not be made: out of memory", Failure::OutOfMemory);
    // libwebp takes straight ARGB words.
    for (int y = 0; y < page.height; ++y) {
        const uint32_t* in = page.row(y);
        uint32_t* out = picture.argb + static_cast<size_t>(y) * picture.argb_stride;
        for (int x = 0; x < page.width; ++x) {
            const uint32_t p = in[x];
            unsigned a = p >> 24, red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
            Unpremultiply(a, red, green, blue);
            out[x] = a << 24 | red << 16 | green << 8 | blue;
        }
    }
    picture.writer = &WebpWrite;
    picture.custom_ptr = &output;
    if (WebPEncode(&config, &picture)) return true;
    if (picture.error_code == VP8_ENC_ERROR_BAD_WRITE)
        return Fail(error, "the WebP image could not be written", Failure::CannotWrite);
    const bool memory = picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
                        picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY;
    return Fail(
        error,
        std::string("the WebP image could not be made: ") + WebpErrorText(picture.error_code),
        memory ? Failure::OutOfMemory : Failure::Other);
}

// TIFF: RGB, or RGBA with unassociated alpha (ExtraSamples 2) when a pixel
// is not opaque, the PNG's bytes in both; LZW with the horizontal
// predictor, which every reader takes; the resolution in pixels per inch.
// libtiff writes the directory last and then points the header at it, so
// the file is made in memory (page.cpp allows for it) and written whole.
struct MemoryTiff {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
    bool outOfMemory = false;
    std::string message;  // libtiff's first error
};

tmsize_t TiffRead(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t TiffWrite(thandle_t handle, void* data, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(handle);
    if (size < 0) return -1;
    try {
        if (m->at + static_cast<uint64_t>(size) > m->bytes.size())
            m->bytes.resize(m->at + static_cast<uint64_t>(size));
    } catch (const std::exception&) {  // bad_alloc, or length_error past any size
        m->outOfMemory = true;
        return -1;
    }
    std::memcpy(m->bytes.data() + m->at, data, static_cast<size_t>(size));
    m->at += static_cast<uint64_t>(size);
    return size;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<MemoryTiff*>(handle);
    const uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
    m->at = base + offset;  // past the end: the next write fills the gap
    return m->at;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<MemoryTiff*>(handle)->bytes.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* m = static_cast<MemoryTiff*>(user);
    if (m->message.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        m->message = module && *module ? std::string(module) + ": " + text : text;
    }
    return 1;  // said here: not on stderr as well
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffDeleter {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

bool WriteTiff(const Pixels& page, const RasterFileOptions& options, Output& output, Why error) {
    MemoryTiff file;
    std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter> opts(TIFFOpenOptionsAlloc());
    if (!opts)
        return Fail(error, "the TIFF could not be made: out of memory", Failure::OutOfMemory);
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), &TiffError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), &TiffWarning, &file);
    std::unique_ptr<TIFF, TiffDeleter> tif(
        TIFFClientOpenExt("page", "w", &file, &TiffRead, &TiffWrite, &TiffSeek, &TiffClose,
                          &TiffSize, &TiffMap, &TiffUnmap, opts.get()));
    auto failed = [&]() {
        if (file.outOfMemory)
            return Fail(error, "the TIFF could not be made: out of memory", Failure::OutOfMemory);
        return Fail(error, "the TIFF could not be made" +
                               (file.message.empty() ? std::string() : ": " + file.message));
    };
    if (!tif) return failed();
    const bool alpha = !page.opaque();
    const uint16_t samples = alpha ? 4 : 3;
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    const size_t rowBytes = static_cast<size_t>(page.width) * samples;
    // Strips of about 64 KiB: a row is at most 128 KiB.
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::max<size_t>(1, (size_t{1} << 16) / rowBytes));
    TIFF* t = tif.get();
    bool set = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width)) &&
               TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height)) &&
               TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
               TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) &&
               TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
               TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
               TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
               TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
               TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
               TIFFSetField(t, TIFFTAG_XRESOLUTION, options.dpiX) &&
               TIFFSetField(t, TIFFTAG_YRESOLUTION, options.dpiY) &&
               TIFFSetField(t, TIFFTAG_SOFTWARE, "razori");
    if (set && alpha) set = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    if (!set) return failed();
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < page.height; ++y) {
        StraightRow(page.row(y), page.width, alpha, row.data());
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) return failed();
    }
    if (!TIFFFlush(t) || file.outOfMemory) return failed();
    tif.reset();
    if (!output.write(file.bytes.data(), file.bytes.size()))
        return Fail(error, "the TIFF could not be written", Failure::CannotWrite);
    return true;
}

using Writer = bool (*)(const Pixels&, const RasterFileOptions&, Output&, Why);
constexpr std::pair<Format, Writer> kWriters[] = {
    {Format::Png, &WritePng},
    {Format::Webp, &WriteWebp},
    {Format::Tiff, &WriteTiff},
};

}  // namespace

RasterFileOptions RasterFileOptionsOf(Format format, const Page& page,
                                      const RenderOptions& options) {
    RasterFileOptions o;
    o.format = format;
    o.dpiX = page.pixelsPerInchX;
    o.dpiY = page.pixelsPerInchY;
    o.quality = options.quality;
    o.background = options.background;
    o.threads = BandThreads(options.threads);
    return o;
}

bool WriteRaster(cairo_surface_t* surface, const RasterFileOptions& options, Output& output,
                 std::string* text, Failure* failure) {
    const Why error{text, failure};
    cairo_surface_flush(surface);
    if (options.format == Format::Jpeg) return WriteJpeg(surface, options, output, error);
    for (const auto& [format, write] : kWriters)
        if (format == options.format) return write(Pixels(surface), options, output, error);
    return Fail(error, std::string(FormatTitle(options.format)) + " is not a raster format");
}

}  // namespace razori::render
