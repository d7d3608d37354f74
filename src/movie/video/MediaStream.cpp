/*
 * Reads a local video file or an http(s) stream on a thread of its own, and hands decoded
 * pictures, PCM sound and events to the main thread. These pass through queues guarded by one
 * mutex and one condition variable. Run opens the source and picks the FLV tag reader or
 * libavformat for other containers. It then stays alive, so a later seek can read again. The main
 * thread reports its playhead through SetPlayhead and collects results through TakeEvents,
 * TakePicture and TakeAudio, while the reader blocks in WaitForRoom whenever the buffer is full.
 * Seek bumps a generation counter and clears the queues, so output decoded for an earlier position
 * is dropped when it is pushed.
 */
#include "movie/video/MediaStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

#include "movie/sound/Decoder.h"

namespace quorvane::movie::video {

namespace {

// How far the reader decodes ahead of play, beyond the buffer time, and the
// most pictures it keeps waiting (their memory stays bounded).
constexpr double kReadAheadSeconds = 0.5;
constexpr size_t kMaxQueuedPictures = 48;
// Picture memory is counted at sizeof(uint32_t) per pixel value against this 128 MiB limit.
constexpr size_t kMaxQueuedBytes = 128u << 20;
// An FLV tag claiming more than 16 MiB is treated as damage rather than allocated.
constexpr uint32_t kMaxTagSize = 16u << 20;

// rfind with position 0 can only match at the start, so this is a prefix test.
bool IsHttp(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Whether the file ends before the data its index lists (a file cut short
// reads as ended, without an error).
bool CutShort(AVFormatContext* fmt) {
  // When the size is unknown (zero or negative), nothing can be compared, so the file is not
  // reported as cut.
  int64_t size = avio_size(fmt->pb);
  if (size <= 0) return false;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVStream* st = fmt->streams[i];
    int count = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = count > 0 ? avformat_index_get_entry(st, count - 1) : nullptr;
    // Example: a last index entry at position 900 with size 200, in a 1000-byte file, ends at
    // 1100, past the end, so the file counts as cut short.
    if (last && last->pos + last->size > size) return true;
  }
  return false;
}

}  // namespace

// The byte source: a file or an http(s) download through libavformat's I/O,
// limited to those protocols (a file's content never sends the reader elsewhere).
struct MediaStream::Io {
  // pb is owned here and closed by the destructor, including when libavformat reads through it.
  AVIOContext* pb = nullptr;
  AVIOInterruptCB interrupt{};
  std::string url, whitelist;
  ~Io() { avio_closep(&pb); }
  // Succeeds only when all n bytes arrive, so a short read at the end of the file counts as a
  // failure.
  bool Read(uint8_t* out, size_t n) { return avio_read(pb, out, static_cast<int>(n)) == static_cast<int>(n); }
  // Reads 1 to 4 big-endian bytes; example: bytes 00 00 09 with bytes=3 give 9. A short read
  // clears ok and returns 0, so a caller can chain several reads and test ok once.
  uint32_t Be(int bytes, bool& ok) {
    uint8_t b[4] = {};
    if (!Read(b, static_cast<size_t>(bytes))) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[i];
    return v;
  }
};

// Reading starts at once; the destructor stops the thread and joins it.
MediaStream::MediaStream(std::string url) : url_(std::move(url)) { thread_ = std::thread([this] { Run(); }); }

MediaStream::~MediaStream() {
  // stop_ is set before the notify so that waits in WaitForRoom and in Run's loop see it. The I/O
  // interrupt callback also checks stop_ and aborts a blocking read, so the join does not hang on
  // the network.
  stop_ = true;
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MediaStream::Push(Event e) {
  std::lock_guard lock(mutex_);
  // The first event marks the stream as started; WaitUntilDecoded waits for this.
  started_ = true;
  events_.push_back(std::move(e));
  changed_.notify_all();
}

void MediaStream::PushPicture(uint64_t generation, Picture p, double time) {
  std::lock_guard lock(mutex_);
  // A picture decoded before the latest Seek carries an old generation and is dropped.
  if (generation != generation_) return;
  queuedBytes_ += p.pixels.size() * sizeof(uint32_t);
  pictures_.emplace_back(time, std::move(p));
  decodedUntil_ = std::max(decodedUntil_, time);
  decodedAny_ = true;
  changed_.notify_all();
}

void MediaStream::PushAudio(uint64_t generation, sound::Pcm pcm, double time) {
  std::lock_guard lock(mutex_);
  if (generation != generation_ || pcm.samples.empty()) return;
  // PCM is at the mix rate, so the block ends Frames()/kMixRate seconds after its start time.
  double end = time + double(pcm.Frames()) / sound::kMixRate;
  audio_.push_back({time, std::move(pcm)});
  decodedUntil_ = std::max(decodedUntil_, end);
  soundUntil_ = std::max(soundUntil_, end);
  decodedAny_ = true;
  changed_.notify_all();
}

// Returns true to go on reading (there is room, or a seek is waiting even with a full buffer) and
// false once stopped. The notify before each wait wakes a main thread in WaitUntilDecoded, whose
// condition BufferFull may now satisfy.
bool MediaStream::WaitForRoom() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_) return false;
    if (seekRequested_) return true;
    if (!BufferFull()) return true;
    changed_.notify_all();
    changed_.wait(lock);
  }
}

