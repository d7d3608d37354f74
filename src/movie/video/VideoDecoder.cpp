#include "movie/video/VideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "movie/codec/FfmpegCodec.h"

namespace quorvane::movie::video {

struct VideoDecoder::State {
  uint8_t codec = 0;
  uint8_t deblocking = 0;
  std::unique_ptr<codec::FfmpegCodec> decoder;
  SwsContext* sws = nullptr;
  ~State() { sws_freeContext(sws); }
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

// The player's colour conversion of 4:2:0 pictures: BT.601 studio range
// (luma 16..235, chroma 16..240 stretched to 0..255), each chroma sample
// used as it is for its 2x2 pixels, in 16-bit fixed point rounded to nearest.
// Straight ARGB words; a fourth plane gives the alpha.
void ConvertYuv420(const AVFrame* f, uint32_t* out) {
  constexpr int kY = 76309, kRv = 104597, kGu = 25675, kGv = 53279, kBu = 132201, kHalf = 1 << 15;
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  const bool alpha = f->format == AV_PIX_FMT_YUVA420P;
  for (int row = 0; row < f->height; ++row) {
    const uint8_t* ys = f->data[0] + ptrdiff_t(row) * f->linesize[0];
    const uint8_t* us = f->data[1] + ptrdiff_t(row / 2) * f->linesize[1];
    const uint8_t* vs = f->data[2] + ptrdiff_t(row / 2) * f->linesize[2];
    const uint8_t* as = alpha ? f->data[3] + ptrdiff_t(row) * f->linesize[3] : nullptr;
    uint32_t* dst = out + size_t(row) * size_t(f->width);
    for (int col = 0; col < f->width; ++col) {
      const int y = kY * (ys[col] - 16), u = us[col / 2] - 128, v = vs[col / 2] - 128;
      const uint32_t r = clamp((y + kRv * v + kHalf) >> 16);
      const uint32_t g = clamp((y - kGu * u - kGv * v + kHalf) >> 16);
      const uint32_t b = clamp((y + kBu * u + kHalf) >> 16);
      dst[col] = uint32_t(as ? as[col] : 255) << 24 | r << 16 | g << 8 | b;
    }
  }
}

}  // namespace

size_t H264ConfigSize(std::span<const uint8_t> frame) {
  // AVCDecoderConfigurationRecord: version 1, profile, compatibility, level,
  // six set bits and the NAL length size, three set bits and the sequence
  // parameter set count, the sets (16-bit size each), the picture parameter
  // sets likewise; High profiles may add four bytes of format and more sets.
  // A length-prefixed NAL unit cannot start this way (its length would pass 16 MB).
  if (frame.size() < 7 || frame.size() >= (1u << 24) || frame[0] != 1 || (frame[4] & 0xfc) != 0xfc ||
      (frame[5] & 0xe0) != 0xe0)
    return 0;
  size_t at = 5;
  auto skipSets = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (at + 2 > frame.size()) return false;
      at += 2 + (size_t(frame[at]) << 8 | frame[at + 1]);
      if (at > frame.size()) return false;
    }
    return true;
  };
  if (!skipSets(frame[at++] & 0x1f)) return 0;
  if (at >= frame.size() || !skipSets(frame[at++])) return 0;
  const uint8_t profile = frame[1];
  if ((profile == 100 || profile == 110 || profile == 122 || profile == 144) && at + 4 <= frame.size() &&
      (frame[at] & 0xfc) == 0xfc && (frame[at + 1] & 0xf8) == 0xf8 && (frame[at + 2] & 0xf8) == 0xf8) {
    const size_t extensions = frame[at + 3];
    at += 4;
    if (!skipSets(extensions)) return 0;
  }
  return at;
}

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
    case kCodecScreenVideo:
    case kCodecScreenVideo2: {
      // A key frame carries every block: none is stored as unchanged (size
      // 0). Version 2 adds a flags byte to the header and to each block; a
      // key block neither patches the last key frame (has-diff) nor primes
      // its inflater from it.
      const bool v2 = codec == kCodecScreenVideo2;
      HeaderBits h{frame};
      uint32_t blockW = (h.Read(4) + 1) * 16, width = h.Read(12);
      uint32_t blockH = (h.Read(4) + 1) * 16, height = h.Read(12);
      size_t at = v2 ? 5 : 4;
      if (v2 && (frame.size() < 5 || (frame[4] & 3) != 0)) return false;  // an image or palette first: not decodable
      size_t blocks = size_t((width + blockW - 1) / blockW) * ((height + blockH - 1) / blockH);
      for (size_t i = 0; i < blocks; ++i) {
        if (at + 2 > frame.size()) return false;
        size_t size = size_t(frame[at]) << 8 | frame[at + 1];
        if (size == 0) return false;
        if (v2 && (at + 2 >= frame.size() || (frame[at + 2] & 0x05) != 0)) return false;
        at += 2 + size;
      }
      return true;
    }
    case kCodecH264: {
      // Instantaneous decoder refresh pictures (NAL type 5): the NAL units
      // are length-prefixed (four bytes) after a set-up record, or follow
      // start codes in a bare stream.
      if (size_t config = H264ConfigSize(frame)) frame = frame.subspan(config);
      bool framed = true;
      for (size_t at = 0; at < frame.size();) {
        if (at + 5 > frame.size()) {
          framed = false;
          break;
        }
        size_t size = size_t(frame[at]) << 24 | size_t(frame[at + 1]) << 16 | size_t(frame[at + 2]) << 8 | frame[at + 3];
        if (size == 0 || at + 4 + size > frame.size()) {
          framed = false;
          break;
        }
        if ((frame[at + 4] & 0x1f) == 5) return true;
        at += 4 + size;
      }
      if (framed) return false;
      for (size_t at = 0; at + 3 < frame.size(); ++at)
        if (frame[at] == 0 && frame[at + 1] == 0 && frame[at + 2] == 1 && (frame[at + 3] & 0x1f) == 5) return true;
      return false;
    }
    default: return false;
  }
}

