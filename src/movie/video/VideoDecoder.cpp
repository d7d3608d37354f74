#include "movie/video/VideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace quorvane::movie::video {

struct VideoDecoder::State {
  const AVCodec* codec = nullptr;
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  ~State() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
};

namespace {

AVCodecID CodecId(uint8_t codec) {
  switch (codec) {
    case kCodecSorensonH263: return AV_CODEC_ID_FLV1;
    case kCodecScreenVideo: return AV_CODEC_ID_FLASHSV;
    case kCodecVp6: return AV_CODEC_ID_VP6F;
    case kCodecVp6Alpha: return AV_CODEC_ID_VP6A;
    case kCodecScreenVideo2: return AV_CODEC_ID_FLASHSV2;
    case kCodecH264: return AV_CODEC_ID_H264;
    default: return AV_CODEC_ID_NONE;
  }
}

// Reads bits from the front of a frame header, most significant first; zero past the end.
struct HeaderBits {
  std::span<const uint8_t> data;
  size_t bit = 0;
  uint32_t Read(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      size_t byte = bit / 8;
      v = (v << 1) | (byte < data.size() ? (data[byte] >> (7 - bit % 8)) & 1 : 0);
    }
    return v;
  }
};

}  // namespace

bool IsKeyFrame(uint8_t codec, std::span<const uint8_t> frame) {
  if (frame.empty()) return false;
  switch (codec) {
    case kCodecSorensonH263: {
      // Start code (17 bits), version (5), temporal reference (8), picture
      // size (3, with an explicit size of 8 or 16 bits a side), picture type
      // (2: 0 intra, 1 inter, 2 disposable inter).
      HeaderBits h{frame};
      if (h.Read(17) != 1) return false;
      h.Read(5 + 8);
      uint32_t size = h.Read(3);
      if (size == 0) h.Read(16);
      else if (size == 1) h.Read(32);
      return h.Read(2) == 0;
    }
    case kCodecVp6: return (frame[0] & 0x80) == 0;
    case kCodecVp6Alpha: return frame.size() > 3 && (frame[3] & 0x80) == 0;
    case kCodecScreenVideo: {
      // A key frame carries every block: none is stored as unchanged (size 0).
      HeaderBits h{frame};
      uint32_t blockW = (h.Read(4) + 1) * 16, width = h.Read(12);
      uint32_t blockH = (h.Read(4) + 1) * 16, height = h.Read(12);
      size_t at = 4;
      size_t blocks = size_t((width + blockW - 1) / blockW) * ((height + blockH - 1) / blockH);
      for (size_t i = 0; i < blocks; ++i) {
        if (at + 2 > frame.size()) return false;
        size_t size = size_t(frame[at]) << 8 | frame[at + 1];
        if (size == 0) return false;
        at += 2 + size;
      }
      return true;
    }
    default: return false;  // Screen Video 2, H.264: decoded from the stream's first frame
  }
}

VideoDecoder::VideoDecoder(uint8_t codec, uint8_t deblocking, std::span<const uint8_t> extradata)
    : s_(std::make_unique<State>()) {
  // Damaged data is reported once through Error(), not by the libraries' own log lines.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  AVCodecID id = CodecId(codec);
  if (id == AV_CODEC_ID_NONE) {
    error_ = "unknown video codec " + std::to_string(codec);
    return;
  }
  s_->codec = avcodec_find_decoder(id);
  if (!s_->codec) {
    error_ = std::string("no decoder for ") + avcodec_get_name(id);
    return;
  }
  s_->ctx = avcodec_alloc_context3(s_->codec);
  s_->packet = av_packet_alloc();
  s_->frame = av_frame_alloc();
  if (!s_->ctx || !s_->packet || !s_->frame) {
    error_ = "out of memory";
    return;
  }
  // One thread: each frame comes out as soon as it went in.
  s_->ctx->thread_count = 1;
  s_->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (deblocking == 1) s_->ctx->skip_loop_filter = AVDISCARD_ALL;
  if (!extradata.empty()) {
    s_->ctx->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (s_->ctx->extradata) {
      std::memcpy(s_->ctx->extradata, extradata.data(), extradata.size());
      s_->ctx->extradata_size = static_cast<int>(extradata.size());
    }
  }
  if (avcodec_open2(s_->ctx, s_->codec, nullptr) < 0) {
    error_ = std::string("cannot open the ") + avcodec_get_name(id) + " decoder";
    return;
  }
  ok_ = true;
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::Reset() {
  if (ok_) avcodec_flush_buffers(s_->ctx);
}

bool VideoDecoder::Decode(std::span<const uint8_t> frame, Picture& out, int64_t pts) {
  if (!ok_ || frame.empty()) return false;
  // The decoders read a little past the end: the data goes in a padded copy.
  if (av_new_packet(s_->packet, static_cast<int>(frame.size())) < 0) return false;
  std::memcpy(s_->packet->data, frame.data(), frame.size());
  s_->packet->pts = pts;
  int sent = avcodec_send_packet(s_->ctx, s_->packet);
  av_packet_unref(s_->packet);
  if (sent < 0 && error_.empty()) error_ = "a video frame could not be decoded";
  bool got = false;
  while (avcodec_receive_frame(s_->ctx, s_->frame) == 0) {
    got = Convert(out) || got;
    av_frame_unref(s_->frame);
  }
  return got;
}

bool VideoDecoder::Convert(Picture& out) {
  AVFrame* f = s_->frame;
  if (f->width <= 0 || f->height <= 0 || f->width > 8192 || f->height > 8192) return false;
  s_->sws = sws_getCachedContext(s_->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                 f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr,
                                 nullptr);
  if (!s_->sws) return false;
  out.width = f->width;
  out.height = f->height;
  out.pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  out.pixels.assign(size_t(f->width) * f->height, 0);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
  int dstStride[4] = {f->width * 4, 0, 0, 0};
  sws_scale(s_->sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    // The scaler keeps straight alpha; the renderer draws premultiplied pixels.
    for (uint32_t& p : out.pixels) {
      uint32_t a = p >> 24;
      if (a == 255) continue;
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      p = a << 24 | mul((p >> 16) & 255) << 16 | mul((p >> 8) & 255) << 8 | mul(p & 255);
    }
  } else {
    for (uint32_t& p : out.pixels) p |= 0xff000000u;
  }
  return true;
}

}  // namespace quorvane::movie::video
