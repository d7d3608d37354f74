#pragma once
// One media file a NetStream plays: FLV files (read tag by tag, their script
// data kept whole) and MP4/F4V and other containers (through libavformat),
// from a path or an http(s) address. A thread of its own reads and decodes
// ahead of the play position, a bounded amount, and hands pictures, sound and
// events to the main thread, which takes them as play reaches their time.
//
//   video::MediaStream media("/movies/clip.flv");
//   media.SetPlayhead(t);                   // how far play went (seconds)
//   for (auto& e : media.TakeEvents()) ...; // opened, data, seek done, end
//   if (media.TakePicture(t, picture)) show(picture);
//   for (auto& a : media.TakeAudio()) mix(a);

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movie/sound/Pcm.h"
#include "movie/video/Amf.h"
#include "movie/video/VideoDecoder.h"

namespace quorvane::movie::video {

class MediaStream {
 public:
  struct Event {
    enum class Kind {
      Opened,    // the file was found and is being read
      NotFound,  // it could not be opened (text says why)
      Data,      // a script data tag (onMetaData, onCuePoint, ...) at time
      SeekDone,  // a seek landed on the key frame at time
      Warning,   // damaged or unplayable data (text); play goes on
      End,       // everything was read
    };
    explicit Event(Kind k = Kind::Opened) : kind(k) {}
    Kind kind;
    double time = 0;  // seconds
    AmfCall call;
    std::string text;
  };
  struct TimedAudio {
    double time = 0;  // of the first sample
    sound::Pcm pcm;
  };

  // url: a file path or an http(s) address. Reading starts at once.
  explicit MediaStream(std::string url);
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  // Moves reading to the key frame at or before seconds (the nearest one the
  // file has); what was decoded before is dropped. A SeekDone event follows.
  void Seek(double seconds);
  // How far play went: the reader stays at most a little ahead of it.
  void SetPlayhead(double seconds, double bufferSeconds);

  std::vector<Event> TakeEvents();
  // The newest picture due at t (older ones are dropped); false when none
  // became due since the last call.
  bool TakePicture(double t, Picture& out);
  std::vector<TimedAudio> TakeAudio();
  // The time of the latest picture or sound decoded (seconds).
  double BufferedUntil() const;
  // Whether the reader ended (all read, or it failed), or has read as far
  // ahead of the play position as it goes.
  bool Finished() const;
  bool Saturated() const;
  bool SeekPending() const;
  uint64_t BytesLoaded() const { return bytesLoaded_; }
  uint64_t BytesTotal() const { return bytesTotal_; }
  // Blocks until something due after t was decoded (so all that is due at t,
  // script data too, was read), the reader ended or stopped for play to
  // catch up, or maxMs passed.
  void WaitUntilDecoded(double t, double maxMs);

 private:
  struct Io;
  void Run();
  void ReadFlv(Io& io);
  void ReadOther(Io& io);
  void Push(Event e);
  void PushPicture(uint64_t generation, Picture p, double time);
  void PushAudio(uint64_t generation, sound::Pcm pcm, double time);
  // Waits while the buffer is ahead of play; false when the reader must stop.
  bool WaitForRoom();
  // Whether the reader is as far ahead of play as it goes (mutex held).
  bool BufferFull() const;
  double SeekTarget() const;

  std::string url_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  std::deque<std::pair<double, Picture>> pictures_;
  size_t queuedBytes_ = 0;  // the pixels of the pictures waiting
  std::vector<TimedAudio> audio_;
  double decodedUntil_ = 0, playhead_ = 0, bufferSeconds_ = 0.1;
  bool finished_ = false;
  bool started_ = false;     // the file was opened (or found missing)
  bool decodedAny_ = false;  // something was decoded since the start or the last seek
  // A container whose tracks are read in chunks may hand over pictures well
  // ahead of the sound at the same time: waiting for a time then waits for the
  // sound too (soundUntil_: the end of the latest sound decoded).
  bool waitForSound_ = false;
  double soundUntil_ = 0;
  bool seekRequested_ = false;
  double seekTarget_ = 0;
  uint64_t generation_ = 0;  // bumped by every seek: older output is dropped
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytesLoaded_{0}, bytesTotal_{0};
  std::thread thread_;
};

}  // namespace quorvane::movie::video
