/*
 * Decodes a movie's sound data with FFmpeg into interleaved 16-bit stereo at the mix rate. The
 * constructor picks the codec and a packet size. Feed cuts the data into packets, through a parser
 * for MP3 and in fixed chunks or Speex frames otherwise, and DecodePacket sends each one. Drain
 * pulls decoded frames and converts them through a resampler that is rebuilt whenever the input
 * rate, format or channel count changes. Finish flushes the parser, the codec and the resampler,
 * in that order. DecodeSound runs a whole sound definition through this and trims the result to
 * the declared sample count.
 */
#include "movie/sound/Decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "movie/codec/FfmpegCodec.h"

namespace quorvane::movie::sound {

// Kept behind a pointer. The swr fields record the input the resampler was built for, so Drain can
// tell when it must be rebuilt.
struct Decoder::State {
  std::unique_ptr<codec::FfmpegCodec> codec;
  AVCodecParserContext* parser = nullptr;
  SwrContext* swr = nullptr;
  int swrRate = 0, swrFormat = -1, swrChannels = 0;
  size_t chunk = 0;  // bytes per packet for codecs without a parser (0: all at once)
  ~State() {
    swr_free(&swr);
    if (parser) av_parser_close(parser);
  }
};

namespace {

// Mono plays at full level on both sides (not the -3 dB of a centre channel).
const double kMonoToStereo[2] = {1.0, 1.0};

// Writes *rate only for codecs whose stored rate is fixed, and *chunk only for codecs fed in fixed
// packets, so callers must initialise both. For example, 16-bit stereo PCM gets 4096 * 2 * 2 =
// 16384 bytes, which is 4096 frames a packet.
AVCodecID CodecId(const SoundFormat& f, int* rate, size_t* chunk) {
  int channels = f.stereo ? 2 : 1;
  switch (static_cast<Codec>(f.codec)) {
    case Codec::PcmNative:
    case Codec::PcmLittle:
      *chunk = 4096u * channels * (f.sixteenBit ? 2 : 1);
      return f.sixteenBit ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_U8;
    case Codec::Adpcm: return AV_CODEC_ID_ADPCM_SWF;
    case Codec::Mp3: return AV_CODEC_ID_MP3;
    case Codec::Nelly16k: *rate = 16000; *chunk = 64 * 16; return AV_CODEC_ID_NELLYMOSER;
    case Codec::Nelly8k: *rate = 8000; *chunk = 64 * 16; return AV_CODEC_ID_NELLYMOSER;
    case Codec::Nelly: *chunk = 64 * 16; return AV_CODEC_ID_NELLYMOSER;
    case Codec::Speex: *rate = 16000; return AV_CODEC_ID_SPEEX;
    case Codec::Aac: return AV_CODEC_ID_AAC;
  }
  return AV_CODEC_ID_NONE;
}

// The size in bytes of the wideband Speex frames data starts with (0 when its
// first frame cannot be read). A movie stores Speex frames back to back, each
// padded to a whole byte, and the decoder takes one frame a packet; the size
// follows from the two layers' modes in the first frame (constant bit rate).
size_t SpeexFrameBytes(std::span<const uint8_t> data) {
  static const int kNarrowBits[16] = {5, 43, 119, 160, 220, 300, 364, 492, 79, 0, 0, 0, 0, 0, 0, 0};
  static const int kWideBits[8] = {4, 36, 112, 192, 352, 0, 0, 0};
  auto bit = [&](size_t i) { return i / 8 < data.size() ? (data[i / 8] >> (7 - i % 8)) & 1 : 0; };
  auto bits = [&](size_t at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | bit(at + static_cast<size_t>(i));
    return v;
  };
  // Returning 0 leaves the chunk unset, so Feed sends this data as one packet and measures again
  // on the next call.
  if (data.size() < 2 || bit(0) != 0) return 0;
  const int narrow = kNarrowBits[bits(1, 4)];
  // The bit right after the first layer must be 1 for a second layer to follow. The two layers'
  // bits are then rounded up to whole bytes.
  if (narrow == 0 || bit(static_cast<size_t>(narrow)) != 1) return 0;
  const int wide = kWideBits[bits(static_cast<size_t>(narrow) + 1, 3)];
  return wide ? static_cast<size_t>(narrow + wide + 7) / 8 : 0;
}

}  // namespace

Decoder::Decoder(const SoundFormat& format, std::span<const uint8_t> config)
    : format_(format), s_(std::make_unique<State>()) {
  int rate = format.rate;
  AVCodecID id = CodecId(format, &rate, &s_->chunk);
  if (id == AV_CODEC_ID_NONE) {
    error_ = "unknown sound format " + std::to_string(format.codec);
    return;
  }
  s_->codec = std::make_unique<codec::FfmpegCodec>(id, "damaged sound data");
  if (AVCodecContext* ctx = s_->codec->Context()) {
    ctx->sample_rate = rate;
    // Speex is always opened mono, whatever the stereo flag says.
    int channels = (format.stereo && format.codec != static_cast<uint8_t>(Codec::Speex)) ? 2 : 1;
    av_channel_layout_default(&ctx->ch_layout, channels);
  }
  // A failed Open leaves Usable false, with the reason kept by the codec.
  if (!s_->codec->Open(config)) return;
  // Only MP3 gets a parser, and its presence chooses the path that Feed and Finish take.
  if (id == AV_CODEC_ID_MP3) s_->parser = av_parser_init(id);
}

Decoder::~Decoder() = default;

bool Decoder::Usable() const { return s_->codec && s_->codec->Opened(); }

// The decoder's own error comes first, then the codec's.
const std::string& Decoder::Error() const { return error_.empty() && s_->codec ? s_->codec->Error() : error_; }

void Decoder::Feed(std::span<const uint8_t> data, Pcm& out) {
  if (!Usable()) return;
  if (s_->parser) {
    // The parser wants padded input: copy through a padded buffer.
    std::vector<uint8_t> padded(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), data.data(), data.size());
    const uint8_t* p = padded.data();
    size_t left = data.size();
    while (left > 0) {
      uint8_t* outData = nullptr;
      int outSize = 0;
      int used = av_parser_parse2(s_->parser, s_->codec->Context(), &outData, &outSize, p, static_cast<int>(left),
                                  AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) break;
      p += used;
      left -= static_cast<size_t>(used);
      if (outSize > 0) DecodePacket(outData, static_cast<size_t>(outSize), out);
      // This stops the loop when the parser neither consumes nor yields anything, which would
      // otherwise repeat forever.
      if (used == 0 && outSize == 0) break;
    }
    return;
  }
  if (format_.codec == static_cast<uint8_t>(Codec::Speex) && !s_->chunk) s_->chunk = SpeexFrameBytes(data);
  size_t chunk = s_->chunk ? s_->chunk : data.size();
  // Example: 2500 bytes with 1024-byte chunks go out as packets of 1024, 1024 and 452 bytes.
  for (size_t at = 0; at < data.size(); at += chunk)
    DecodePacket(data.data() + at, std::min(chunk, data.size() - at), out);
}