// Drops everything queued and sets decodedUntil_ to the target, so BufferedUntil reports the
// target until the reader catches up. The reader answers with a SeekDone event and the time it
// really landed on.
void MediaStream::Seek(double seconds) {
  std::lock_guard lock(mutex_);
  seekRequested_ = true;
  seekTarget_ = std::max(0.0, seconds);
  ++generation_;
  pictures_.clear();
  queuedBytes_ = 0;
  audio_.clear();
  decodedUntil_ = soundUntil_ = seekTarget_;
  decodedAny_ = false;
  changed_.notify_all();
}

void MediaStream::SetPlayhead(double seconds, double bufferSeconds) {
  std::lock_guard lock(mutex_);
  playhead_ = seconds;
  // The buffer time is clamped to 0 to 60 seconds, which keeps BufferFull's horizon bounded.
  bufferSeconds_ = std::clamp(bufferSeconds, 0.0, 60.0);
  changed_.notify_all();
}

std::vector<MediaStream::Event> MediaStream::TakeEvents() {
  std::lock_guard lock(mutex_);
  std::vector<Event> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

// Hands out the newest picture due by t and discards older due ones; the 1e-6 absorbs rounding
// when t equals a picture's time. Example: queued at 1.0, 1.04 and 1.08 with t=1.05, out gets
// 1.04, 1.0 is dropped and 1.08 stays. Freed room wakes the reader.
bool MediaStream::TakePicture(double t, Picture& out) {
  std::lock_guard lock(mutex_);
  bool got = false;
  while (!pictures_.empty() && pictures_.front().first <= t + 1e-6) {
    // The min keeps the byte count from wrapping below zero.
    queuedBytes_ -= std::min(queuedBytes_, pictures_.front().second.pixels.size() * sizeof(uint32_t));
    out = std::move(pictures_.front().second);
    pictures_.pop_front();
    got = true;
  }
  if (got) changed_.notify_all();
  return got;
}

std::vector<MediaStream::TimedAudio> MediaStream::TakeAudio() {
  std::lock_guard lock(mutex_);
  std::vector<TimedAudio> out;
  out.swap(audio_);
  return out;
}

double MediaStream::BufferedUntil() const {
  std::lock_guard lock(mutex_);
  return decodedUntil_;
}

bool MediaStream::Finished() const {
  std::lock_guard lock(mutex_);
  // Not finished while a seek is pending: the reader thread will read again.
  return finished_ && !seekRequested_;
}

// The caller holds mutex_. Example: with the playhead at 10 and a 2 s buffer, reading pauses once
// decodedUntil_ passes 12.5. It also pauses at 48 queued pictures or 128 MiB of pixels.
bool MediaStream::BufferFull() const {
  return decodedUntil_ > playhead_ + bufferSeconds_ + kReadAheadSeconds || pictures_.size() >= kMaxQueuedPictures ||
         queuedBytes_ >= kMaxQueuedBytes;
}

bool MediaStream::Saturated() const {
  std::lock_guard lock(mutex_);
  return BufferFull() && !seekRequested_;
}

double MediaStream::SeekTarget() const {
  std::lock_guard lock(mutex_);
  return seekTarget_;
}

bool MediaStream::SeekPending() const {
  std::lock_guard lock(mutex_);
  return seekRequested_;
}

// Waits up to maxMs for data past t, and for sound past t too when the file has both video and
// sound. It also stops waiting once reading ended or the buffer filled. It never returns early
// while a seek is pending or before the first event.
void MediaStream::WaitUntilDecoded(double t, double maxMs) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::duration<double, std::milli>(maxMs), [&] {
    bool decoded = decodedAny_ && decodedUntil_ > t && (!waitForSound_ || soundUntil_ > t);
    return started_ && !seekRequested_ && (decoded || finished_ || BufferFull());
  });
}

