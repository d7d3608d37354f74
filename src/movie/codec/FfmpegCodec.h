#pragma once
// One FFmpeg decoder (libavcodec) as the sound and video decoders use it:
// finding and opening the codec, sending packets (copied with the padding
// the decoders read past the end) and receiving frames, with the first fault
// kept as text. The libraries' own log lines are silenced: faults reach the
// movie through Error(), once.
//
//   codec::FfmpegCodec c(AV_CODEC_ID_MP3, "damaged sound data");
//   c.Context()->sample_rate = 22050;      // before Open
//   if (!c.Open()) warn(c.Error());
//   c.Send(bytes);
//   while (c.Receive()) use(c.Frame());

#include <cstdint>
#include <span>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace quorvane::movie::codec {

class FfmpegCodec {
 public:
  // damaged: the fault text kept when data cannot be decoded.
  FfmpegCodec(AVCodecID id, std::string damaged);
  ~FfmpegCodec();
  FfmpegCodec(const FfmpegCodec&) = delete;
  FfmpegCodec& operator=(const FfmpegCodec&) = delete;

  // The context to set up before Open; null when the codec is unknown or missing.
  AVCodecContext* Context() { return ctx_; }
  // Opens the decoder with the codec's set-up record (extradata) when it has one.
  bool Open(std::span<const uint8_t> extradata = {});
  bool Opened() const { return opened_; }
  // Why the decoder cannot work, or the first data it could not decode.
  const std::string& Error() const { return error_; }
  // Keeps text as the fault when none was kept yet.
  void Fail(const std::string& text);

  // Sends one packet; key marks a frame that decodes on its own. False when
  // the decoder refused it (the fault is kept).
  bool Send(std::span<const uint8_t> data, int64_t pts = AV_NOPTS_VALUE, bool key = false);
  // Tells the decoder no more packets come: Receive gives what it holds.
  void SendEnd();
  // The next decoded frame into Frame() (unreferenced at the next call);
  // false when none is ready.
  bool Receive();
  AVFrame* Frame() { return frame_; }
  // Forgets the frames decoded so far.
  void Flush();

 private:
  AVCodecID id_;
  std::string damaged_;
  AVCodecContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool opened_ = false;
  std::string error_;
};

}  // namespace quorvane::movie::codec
