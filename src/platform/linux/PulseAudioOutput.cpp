// Sound through the desktop's sound server with libpulse's simple API. Writes
// block until the server takes the samples, so a thread of its own does them:
// the main loop only queues. A queue longer than a second (the server stalled)
// drops the oldest samples rather than growing or falling behind for good.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AudioOutput.h"

namespace quorvane::platform {

namespace {

class PulseAudioOutput : public AudioOutput {
 public:
  explicit PulseAudioOutput(pa_simple* stream) : stream_(stream), thread_([this] { Run(); }) {}
  ~PulseAudioOutput() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    pa_simple_drain(stream_, nullptr);
    pa_simple_free(stream_);
  }
  void Write(std::span<const int16_t> samples) override {
    {
      std::lock_guard lock(mutex_);
      queued_.emplace_back(samples.begin(), samples.end());
      queuedSamples_ += samples.size();
      while (queuedSamples_ > kMaxQueuedSamples && queued_.size() > 1) {
        queuedSamples_ -= queued_.front().size();
        queued_.pop_front();
      }
    }
    wake_.notify_one();
  }

 private:
  static constexpr size_t kMaxQueuedSamples = 44100 * 2;

  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;
      std::vector<int16_t> chunk = std::move(queued_.front());
      queued_.pop_front();
      queuedSamples_ -= chunk.size();
      lock.unlock();
      int error = 0;
      pa_simple_write(stream_, chunk.data(), chunk.size() * sizeof(int16_t), &error);
      lock.lock();
    }
  }

  pa_simple* stream_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<int16_t>> queued_;
  size_t queuedSamples_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakePulseAudioOutput(const std::string& appName) {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = 44100;
  spec.channels = 2;
  // A quarter second in the server's buffer: frames arrive a frame's time apart.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(250000, &spec));
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, appName.c_str(), PA_STREAM_PLAYBACK, nullptr, "movie", &spec,
                                    nullptr, &attr, &error);
  if (!stream) return nullptr;
  return std::make_unique<PulseAudioOutput>(stream);
}

}  // namespace quorvane::platform