VideoDecoder::VideoDecoder(uint8_t codec, uint8_t deblocking, std::span<const uint8_t> extradata)
    : s_(std::make_unique<State>()) {
  s_->codec = codec;
  s_->deblocking = deblocking;
  Open(extradata);
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::Open(std::span<const uint8_t> extradata) {
  ok_ = false;
  AVCodecID id = CodecId(s_->codec);
  if (id == AV_CODEC_ID_NONE) {
    error_ = "unknown video codec " + std::to_string(s_->codec);
    return;
  }
  s_->decoder = std::make_unique<codec::FfmpegCodec>(id, "a video frame could not be decoded");
  if (AVCodecContext* ctx = s_->decoder->Context()) {
    // One thread: each frame comes out as soon as it went in.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (s_->deblocking == 1) ctx->skip_loop_filter = AVDISCARD_ALL;
  }
  ok_ = s_->decoder->Open(extradata);
  if (!ok_ && error_.empty()) error_ = s_->decoder->Error();
}

void VideoDecoder::Reset() {
  if (ok_) s_->decoder->Flush();
}

bool VideoDecoder::Decode(std::span<const uint8_t> frame, Picture& out, int64_t pts) {
  if (frame.empty() || !s_->decoder) return false;
  if (s_->codec == kCodecH264) {
    // A set-up record starts the stream (and may start it anew): the decoder
    // opens again with it; NAL units may follow in the same frame.
    if (size_t config = H264ConfigSize(frame)) {
      Open(frame.first(config));
      frame = frame.subspan(config);
      if (frame.empty()) return false;
    }
  }
  if (!ok_) return false;
  s_->decoder->Send(frame, pts, IsKeyFrame(s_->codec, frame));
  bool got = false;
  while (s_->decoder->Receive()) got = Convert(out) || got;
  if (error_.empty()) error_ = s_->decoder->Error();
  return got;
}

bool VideoDecoder::Convert(Picture& out) {
  AVFrame* f = s_->decoder->Frame();
  if (f->width <= 0 || f->height <= 0 || f->width > 8192 || f->height > 8192) return false;
  const auto format = static_cast<AVPixelFormat>(f->format);
  const bool planar420 = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVA420P;
  if (!planar420) {
    s_->sws = sws_getCachedContext(s_->sws, f->width, f->height, format, f->width, f->height, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s_->sws) return false;
  }
  out.width = f->width;
  out.height = f->height;
  out.pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  out.pixels.assign(size_t(f->width) * f->height, 0);
  if (planar420) {
    ConvertYuv420(f, out.pixels.data());
  } else {
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {f->width * 4, 0, 0, 0};
    sws_scale(s_->sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    // The conversion keeps straight alpha; the renderer draws premultiplied pixels.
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
