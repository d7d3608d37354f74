/*
 * Wraps one libavcodec decoder around shared state: the context, one reusable packet, one reusable
 * frame and the opened flag. The constructor finds the decoder and allocates those objects. Open
 * attaches any extradata and opens the codec; after that, Send and Receive move packets in and
 * frames out, SendEnd drains the decoder and Flush resets it. Every fault passes through Fail,
 * which keeps only the first text.
 */
#include "movie/codec/FfmpegCodec.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace quorvane::movie::codec {

FfmpegCodec::FfmpegCodec(AVCodecID id, std::string damaged) : id_(id), damaged_(std::move(damaged)) {
  // Damaged data is reported once through Error(), not by the libraries' own log lines.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  // With no codec id the pointers stay null and no fault is kept, so Open returns false with an
  // empty Error().
  if (id == AV_CODEC_ID_NONE) return;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    Fail(std::string("no decoder for ") + avcodec_get_name(id));
    return;
  }
  ctx_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!ctx_ || !packet_ || !frame_) Fail("out of memory");
}

FfmpegCodec::~FfmpegCodec() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&ctx_);
}

void FfmpegCodec::Fail(const std::string& text) {
  if (error_.empty()) error_ = text;
}

bool FfmpegCodec::Open(std::span<const uint8_t> extradata) {
  if (!ctx_ || !packet_ || !frame_) return false;
  if (!extradata.empty()) {
    // Earlier extradata on the context is freed first; if the padded copy cannot be allocated, the
    // decoder opens without it.
    av_freep(&ctx_->extradata);
    ctx_->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx_->extradata) {
      std::memcpy(ctx_->extradata, extradata.data(), extradata.size());
      ctx_->extradata_size = static_cast<int>(extradata.size());
    }
  }
  if (avcodec_open2(ctx_, ctx_->codec ? ctx_->codec : avcodec_find_decoder(id_), nullptr) < 0) {
    Fail(std::string("cannot open the ") + avcodec_get_name(id_) + " decoder");
    return false;
  }
  opened_ = true;
  return true;
}

bool FfmpegCodec::Send(std::span<const uint8_t> data, int64_t pts, bool key) {
  if (!opened_ || data.empty()) return false;
  // The decoders read a little past the end: the data goes in a padded copy.
  if (av_new_packet(packet_, static_cast<int>(data.size())) < 0) return false;
  std::memcpy(packet_->data, data.data(), data.size());
  packet_->pts = pts;
  if (key) packet_->flags |= AV_PKT_FLAG_KEY;
  int rc = avcodec_send_packet(ctx_, packet_);
  // Unreferenced at once, so the same packet object serves every call.
  av_packet_unref(packet_);
  if (rc < 0 && rc != AVERROR(EAGAIN)) {
    Fail(damaged_);
    return false;
  }
  return true;
}

void FfmpegCodec::SendEnd() {
  if (opened_) avcodec_send_packet(ctx_, nullptr);
}

bool FfmpegCodec::Receive() {
  if (!opened_) return false;
  av_frame_unref(frame_);
  int rc = avcodec_receive_frame(ctx_, frame_);
  if (rc == 0) return true;
  // EAGAIN and EOF end a Receive loop normally and are not faults.
  if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) Fail(damaged_);
  return false;
}

void FfmpegCodec::Flush() {
  if (opened_) avcodec_flush_buffers(ctx_);
}

}  // namespace quorvane::movie::codec