void MediaStream::Run() {
  Io io;
  // A local path is given the file: prefix and only the file protocol. An http(s) URL may use only
  // the network protocols listed, so libavformat opens nothing else.
  io.url = IsHttp(url_) ? url_ : "file:" + url_;
  io.whitelist = IsHttp(url_) ? "http,https,tcp,tls,crypto" : "file";
  // Returning 1 once stop_ is set makes libavformat abandon a blocking read or connect.
  io.interrupt.callback = [](void* self) { return static_cast<MediaStream*>(self)->stop_ ? 1 : 0; };
  io.interrupt.opaque = this;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", io.whitelist.c_str(), 0);
  // rw_timeout is in microseconds: 30000000 is 30 seconds.
  av_dict_set(&options, "rw_timeout", "30000000", 0);
  int opened = avio_open2(&io.pb, io.url.c_str(), AVIO_FLAG_READ, &io.interrupt, &options);
  av_dict_free(&options);
  uint8_t signature[3] = {};
  if (opened < 0 || !io.pb) {
    Event e;
    e.kind = Event::Kind::NotFound;
    e.text = "cannot open " + url_;
    Push(std::move(e));
  } else {
    int64_t size = avio_size(io.pb);
    if (size > 0) bytesTotal_ = static_cast<uint64_t>(size);
    // A local file counts as fully loaded at once; for http, ReadFlv raises bytesLoaded_ as tags
    // are read.
    if (!IsHttp(url_)) bytesLoaded_ = bytesTotal_.load();
    Push(Event(Event::Kind::Opened));
    if (io.Read(signature, 3) && signature[0] == 'F' && signature[1] == 'L' && signature[2] == 'V') {
      ReadFlv(io);
    } else {
      // Rewinds so libavformat sees the whole file, including the three bytes just read.
      avio_seek(io.pb, 0, SEEK_SET);
      ReadOther(io);
    }
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  // After End, the thread waits; a seek reruns the same reader on the same open source, then
  // reports End again.
  Push(Event(Event::Kind::End));
  // Stay until stopped: a seek after the end reads again.
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (seekRequested_ && io.pb) {
      finished_ = false;
      lock.unlock();
      if (signature[0] == 'F') ReadFlv(io);
      else ReadOther(io);
      lock.lock();
      finished_ = true;
      events_.push_back(Event(Event::Kind::End));
      changed_.notify_all();
      continue;
    }
    changed_.wait(lock);
  }
}