void Decoder::Finish(Pcm& out) {
  if (!Usable()) return;
  if (s_->parser) {
    uint8_t* outData = nullptr;
    int outSize = 0;
    // Null input makes the parser release the frame it still buffers.
    av_parser_parse2(s_->parser, s_->codec->Context(), &outData, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) DecodePacket(outData, static_cast<size_t>(outSize), out);
  }
  s_->codec->SendEnd();
  Drain(out);
  // Null input flushes the samples the resampler holds back.
  if (s_->swr) Resample(nullptr, 0, out);
}

void Decoder::DecodePacket(const uint8_t* data, size_t size, Pcm& out) {
  if (size == 0) return;
  s_->codec->Send({data, size});
  Drain(out);
}

void Decoder::Drain(Pcm& out) {
  while (s_->codec->Receive()) {
    AVFrame* f = s_->codec->Frame();
    int channels = f->ch_layout.nb_channels;
    // The resampler is built on the first frame. Before it is replaced, its buffered samples are
    // flushed into out so no audio is dropped.
    if (!s_->swr || s_->swrRate != f->sample_rate || s_->swrFormat != f->format || s_->swrChannels != channels) {
      if (s_->swr) Resample(nullptr, 0, out);
      swr_free(&s_->swr);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      AVChannelLayout in;
      av_channel_layout_default(&in, channels);
      if (swr_alloc_set_opts2(&s_->swr, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &in,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
          (channels == 1 && swr_set_matrix(s_->swr, kMonoToStereo, 1) < 0) || swr_init(s_->swr) < 0) {
        swr_free(&s_->swr);
        // Failing the codec makes Usable false, and the frames still queued in the codec are left
        // unread.
        s_->codec->Fail("cannot resample the sound");
        return;
      }
      s_->swrRate = f->sample_rate;
      s_->swrFormat = f->format;
      s_->swrChannels = channels;
    }
    Resample(const_cast<const uint8_t**>(f->extended_data), f->nb_samples, out);
  }
}

void Decoder::Resample(const uint8_t** planes, int count, Pcm& out) {
  // room is an upper bound for the count input samples plus those already buffered. The buffer is
  // shrunk afterwards to what swr_convert really produced, and a negative result appends nothing.
  int room = swr_get_out_samples(s_->swr, count);
  if (room <= 0) return;
  size_t at = out.samples.size();
  out.samples.resize(at + static_cast<size_t>(room) * kMixChannels);
  uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data() + at);
  int made = swr_convert(s_->swr, &dst, room, planes, count);
  out.samples.resize(at + static_cast<size_t>(std::max(made, 0)) * kMixChannels);
}

std::shared_ptr<const Pcm> DecodeSound(const SoundDefinition& def, std::string* error) {
  auto pcm = std::make_shared<Pcm>();
  // Returns null only when no samples came out. A decode error is still reported alongside samples
  // that were produced.
  Decoder d(def.format);
  d.Feed(def.data, *pcm);
  d.Finish(*pcm);
  if (!d.Ok() && error) *error = d.Error();
  if (pcm->samples.empty()) {
    if (error && error->empty()) *error = "the sound holds no samples";
    return nullptr;
  }
  // No more than the tag declares (decoders add priming and padding samples),
  // counted at the rate the codec really stores (Speex and the fixed-rate
  // Nellymoser variants ignore the format's rate field).
  int rate = def.format.rate;
  size_t chunk = 0;
  // This is called again only for its rate override; the chunk size it writes is discarded.
  CodecId(def.format, &rate, &chunk);
  if (def.sampleCount > 0 && rate > 0) {
    // Example: a sampleCount of 8000 for Nelly8k, at rate 8000, keeps kMixRate frames, one second.
    // The sound is only cut short here, never padded.
    size_t frames = static_cast<size_t>(static_cast<double>(def.sampleCount) * kMixRate / rate + 0.5);
    if (frames < pcm->Frames()) pcm->samples.resize(frames * kMixChannels);
  }
  return pcm;
}

}  // namespace quorvane::movie::sound
