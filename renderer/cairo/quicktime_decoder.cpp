#include "renderer/cairo/quicktime_decoder.h"

#include <dlfcn.h>

// FFmpeg's headers for its types and constants only: its functions are
// looked up when the first QuickTime image is decoded (see Libraries).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <type_traits>
#include <mutex>
#include <utility>
#include <vector>

#include "host/bitmap_image.h"

namespace razori::render {

namespace {

constexpr uint32_t Code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
           uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

struct Codec {
    uint32_t type;
    AVCodecID id;
    const char* extension;  // of a file of the data as they are; null: the code
    bool alpha;             // the codec's transparency is the image's
};

constexpr std::array<Codec, 20> kCodecs{{
    {Code("jpeg"), AV_CODEC_ID_MJPEG, "jpg", false},
    {Code("mjpa"), AV_CODEC_ID_MJPEG, nullptr, false},
    {Code("mjpb"), AV_CODEC_ID_MJPEGB, nullptr, false},
    {Code("png "), AV_CODEC_ID_PNG, "png", true},
    {Code("tiff"), AV_CODEC_ID_TIFF, "tif", true},
    {Code("WRLE"), AV_CODEC_ID_BMP, nullptr, false},
    {Code("gif "), AV_CODEC_ID_GIF, "gif", true},
    {Code("cvid"), AV_CODEC_ID_CINEPAK, nullptr, false},
    {Code("rpza"), AV_CODEC_ID_RPZA, nullptr, false},
    {Code("smc "), AV_CODEC_ID_SMC, nullptr, false},
    {Code("rle "), AV_CODEC_ID_QTRLE, nullptr, false},
    {Code("8BPS"), AV_CODEC_ID_8BPS, nullptr, false},
    {Code("h261"), AV_CODEC_ID_H261, nullptr, false},
    {Code("h263"), AV_CODEC_ID_H263, nullptr, false},
    {Code("SVQ1"), AV_CODEC_ID_SVQ1, nullptr, false},
    {Code("SVQ3"), AV_CODEC_ID_SVQ3, nullptr, false},
    {Code("raw "), AV_CODEC_ID_RAWVIDEO, nullptr, false},
    {Code("2vuy"), AV_CODEC_ID_RAWVIDEO, nullptr, false},
    {Code("yuv2"), AV_CODEC_ID_RAWVIDEO, nullptr, false},
    {Code("yuvs"), AV_CODEC_ID_RAWVIDEO, nullptr, false},
}};

const Codec* FindCodec(uint32_t type) {
    for (const Codec& c : kCodecs)
        if (c.type == type) return &c;
    return nullptr;
}

// libavcodec's codec tag: the same four characters, first in the low byte.
uint32_t Tag(uint32_t type) {
    return (type >> 24) | (type >> 8 & 0xFF00) | (type << 8 & 0xFF0000) | type << 24;
}

uint16_t Big16(std::span<const uint8_t> b, size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// A colour table: 0xFFRRGGBB by index, as libavcodec takes palettes.
using Palette = std::array<uint32_t, 256>;

uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// QuickTime's standard colour tables: 1 bit white and black; 2 bits four
// greys; 4 bits the sixteen colours of the system; 8 bits the 6 x 6 x 6
// cube from white, then ramps of red, green, blue and grey, then black.
Palette StandardPalette(uint32_t depth) {
    Palette p{};
    p.fill(Argb(0, 0, 0));
    if (depth >= 33 && depth <= 40) {  // grey: white to black
        uint32_t n = 1u << (depth - 32);
        for (uint32_t i = 0; i < n; ++i) {
            auto v = static_cast<uint8_t>(255 - i * 255 / (n - 1));
            p[i] = Argb(v, v, v);
        }
        return p;
    }
    switch (depth) {
    case 1: p[0] = Argb(255, 255, 255); break;
    case 2:
        p[0] = Argb(255, 255, 255);
        p[1] = Argb(0xAC, 0xAC, 0xAC);
        p[2] = Argb(0x55, 0x55, 0x55);
        break;
    case 4: {
        static constexpr uint8_t k16[16][3] = {
            {0xFF, 0xFF, 0xFF}, {0xFC, 0xF3, 0x05}, {0xFF, 0x64, 0x02}, {0xDD, 0x08, 0x06},
            {0xF2, 0x08, 0x84}, {0x46, 0x00, 0xA5}, {0x00, 0x00, 0xD4}, {0x02, 0xAB, 0xEA},
            {0x1F, 0xB7, 0x14}, {0x00, 0x64, 0x11}, {0x56, 0x2C, 0x05}, {0x90, 0x71, 0x3A},
            {0xC0, 0xC0, 0xC0}, {0x80, 0x80, 0x80}, {0x40, 0x40, 0x40}, {0x00, 0x00, 0x00}};
        for (int i = 0; i < 16; ++i) p[i] = Argb(k16[i][0], k16[i][1], k16[i][2]);
        break;
    }
    default: {
        for (int i = 0; i < 215; ++i)
            p[i] = Argb(static_cast<uint8_t>((5 - i / 36) * 0x33),
                        static_cast<uint8_t>((5 - i / 6 % 6) * 0x33),
                        static_cast<uint8_t>((5 - i % 6) * 0x33));
        static constexpr uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88,
                                              0x77, 0x55, 0x44, 0x22, 0x11};
        for (int i = 0; i < 10; ++i) {
            p[215 + i] = Argb(kRamp[i], 0, 0);
            p[225 + i] = Argb(0, kRamp[i], 0);
            p[235 + i] = Argb(0, 0, kRamp[i]);
            p[245 + i] = Argb(kRamp[i], kRamp[i], kRamp[i]);
        }
        break;
    }
    }
    return p;
}

// The image description's fields after the codec type; a colour table
// follows a description whose clutID is 0.
constexpr size_t kDescriptionFixed = 86;
constexpr size_t kClutIdAt = 84;

Palette DescriptionPalette(std::span<const uint8_t> d, uint32_t depth) {
    Palette p = StandardPalette(depth);
    if (depth > 8 || d.size() < kDescriptionFixed || Big16(d, kClutIdAt) != 0) return p;
    // ctSeed, ctFlags, ctSize, then (value, red, green, blue) entries.
    size_t at = kDescriptionFixed;
    uint32_t count = uint32_t{Big16(d, at + 6)} + 1;
    at += 8;
    for (uint32_t i = 0; i < count && at + 8 <= d.size(); ++i, at += 8) {
        // A device table (ctFlags bit 15) gives entries in order, values 0.
        // A device table of more than 256 entries: those past the palette
        // have no index to go to.
        uint32_t index = (Big16(d, kDescriptionFixed + 4) & 0x8000) ? i : Big16(d, at) & 0xFF;
        if (index < p.size()) p[index] = Argb(d[at + 2], d[at + 4], d[at + 6]);
    }
    return p;
}

bool Indexed(uint32_t depth) { return depth <= 8 || (depth >= 33 && depth <= 40); }

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A Windows bitmap file of the pixels QuickTime's BMP codec keeps: its
// file and information headers (and colour table) before the data. Data
// shorter than the plain rows are run-length coded (RLE8, RLE4).
std::vector<uint8_t> BitmapFile(const QuickTimeSource& s, const Palette& palette) {
    uint32_t bits = s.depth > 32 ? s.depth - 32 : s.depth;
    uint32_t colours = bits <= 8 ? 1u << bits : 0;
    uint64_t plainRow = (uint64_t{static_cast<uint32_t>(s.width)} * bits + 31) / 32 * 4;
    uint32_t compression = 0;
    if (s.data.size() < plainRow * static_cast<uint32_t>(s.height))
        compression = bits == 8 ? 1 : bits == 4 ? 2 : 0;
    uint32_t offset = 14 + 40 + colours * 4;
    std::vector<uint8_t> f;
    f.reserve(offset + s.data.size());
    f.push_back('B');
    f.push_back('M');
    Put32(f, static_cast<uint32_t>(offset + s.data.size()));
    Put32(f, 0);
    Put32(f, offset);
    Put32(f, 40);
    Put32(f, static_cast<uint32_t>(s.width));
    Put32(f, static_cast<uint32_t>(s.height));  // rows from the bottom
    Put16(f, 1);
    Put16(f, bits);
    Put32(f, compression);
    Put32(f, static_cast<uint32_t>(s.data.size()));
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, colours);
    Put32(f, 0);
    for (uint32_t i = 0; i < colours; ++i) Put32(f, palette[i] & 0xFFFFFF);  // blue, green, red, 0
    f.insert(f.end(), s.data.begin(), s.data.end());
    return f;
}

// The functions of libavcodec, libavutil and libswscale the decoder calls,
// found in the libraries of the sonames the build was configured with
// (RAZORI_*_SONAME) when the first QuickTime image is decoded: a picture
// without one, the common case, does not pay for loading them and the
// dozens of libraries they pull in, and a machine without them still draws
// everything else.
struct Libraries {
    decltype(&::av_log_set_level) av_log_set_level = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_mallocz) av_mallocz = nullptr;
    decltype(&::av_get_pix_fmt_name) av_get_pix_fmt_name = nullptr;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_new_packet) av_new_packet = nullptr;
    decltype(&::av_packet_new_side_data) av_packet_new_side_data = nullptr;
    decltype(&::sws_getContext) sws_getContext = nullptr;
    decltype(&::sws_scale) sws_scale = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;
    std::string problem;  // why they could not be loaded; empty when they were
};