void MediaStream::ReadFlv(Io& io) {
  auto warn = [&](const std::string& text) {
    Event e;
    e.kind = Event::Kind::Warning;
    e.text = text;
    Push(std::move(e));
  };
  bool ok = true;
  // Header: "FLV", version, flags, header size; the tags follow.
  avio_seek(io.pb, 3, SEEK_SET);
  io.Be(2, ok);
  uint32_t dataOffset = io.Be(4, ok);
  if (!ok || dataOffset < 9) {
    warn("the FLV file's header is damaged");
    return;
  }
  // The first tag follows the header and the first (empty) previous-tag size.
  const int64_t firstTag = int64_t(dataOffset) + 4;
  // Key frames seen so far: time (ms) and where their tag starts.
  std::map<uint32_t, int64_t> keyFrames;
  std::unique_ptr<VideoDecoder> videoDecoder;
  uint8_t videoCodec = 0;
  std::unique_ptr<sound::Decoder> audioDecoder;
  uint8_t audioFormat = 0;
  std::vector<uint8_t> audioConfig;  // AAC's AudioSpecificConfig
  bool warnedVideo = false, warnedAudio = false;
  uint64_t generation = 0;
  // upper_bound on the target in rounded milliseconds finds the first key frame after it, and prev
  // gives the last one at or before. Example: with key frames at 0, 2000 and 4000 ms and a target
  // of 3.2 s, reading resumes at the 2000 tag and decodedUntil_ becomes 2.0. With no key frame at
  // or before the target, reading restarts at the first tag at time 0.
  auto seekTo = [&](double target) -> bool {
    // The key frame at or before the target; tags are scanned further while
    // the target lies past what was read.
    auto best = keyFrames.upper_bound(static_cast<uint32_t>(target * 1000 + 0.5));
    int64_t at = best == keyFrames.begin() ? firstTag : std::prev(best)->second;
    uint32_t time = best == keyFrames.begin() ? 0 : std::prev(best)->first;
    avio_seek(io.pb, at, SEEK_SET);
    if (videoDecoder) videoDecoder->Reset();
    // The sound decoder is rebuilt at the next audio tag from the kept AAC config.
    audioDecoder.reset();
    std::lock_guard lock(mutex_);
    seekRequested_ = false;
    // Adopting the current generation lets pictures pushed after the seek through.
    generation = generation_;
    decodedUntil_ = soundUntil_ = time / 1000.0;
    decodedAny_ = false;
    Event e;
    e.kind = Event::Kind::SeekDone;
    e.time = time / 1000.0;
    events_.push_back(std::move(e));
    changed_.notify_all();
    return true;
  };
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  // A seek requested before reading began, or the one that made Run call again, is served first.
  if (SeekPending()) seekTo(SeekTarget());
  else avio_seek(io.pb, firstTag, SEEK_SET);
  std::vector<uint8_t> body;
  for (;;) {
    if (!WaitForRoom()) return;
    if (SeekPending()) {
      const double target = SeekTarget();
      // Index the key frames up to the target first when it lies further on.
      if (keyFrames.empty() || target * 1000 > keyFrames.rbegin()->first) {
        bool more = true;
        while (more && !stop_) {
          int64_t tagStart = avio_tell(io.pb);
          bool tagOk = true;
          uint8_t type = static_cast<uint8_t>(io.Be(1, tagOk) & 0x1f);
          uint32_t size = io.Be(3, tagOk);
          uint32_t ts = io.Be(3, tagOk);
          // The extended byte holds the timestamp's upper 8 bits; the next three bytes are the
          // stream id, ignored.
          ts |= io.Be(1, tagOk) << 24;
          io.Be(3, tagOk);
          uint8_t first = 0;
          if (tagOk && size > 0) first = static_cast<uint8_t>(io.Be(1, tagOk));
          if (!tagOk || size > kMaxTagSize) break;
          if (type == 9 && (first >> 4) == 1) keyFrames.emplace(ts, tagStart);
          // Skips the body (its first byte is already read) and the four-byte previous-tag size.
          // Example: size 100 skips 99+4=103 bytes.
          avio_skip(io.pb, int64_t(size) - (size > 0 ? 1 : 0) + 4);
          more = ts <= target * 1000;
        }
      }
      seekTo(target);
    }
    int64_t tagStart = avio_tell(io.pb);
    uint8_t header[11];
    if (!io.Read(header, 11)) {
      // A clean end is end-of-file exactly at a tag boundary; any other failure is reported.
      if (!avio_feof(io.pb) || avio_tell(io.pb) != tagStart) warn("the FLV file ends inside a tag");
      return;
    }
    uint8_t type = header[0] & 0x1f;
    uint32_t size = uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    // header[7] is the extended byte and goes on top. Example: bytes 4 to 7 of 00 01 00 00 give
    // 256 ms.
    uint32_t ts = uint32_t(header[7]) << 24 | uint32_t(header[4]) << 16 | uint32_t(header[5]) << 8 | header[6];
    if (size > kMaxTagSize) {
      warn("the FLV file holds a damaged tag");
      return;
    }
    body.resize(size);
    if (size && !io.Read(body.data(), size)) {
      warn("the FLV file ends inside a tag");
      return;
    }
    uint8_t trailer[4];
    io.Read(trailer, 4);  // the previous tag's size; the last one may be missing
    if (IsHttp(url_)) bytesLoaded_ = std::max<uint64_t>(bytesLoaded_, uint64_t(avio_tell(io.pb)));
    double time = ts / 1000.0;
    std::span<const uint8_t> data(body);
    if (type == 18) {
      if (auto call = ReadAmfCall(data)) {
        Event e;
        e.kind = Event::Kind::Data;
        e.time = time;
        e.call = std::move(*call);
        Push(std::move(e));
      } else {
        warn("the FLV file holds damaged script data");
      }
    } else if (type == 9 && !data.empty()) {
      uint8_t frameType = data[0] >> 4, codec = data[0] & 15;
      // The first body byte holds the frame type in its high nibble and the codec id in its low
      // nibble.
      if (frameType == 5) continue;  // a command frame, no picture
      if (frameType == 1) keyFrames.emplace(ts, tagStart);
      std::span<const uint8_t> frame = data.subspan(1);
      int64_t pts = ts;
      if (codec == kCodecVp6 || codec == kCodecVp6Alpha) {
        // A VP6 body starts with a size adjustment byte, which is dropped.
        frame = frame.empty() ? frame : frame.subspan(1);  // the size adjustment byte
      } else if (codec == kCodecH264) {
        if (frame.size() < 4) continue;
        uint8_t packetType = frame[0];
        int32_t cts = int32_t(uint32_t(frame[1]) << 16 | uint32_t(frame[2]) << 8 | frame[3]);
        // The composition time offset is a signed 24-bit value. Example: 0xFFFFD8 becomes -40 ms.
        if (cts & 0x800000) cts -= 0x1000000;
        pts += cts;
        frame = frame.subspan(4);
        // AVC packet type 0 carries the decoder configuration: the decoder is rebuilt with it, and
        // no picture results. Types other than 0 and 1 are skipped.
        if (packetType == 0) {
          videoDecoder = std::make_unique<VideoDecoder>(codec, 0, frame);
          videoCodec = codec;
          continue;
        }
        if (packetType != 1) continue;
      }
      // A new decoder is made when none exists yet or the codec changes, without a configuration.
      if (!videoDecoder || videoCodec != codec) {
        videoDecoder = std::make_unique<VideoDecoder>(codec);
        videoCodec = codec;
      }
      if (!videoDecoder->Ok()) {
        if (!warnedVideo) warn("the video cannot be shown: " + videoDecoder->Error());
        warnedVideo = true;
        continue;
      }
      Picture picture;
      // The decoder may hold frames back, so the picture's pts, in milliseconds, is used rather
      // than this tag's time.
      bool got = videoDecoder->Decode(frame, picture, pts);
      if (!videoDecoder->Error().empty() && !warnedVideo) {
        warn("video frame damaged: " + videoDecoder->Error());
        warnedVideo = true;
      }
      if (got) {
        double shownAt = picture.pts / 1000.0;
        PushPicture(generation, std::move(picture), shownAt);
      }
    } else if (type == 8 && data.size() > 1) {
      const auto format = sound::SoundFormat::FromByte(data[0]);
      std::span<const uint8_t> coded = data.subspan(1);
      if (format.codec == static_cast<uint8_t>(sound::Codec::Aac)) {
        // AAC packets: a type byte, 0 for the AudioSpecificConfig the
        // decoder opens with, 1 for a coded frame.
        const uint8_t packetType = coded[0];
        coded = coded.subspan(1);
        // The config is kept: a seek goes past it.
        if (packetType == 0) {
          audioConfig.assign(coded.begin(), coded.end());
          audioDecoder.reset();
          continue;
        }
        if (packetType != 1 || coded.empty()) continue;
      }
      // The decoder is rebuilt whenever the whole format byte changes, not just the codec.
      if (!audioDecoder || audioFormat != data[0]) {
        audioFormat = data[0];
        bool aac = format.codec == static_cast<uint8_t>(sound::Codec::Aac);
        audioDecoder = std::make_unique<sound::Decoder>(format, aac ? std::span<const uint8_t>(audioConfig)
                                                                    : std::span<const uint8_t>());
      }
      if (!audioDecoder->Usable()) {
        if (!warnedAudio) warn("the sound cannot be played: " + audioDecoder->Error());
        warnedAudio = true;
        continue;
      }
      sound::Pcm pcm;
      audioDecoder->Feed(coded, pcm);
      if (!audioDecoder->Error().empty() && !warnedAudio) {
        warn("sound data damaged: " + audioDecoder->Error());
        warnedAudio = true;
      }
      // PushAudio drops an empty block, which happens when a packet yields no samples.
      PushAudio(generation, std::move(pcm), time);
    }
  }
}

