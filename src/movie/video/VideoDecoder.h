#pragma once
// Turns the frames of a video stream into pictures through FFmpeg's decoders
// (libavcodec) and scaler (libswscale): every codec a movie or an FLV file
// holds (Sorenson H.263, Screen Video 1 and 2, VP6, VP6 with alpha, H.264).
// One decoder serves one stream; frames go in, in decoding order.
//
//   video::VideoDecoder d(video::kCodecSorensonH263);
//   if (!d.Ok()) warn(d.Error());
//   video::Picture p;
//   if (d.Decode(frameBytes, p)) show(p);

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorvane::movie::video {

// Codec numbers as DefineVideoStream and FLV video tags store them.
enum VideoCodec : uint8_t {
  kCodecSorensonH263 = 2,
  kCodecScreenVideo = 3,
  kCodecVp6 = 4,
  kCodecVp6Alpha = 5,
  kCodecScreenVideo2 = 6,
  kCodecH264 = 7,
};

// A decoded frame: premultiplied 0xAARRGGBB words, row by row.
struct Picture {
  int width = 0, height = 0;
  int64_t pts = 0;  // the time stamp given with the frame that made it
  std::vector<uint32_t> pixels;
};

// Whether a frame of the codec starts a key frame (decodes without those
// before it), read from the frame's own header (H.264: whether it holds an
// instantaneous refresh picture).
bool IsKeyFrame(uint8_t codec, std::span<const uint8_t> frame);

// The size of the H.264 set-up record (AVCDecoderConfigurationRecord) the
// frame starts with; 0 when it starts with none. A movie's H.264 stream
// gives it as its first frame, before the NAL units of the pictures.
size_t H264ConfigSize(std::span<const uint8_t> frame);

class VideoDecoder {
 public:
  // deblocking: 1 turns the codec's loop filter off; other values leave it
  // as the stream says. extradata: the codec's set-up record (H.264's
  // decoder configuration), when the container keeps it apart.
  explicit VideoDecoder(uint8_t codec, uint8_t deblocking = 0, std::span<const uint8_t> extradata = {});
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  bool Ok() const { return ok_; }
  // Why the decoder cannot work, or the first frame it could not decode.
  const std::string& Error() const { return error_; }
  // Decodes one frame; true when it gave a picture (out is replaced). An
  // H.264 set-up record opens the decoder anew with it. pts
  // travels with the frame to the picture it makes (frames may come out in
  // another order than they went in).
  bool Decode(std::span<const uint8_t> frame, Picture& out, int64_t pts = 0);
  // Forgets the frames decoded so far (before decoding from a key frame anew).
  void Reset();

 private:
  struct State;
  void Open(std::span<const uint8_t> extradata);
  bool Convert(Picture& out);
  std::unique_ptr<State> s_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace quorvane::movie::video