Libraries Load() {
    Libraries av;
    enum { kUtil, kCodec, kScale };
    const char* const sonames[] = {RAZORI_AVUTIL_SONAME, RAZORI_AVCODEC_SONAME,
                                   RAZORI_SWSCALE_SONAME};
    void* handles[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Never closed: the functions are used for the rest of the process.
        handles[i] = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            av.problem = std::string("QuickTime images are decoded with FFmpeg's ") + sonames[i] +
                         ", which cannot be loaded" + (why ? std::string(": ") + why : "");
            return av;
        }
    }
    // Each function by its library and name.
    auto bind = [&](auto& function, int library, const char* name) {
        if (!av.problem.empty()) return;
        void* found = dlsym(handles[library], name);
        if (!found) {
            av.problem = std::string("FFmpeg's ") + sonames[library] + " has no " + name;
            return;
        }
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
    };
    bind(av.av_log_set_level, kUtil, "av_log_set_level");
    bind(av.av_strerror, kUtil, "av_strerror");
    bind(av.av_frame_alloc, kUtil, "av_frame_alloc");
    bind(av.av_frame_free, kUtil, "av_frame_free");
    bind(av.av_mallocz, kUtil, "av_mallocz");
    bind(av.av_get_pix_fmt_name, kUtil, "av_get_pix_fmt_name");
    bind(av.avcodec_find_decoder, kCodec, "avcodec_find_decoder");
    bind(av.avcodec_alloc_context3, kCodec, "avcodec_alloc_context3");
    bind(av.avcodec_free_context, kCodec, "avcodec_free_context");
    bind(av.avcodec_open2, kCodec, "avcodec_open2");
    bind(av.avcodec_send_packet, kCodec, "avcodec_send_packet");
    bind(av.avcodec_receive_frame, kCodec, "avcodec_receive_frame");
    bind(av.av_packet_alloc, kCodec, "av_packet_alloc");
    bind(av.av_packet_free, kCodec, "av_packet_free");
    bind(av.av_new_packet, kCodec, "av_new_packet");
    bind(av.av_packet_new_side_data, kCodec, "av_packet_new_side_data");
    bind(av.sws_getContext, kScale, "sws_getContext");
    bind(av.sws_scale, kScale, "sws_scale");
    bind(av.sws_freeContext, kScale, "sws_freeContext");
    // Problems come back as results and are reported by the caller.
    if (av.problem.empty()) av.av_log_set_level(AV_LOG_QUIET);
    return av;
}