void MediaStream::ReadOther(Io& io) {
  auto warn = [&](const std::string& text) {
    Event e;
    e.kind = Event::Kind::Warning;
    e.text = text;
    Push(std::move(e));
  };
  AVFormatContext* fmt = avformat_alloc_context();
  if (!fmt) return;
  fmt->pb = io.pb;
  // With AVFMT_FLAG_CUSTOM_IO, closing the format context leaves pb open; Io's destructor closes
  // it.
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  fmt->interrupt_callback = io.interrupt;
  if (avformat_open_input(&fmt, nullptr, nullptr, nullptr) < 0) {
    warn("the file is not a video this player knows");
    return;  // avformat_open_input freed the context
  }
  // Closes the input on every return from here on.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(fmt, [](AVFormatContext* f) {
    avformat_close_input(&f);
  });
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    warn("the video file is damaged");
    return;
  }
  int videoIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (videoIndex < 0 && audioIndex < 0) {
    // An MP4 cut short before its index opens with no streams.
    warn("the file holds no video or sound this player knows");
    return;
  }
  std::unique_ptr<VideoDecoder> decoder;
  // Seeks go by the video's time stamps, or by the file's clock without a video.
  AVRational timeBase{1, AV_TIME_BASE};
  // The metadata scripts see: duration and picture size, then the file's own tags.
  Event meta;
  meta.kind = Event::Kind::Data;
  meta.call.name = "onMetaData";
  meta.call.argument.type = AmfValue::Type::Object;
  auto number = [&](const char* name, double v) {
    AmfValue n;
    n.type = AmfValue::Type::Number;
    n.number = v;
    meta.call.argument.members.emplace_back(name, n);
  };
  // fmt->duration is in AV_TIME_BASE units, microseconds.
  if (fmt->duration > 0) number("duration", double(fmt->duration) / AV_TIME_BASE);
  if (videoIndex >= 0) {
    AVStream* st = fmt->streams[videoIndex];
    timeBase = st->time_base;
    number("width", st->codecpar->width);
    number("height", st->codecpar->height);
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) number("framerate", av_q2d(st->avg_frame_rate));
    // The video codec is mapped to its FLV codec id, and 0 for any other.
    uint8_t codec = st->codecpar->codec_id == AV_CODEC_ID_H264   ? kCodecH264
                    : st->codecpar->codec_id == AV_CODEC_ID_FLV1 ? kCodecSorensonH263
                    : st->codecpar->codec_id == AV_CODEC_ID_VP6F ? kCodecVp6
                    : st->codecpar->codec_id == AV_CODEC_ID_VP6A ? kCodecVp6Alpha
                                                                  : 0;
    decoder = std::make_unique<VideoDecoder>(
        codec, 0, std::span<const uint8_t>(st->codecpar->extradata, size_t(std::max(0, st->codecpar->extradata_size))));
    if (!decoder->Ok()) warn("the video cannot be shown: " + decoder->Error());
  }
  const AVDictionaryEntry* tag = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so all file tags reach the
  // metadata.
  while ((tag = av_dict_get(fmt->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
    AmfValue s;
    s.type = AmfValue::Type::String;
    s.text = tag->value;
    meta.call.argument.members.emplace_back(tag->key, s);
  }
  Push(std::move(meta));
  // The sound: AAC or MP3, decoded like a movie's own sound.
  AVRational audioTimeBase{1, 1000};
  sound::SoundFormat audioFormat;
  std::span<const uint8_t> audioConfig;
  std::unique_ptr<sound::Decoder> audioDecoder;
  auto openAudio = [&] {
    audioDecoder = std::make_unique<sound::Decoder>(audioFormat, audioConfig);
    if (!audioDecoder->Usable()) {
      warn("the sound cannot be played: " + audioDecoder->Error());
      audioIndex = -1;
    }
  };
  if (audioIndex >= 0) {
    const AVStream* st = fmt->streams[audioIndex];
    const AVCodecParameters* par = st->codecpar;
    audioTimeBase = st->time_base;
    // AAC and MP3 map to their codecs; any other gets 15, which the check below turns into a
    // warning and no sound.
    audioFormat.codec = static_cast<uint8_t>(par->codec_id == AV_CODEC_ID_AAC   ? sound::Codec::Aac
                                             : par->codec_id == AV_CODEC_ID_MP3 ? sound::Codec::Mp3
                                                                                : sound::Codec{15});
    // A stream without a sample rate is assumed to be at 44100.
    audioFormat.rate = par->sample_rate > 0 ? par->sample_rate : 44100;
    audioFormat.stereo = par->ch_layout.nb_channels != 1;
    audioConfig = {par->extradata, size_t(std::max(0, par->extradata_size))};
    if (audioFormat.codec == 15) {
      warn(std::string("the sound of this stream cannot be played: ") + avcodec_get_name(par->codec_id));
      audioIndex = -1;
    } else {
      openAudio();
    }
  }
  bool warnedAudio = false;
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
    // Sound is waited for only when the file has both streams; otherwise decodedUntil_ alone
    // decides.
    waitForSound_ = audioIndex >= 0 && videoIndex >= 0;
  }
  AVPacket* packet = av_packet_alloc();
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packetOwner(packet, [](AVPacket* p) { av_packet_free(&p); });
  for (;;) {
    if (!WaitForRoom()) return;
    if (SeekPending()) {
      const double target = SeekTarget();
      // Converts seconds to stream ticks; example: a 1/1000 time base and a 2.5 s target give
      // 2500. Without video the default AV_TIME_BASE clock matches av_seek_frame's stream index
      // -1.
      int64_t ts = int64_t(target / av_q2d(timeBase));
      // AVSEEK_FLAG_BACKWARD lands on a key frame at or before the target.
      av_seek_frame(fmt, videoIndex, ts, AVSEEK_FLAG_BACKWARD);
      if (decoder) decoder->Reset();
      // Reopening gives the sound decoder fresh state after the jump.
      if (audioIndex >= 0) openAudio();
      // Play goes on from the key frame the seek landed on: the time of the
      // first video packet read (the packet is decoded below).
      double landed = target;
      // Packets are read up to the first video packet, and any sound packets before it are
      // dropped. Its pts gives the landing time, capped at the target.
      int read = videoIndex >= 0 ? av_read_frame(fmt, packet) : -1;
      while (read >= 0 && packet->stream_index != videoIndex) {
        av_packet_unref(packet);
        read = av_read_frame(fmt, packet);
      }
      if (read >= 0 && packet->pts != AV_NOPTS_VALUE) landed = std::min(target, packet->pts * av_q2d(timeBase));
      std::lock_guard lock(mutex_);
      seekRequested_ = false;
      generation = generation_;
      decodedUntil_ = soundUntil_ = landed;
      decodedAny_ = false;
      Event e;
      e.kind = Event::Kind::SeekDone;
      e.time = landed;
      events_.push_back(std::move(e));
      changed_.notify_all();
      // With no packet read, the loop goes back; otherwise the video packet already read is
      // decoded below.
      if (read < 0) continue;
    } else {
      int read = av_read_frame(fmt, packet);
      if (read < 0) {
        // Ending with an error, or at end-of-file before the data the index lists, is reported; a
        // clean end returns silently.
        if (read != AVERROR_EOF || CutShort(fmt)) warn("the video file ends early");
        return;
      }
    }
    if (packet->stream_index == videoIndex && decoder && decoder->Ok()) {
      Picture picture;
      int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (decoder->Decode({packet->data, size_t(packet->size)}, picture, pts)) {
        double time = double(picture.pts) * av_q2d(timeBase);
        // Example: pts 3003 in a 1/30000 time base is 0.1001 s, stored as 100 ms.
        picture.pts = std::llround(time * 1000);  // pictures carry milliseconds, as in FLV files
        PushPicture(generation, std::move(picture), time);
      }
    } else if (packet->stream_index == audioIndex && audioDecoder) {
      sound::Pcm pcm;
      audioDecoder->Feed({packet->data, size_t(packet->size)}, pcm);
      if (!audioDecoder->Error().empty() && !warnedAudio) {
        warn("sound data damaged: " + audioDecoder->Error());
        warnedAudio = true;
      }
      int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      // Sound times before zero are clamped to zero.
      PushAudio(generation, std::move(pcm), std::max(0.0, double(pts) * av_q2d(audioTimeBase)));
    }
    av_packet_unref(packet);
  }
}

}  // namespace quorvane::movie::video
