#pragma once
// Turns stored sound data of any codec a movie holds into the mixer's 44.1 kHz
// stereo samples, through FFmpeg's decoders (libavcodec) and resampler
// (libswresample). One Decoder serves one sound or one stream: Feed takes the
// data in pieces (a stream's blocks, or one coded frame at a time for codecs
// a container frames, such as AAC) and Finish drains what the resampler holds.
//
//   sound::Decoder d(format);
//   if (!d.Ok()) warn(d.Error());
//   d.Feed(bytes, pcm);  d.Finish(pcm);

#include <memory>
#include <span>
#include <string>

#include "movie/sound/Pcm.h"
#include "movie/sound/SoundFormat.h"

namespace quorvane::movie::sound {

class Decoder {
 public:
  // config: the codec's set-up record where the container keeps it apart
  // (AAC's AudioSpecificConfig).
  explicit Decoder(const SoundFormat& format, std::span<const uint8_t> config = {});
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool Ok() const { return Error().empty(); }
  // Whether the decoder was set up (damaged data met later is skipped).
  bool Usable() const;
  // Why the decoder cannot work (an unknown codec, a codec the libraries
  // lack) or the first data it could not decode.
  const std::string& Error() const;
  // Appends the samples of data to out. Damaged data is skipped (Error tells).
  void Feed(std::span<const uint8_t> data, Pcm& out);
  void Finish(Pcm& out);

 private:
  struct State;
  void DecodePacket(const uint8_t* data, size_t size, Pcm& out);
  void Drain(Pcm& out);
  void Resample(const uint8_t** planes, int count, Pcm& out);
  SoundFormat format_;
  std::unique_ptr<State> s_;
  std::string error_;
};

// Decodes a whole DefineSound into at most sampleCount samples of its rate
// (the player plays no more than the tag declares). Empty with a reason in
// error when nothing could be decoded.
std::shared_ptr<const Pcm> DecodeSound(const SoundDefinition& def, std::string* error);

}  // namespace quorvane::movie::sound