// The one table of the process, filled on first use and only read after:
// the libraries are loaded once for every thread that decodes (conversions
// run side by side), and a process loads a library once whatever it holds.
const Libraries& Av() {
    static const Libraries libraries = Load();
    return libraries;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, text, sizeof text);
    return text;
}

struct Decoded {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Decoded() {
        const Libraries& av = Av();
        av.av_packet_free(&packet);
        av.av_frame_free(&frame);
        av.avcodec_free_context(&context);
    }
};

// The top left w x h of the frame as premultiplied 0xAARRGGBB words,
// through swscale.
std::shared_ptr<Image> ImageOfFrame(const AVFrame* frame, int w, int h, bool alpha,
                                    std::string* error) {
    const Libraries& av = Av();
    auto image = std::make_shared<Image>(w, h, true);
    // A native 32-bit word: BGRA bytes here.
    constexpr AVPixelFormat kNative = AV_PIX_FMT_BGRA;
    SwsContext* sws = av.sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                        kNative, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) {
        const char* format = av.av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        *error = std::string("no conversion from the pixel format ") + (format ? format : "?");
        return nullptr;
    }
    // swscale writes whole vectors, past the end of a row and of the last
    // one: it converts into rows of its own, with room, copied after.
    const int stride = (w * 4 + 63) / 64 * 64;
    std::vector<uint8_t> converted(static_cast<size_t>(stride) * (h + 1) + 64);
    uint8_t* out[4] = {converted.data(), nullptr, nullptr, nullptr};
    int outStride[4] = {stride, 0, 0, 0};
    av.sws_scale(sws, frame->data, frame->linesize, 0, h, out, outStride);
    av.sws_freeContext(sws);
    for (int y = 0; y < h; ++y) {
        const auto* in =
            reinterpret_cast<const uint32_t*>(converted.data() + static_cast<size_t>(y) * stride);
        uint32_t* row = image->row(y);
        for (int x = 0; x < w; ++x) {
            uint32_t p = in[x];
            uint32_t a = alpha ? p >> 24 : 255;
            if (a == 255) {
                row[x] = p | 0xFF000000u;
                continue;
            }
            row[x] = ScaledPixel(p | 0xFF000000u, a);  // (255 a + 127) / 255 is a
        }
    }
    return image;
}

}  // namespace

