#include "render/quicktime_pictures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "razori/razori.h"

namespace razori::test {

uint32_t Quadrant(int x, int y) {
    static constexpr uint32_t kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // The row picks the pair and the column the place in it: (3, 12) gives 1 * 2 + 0 = 2, blue,
    // and (12, 3) gives 0 * 2 + 1 = 1, green.
    return kColours[(y >= 8) * 2 + (x >= 8)];
}

namespace {

// One `width` x `height` frame of `format`, its planes written by `fill`,
// encoded by the encoder of `id` (at a fixed fine quantiser when
// `fixedQuality`). Empty if the encoder is missing or refuses the frame.
template <typename Fill>
std::vector<uint8_t> EncodeFrame(AVCodecID id, int width, int height, AVPixelFormat format,
                                 bool fixedQuality, Fill fill) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->time_base = {1, 25};
    c->pix_fmt = format;
    if (fixedQuality) {
        // With this flag the encoder holds one quantiser instead of aiming at a bit rate.
        // global_quality is in lambda units, hence the factor on quantiser 2.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
    }
    std::vector<uint8_t> out;
    AVFrame* f = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    f->format = c->pix_fmt;
    f->width = width;
    f->height = height;
    // av_frame_get_buffer sizes the planes from the format and dimensions set above, so those come
    // first. An encoder that refuses them fails to open; `fill` then never runs and `out` stays
    // empty.
    if (avcodec_open2(c, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0) {
        fill(f);
        f->pts = 0;
        avcodec_send_frame(c, f);
        // A null frame starts draining, so an encoder that holds frames back still gives up its
        // packet to the receive below.
        avcodec_send_frame(c, nullptr);
        if (avcodec_receive_packet(c, packet) == 0)
            out.assign(packet->data, packet->data + packet->size);
    }
    // Reached whether or not the encoder opened. The packet owns its data, which is why `out` took
    // a copy before this point.
    av_packet_free(&packet);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeQuadrants(AVCodecID id) {
    const bool jpeg = id == AV_CODEC_ID_MJPEG;
    return EncodeFrame(id, 16, 16, jpeg ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_RGB24, jpeg,
                       [jpeg](AVFrame* f) {
                           auto byte = [](double v) {
                               // Clamping matters for pure blue: its Cb is 128 + 0.5 * 255 =
                               // 255.5, which rounds to 256 and would wrap to 0 in a byte.
                               return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
                           };
                           for (int y = 0; y < 16; ++y)
                               for (int x = 0; x < 16; ++x) {
                                   uint32_t rgb = Quadrant(x, y);
                                   double r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
                                   if (jpeg) {
                                       // Rows are stepped by linesize, not by width, because
                                       // libavcodec may pad each row for alignment.
                                       f->data[0][y * f->linesize[0] + x] =
                                           byte(0.299 * r + 0.587 * g + 0.114 * b);
                                       f->data[1][y * f->linesize[1] + x] =
                                           byte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
                                       f->data[2][y * f->linesize[2] + x] =
                                           byte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
                                   } else {
                                       uint8_t* px = f->data[0] + y * f->linesize[0] + 3 * x;
                                       px[0] = byte(r);
                                       px[1] = byte(g);
                                       px[2] = byte(b);
                                   }
                               }
                       });
}

std::vector<uint8_t> EncodeGrey(AVCodecID id, int width, int height,
                                uint8_t (*light)(int x, int y)) {
    const bool grey = id == AV_CODEC_ID_PNG;
    return EncodeFrame(id, width, height, grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P, !grey,
                       [&](AVFrame* f) {
                           for (int y = 0; y < height; ++y)
                               for (int x = 0; x < width; ++x)
                                   f->data[0][y * f->linesize[0] + x] = light(x, y);
                           // 4:2:0 chroma planes are half as wide and half as high, and 128 is
                           // neutral, so only luma carries the picture. The grey format has no
                           // such planes, so the loop is skipped for PNG.
                           for (int y = 0; !grey && y < height / 2; ++y)
                               for (int x = 0; x < width / 2; ++x) {
                                   f->data[1][y * f->linesize[1] + x] = 128;
                                   f->data[2][y * f->linesize[2] + x] = 128;
                               }
                       });
}

}  // namespace razori::test