std::string CompressedDataExtension(uint32_t codecType) {
    if (const Codec* c = FindCodec(codecType); c && c->extension) return c->extension;
    std::string s = FourCharCode(codecType);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s.empty() ? "data" : s;
}

namespace {

std::shared_ptr<Image> Decode(const QuickTimeSource& s, std::string* error, QuickTimeFlaws* flaws) {
    // Built up rather than added to a literal: GCC 12 at -O3 sees an
    // overlapping copy in "'" + string (a false -Wrestrict).
    std::string name(1, '\'');
    name += FourCharCode(s.codecType);
    name += '\'';
    const Codec* codec = FindCodec(s.codecType);
    if (!codec) {
        *error = "no decoder for the codec " + name;
        flaws->unsupported = true;
        return nullptr;
    }
    if (s.width <= 0 || s.height <= 0 ||
        uint64_t(s.width) * uint64_t(s.height) > host::kMaxImagePixels) {
        *error = "the image of codec " + name + " is " + std::to_string(s.width) + " x " +
                 std::to_string(s.height) + " pixels";
        return nullptr;
    }
    if (s.data.empty()) {
        *error = "the image of codec " + name + " has no data";
        return nullptr;
    }
    if (std::optional<std::string> problem = QuickTimeDataProblem(s, s.maxPixels)) {
        *error = "the image of codec " + name + ": " + *problem;
        return nullptr;
    }
    const Libraries& av = Av();
    if (!av.problem.empty()) {
        *error = "the image of codec " + name + " cannot be decoded: " + av.problem;
        flaws->unsupported = true;
        return nullptr;
    }
    const AVCodec* decoder = av.avcodec_find_decoder(codec->id);
    if (!decoder) {
        *error = "this libavcodec has no decoder for the codec " + name;
        flaws->unsupported = true;
        return nullptr;
    }
    Decoded d;
    d.context = av.avcodec_alloc_context3(decoder);
    d.frame = av.av_frame_alloc();
    d.packet = av.av_packet_alloc();
    if (!d.context || !d.frame || !d.packet) {
        *error = "out of memory";
        return nullptr;
    }
    d.context->width = s.width;
    d.context->height = s.height;
    d.context->bits_per_coded_sample = static_cast<int>(s.depth);
    d.context->codec_tag = Tag(s.codecType);
    d.context->thread_count = 1;  // the host runs conversions side by side itself
    // Every frame buffer the decoder asks for is checked against this
    // before it is taken, whatever size the data claim.
    d.context->max_pixels = static_cast<int64_t>(DecodablePixels(s.width, s.height, s.maxPixels));
    // Sorenson 3 finds its sequence header among the description's atoms.
    if (codec->id == AV_CODEC_ID_SVQ3 && !s.description.empty()) {
        d.context->extradata = static_cast<uint8_t*>(
            av.av_mallocz(s.description.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!d.context->extradata) {
            *error = "out of memory";
            return nullptr;
        }
        std::memcpy(d.context->extradata, s.description.data(), s.description.size());
        d.context->extradata_size = static_cast<int>(s.description.size());
    }
    if (int r = av.avcodec_open2(d.context, decoder, nullptr); r < 0) {
        *error = "cannot start the decoder of codec " + name + ": " + AvError(r);
        return nullptr;
    }

    Palette palette = DescriptionPalette(s.description, s.depth);
    // The packet takes the data as they are; the BMP codec, a file of them.
    std::vector<uint8_t> file;
    if (codec->id == AV_CODEC_ID_BMP) file = BitmapFile(s, palette);
    std::span<const uint8_t> bytes =
        codec->id == AV_CODEC_ID_BMP ? std::span<const uint8_t>(file) : s.data;
    if (av.av_new_packet(d.packet, static_cast<int>(bytes.size())) < 0) {
        *error = "out of memory";
        return nullptr;
    }
    std::memcpy(d.packet->data, bytes.data(), bytes.size());
    if (Indexed(s.depth) && codec->id != AV_CODEC_ID_BMP) {
        if (uint8_t* side =
                av.av_packet_new_side_data(d.packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE))
            std::memcpy(side, palette.data(), AVPALETTE_SIZE);
    }
    int r = av.avcodec_send_packet(d.context, d.packet);
    if (r < 0) {
        *error = "the decoder of codec " + name + " refused the data: " + AvError(r);
        return nullptr;
    }
    av.avcodec_send_packet(d.context,
                           nullptr);  // one image: what the decoder holds back comes out now
    r = av.avcodec_receive_frame(d.context, d.frame);
    if (r < 0) {
        *error = "the data of codec " + name + " could not be decoded: " + AvError(r);
        return nullptr;
    }
    if (d.frame->width <= 0 || d.frame->height <= 0 ||
        uint64_t(d.frame->width) * uint64_t(d.frame->height) > host::kMaxImagePixels) {
        *error = "the decoded image of codec " + name + " has no usable size";
        return nullptr;
    }
    // A decoder that met damage may still give a frame, with what it could
    // not read made up (grey or green blocks): the image is drawn, and the
    // damage said.
    if (d.frame->decode_error_flags || (d.frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        flaws->concealed = true;
        *error = "the data of codec " + name + " are damaged: parts of the image are made up";
    }
    // The image is the description's size. Video codecs code whole frames
    // of their own sizes (H.261 and H.263 a CIF frame of 288 rows for an
    // image of 264): what lies past the image is not drawn.
    const int w = std::min(d.frame->width, s.width), h = std::min(d.frame->height, s.height);
    std::string problem;
    std::shared_ptr<Image> image = ImageOfFrame(d.frame, w, h, codec->alpha, &problem);
    if (!image) {
        *error = "the image of codec " + name + " cannot be converted: " + problem;
        flaws->unsupported = true;
    }
    return image;
}

}  // namespace

std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& s, std::string* error,
                                       QuickTimeFlaws* flaws) {
    QuickTimeFlaws found;
    std::shared_ptr<Image> image = Decode(s, error, &found);
    if (image) found.unsupported = false;
    if (flaws) *flaws = found;
    return image;
}

}  // namespace razori::render
