/*
 * Speaks text and reads or sets the default output volume through espeak-ng and PulseAudio. Speak
 * initialises the engine once per process and checks that a sound server answers. It then renders
 * the text synchronously into a static buffer through CollectSamples and plays it on a simple
 * playback stream, waiting until the stream is drained. WaveVolume and SetWaveVolume each open a
 * short-lived PulseRequest, which runs its own main loop until the context is ready. They look up
 * the default sink through DefaultSink and read or write its per-channel volume, mapped between
 * 0..65535 and the server's scale.
 */
#include "platform/Sound.h"

#include <espeak-ng/espeak_ng.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <pulse/simple.h>
#include <pulse/util.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quorvane::platform {

namespace {

// How long Drive waits on the server: 5000 ms, compared in microseconds.
constexpr int kServerTimeoutMs = 5000;

std::runtime_error SpeechError(const char* what, espeak_ng_STATUS status) {
  char message[512] = {};
  espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
  return std::runtime_error(std::string(what) + ": " + message);
}

// A connection to the sound server for one request, driven until it is done.
class PulseRequest {
 public:
  PulseRequest() : loop_(pa_mainloop_new()) {
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "quorvane");
    // With NOAUTOSPAWN, a missing server is reported instead of started. A connect call that fails
    // at once leaves ready_ false.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    // The wait ends on READY or on a failed or terminated state. ready_ is true only when READY is
    // reached within the timeout.
    ready_ = Drive([this] {
      pa_context_state_t s = pa_context_get_state(context_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    }) && pa_context_get_state(context_) == PA_CONTEXT_READY;
  }
  ~PulseRequest() {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_mainloop_free(loop_);
  }
  PulseRequest(const PulseRequest&) = delete;
  PulseRequest& operator=(const PulseRequest&) = delete;

  bool ready() const { return ready_; }
  pa_context* context() { return context_; }

  // Runs the loop until done() holds or the server takes too long.
  template <typename Done>
  bool Drive(Done done) {
    // Runs non-blocking iterations with 1 ms sleeps between them. Returns false on a timeout (more
    // than 5,000,000 µs) or a loop error, and true once done() holds.
    pa_usec_t start = pa_rtclock_now();
    while (!done()) {
      if (pa_rtclock_now() - start > kServerTimeoutMs * PA_USEC_PER_MSEC) return false;
      if (pa_mainloop_iterate(loop_, 0, nullptr) < 0) return false;
      if (!done()) pa_msleep(1);
    }
    return true;
  }

  // Waits for an operation to finish; false when it could not be started.
  bool Wait(pa_operation* operation) {
    if (!operation) return false;
    // Any state other than RUNNING, done or cancelled, ends the wait. The operation is unreffed
    // either way.
    bool ok = Drive([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    pa_operation_unref(operation);
    return ok;
  }

 private:
  pa_mainloop* loop_;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

// 0..65535 on our side; PA_VOLUME_NORM (65536) is full volume on the server's.
pa_volume_t ToServer(int v) { return v >= 65535 ? PA_VOLUME_NORM : static_cast<pa_volume_t>(std::max(v, 0)); }
// ToServer maps 65535 and above to PA_VOLUME_NORM and negatives to 0. FromServer caps boosted
// server volumes at 65535. So 65535 goes out as 65536 and comes back as 65535, while 32768 passes
// through unchanged.
int FromServer(pa_volume_t v) { return v >= PA_VOLUME_NORM ? 65535 : static_cast<int>(v); }

struct SinkVolume {
  bool found = false;
  pa_cvolume volume{};
  pa_channel_map map{};
};

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
  // Called once per matching sink and a final time with eol set; only a real record is copied.
  if (eol || !info) return;
  auto* sink = static_cast<SinkVolume*>(data);
  sink->found = true;
  sink->volume = info->volume;
  sink->map = info->channel_map;
}

std::optional<SinkVolume> DefaultSink(PulseRequest& request) {
  if (!request.ready()) return std::nullopt;
  SinkVolume sink;
  // "@DEFAULT_SINK@" names whichever sink the server treats as default. The result is nullopt when
  // the connection is not ready, the query failed or timed out, or no sink answered.
  if (!request.Wait(pa_context_get_sink_info_by_name(request.context(), "@DEFAULT_SINK@", OnSinkInfo, &sink)) ||
      !sink.found) {
    return std::nullopt;
  }
  return sink;
}

// The engine's samples of one text, collected by its synthesis callback (the
// collection is the user data the text was given).
int CollectSamples(short* samples, int count, espeak_EVENT* events) {
  // user_data is the vector Speak passes to espeak_ng_Synthesize. Returning 0 lets synthesis go
  // on.
  if (samples && count > 0 && events && events->user_data) {
    auto* out = static_cast<std::vector<short>*>(events->user_data);
    out->insert(out->end(), samples, samples + count);
  }
  return 0;
}

}  // namespace

// The engine renders the text into memory; the samples then go to the sound server
// as one playback stream, drained before returning, so a missing server is reported
// instead of the text being lost in silence.
void Speak(const std::string& text) {
  // Engine state persists for the process. ready is set only after every init step succeeds, so a
  // failed start is tried again on the next call.
  static bool ready = false;
  static std::vector<short> samples;
  if (!ready) {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (status != ENS_OK) {
      espeak_ng_ClearErrorContext(&context);
      throw SpeechError("The speech engine cannot start", status);
    }
    status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    if (status != ENS_OK) throw SpeechError("The speech engine cannot start", status);
    status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
    if (status != ENS_OK) throw SpeechError("The speech engine has no voice", status);
    espeak_SetSynthCallback(CollectSamples);
    ready = true;
  }
  {
    // Scoped so the probe connection closes before synthesis; it only proves a server answers.
    PulseRequest server;  // never starts a server of its own
    if (!server.ready()) throw std::runtime_error("The speech engine has no sound output: no sound server");
  }
  // The buffer is reused across calls, so the previous text's samples are dropped first.
  samples.clear();
  // The length counts the terminating NUL. With synchronous output, every sample has been
  // collected by the time this returns.
  espeak_ng_STATUS status = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                 espeakCHARS_UTF8, nullptr, &samples);
  if (status != ENS_OK) throw SpeechError("The text cannot be spoken", status);
  if (samples.empty()) return;
  // Mono, signed 16-bit native-endian samples at the engine's rate, matching what the callback
  // collected.
  pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(espeak_ng_GetSampleRate()), 1};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "quorvane", PA_STREAM_PLAYBACK, nullptr, "speech", &spec, nullptr,
                                    nullptr, &error);
  if (!stream) throw std::runtime_error(std::string("The speech engine has no sound output: ") + pa_strerror(error));
  // Draining blocks until the server has played everything. The stream is freed before any throw.
  bool played = pa_simple_write(stream, samples.data(), samples.size() * sizeof(short), &error) == 0 &&
                pa_simple_drain(stream, &error) == 0;
  pa_simple_free(stream);
  if (!played) throw std::runtime_error(std::string("The text cannot be spoken: ") + pa_strerror(error));
}

std::optional<ChannelVolume> WaveVolume() {
  PulseRequest request;
  std::optional<SinkVolume> sink = DefaultSink(request);
  if (!sink) return std::nullopt;
  // A mono sink's one value serves both sides.
  if (sink->volume.channels == 1) {
    int v = FromServer(sink->volume.values[0]);
    return ChannelVolume{v, v};
  }
  // Otherwise channels 0 and 1 are reported as left and right.
  int left = FromServer(sink->volume.values[0]);
  int right = FromServer(sink->volume.values[sink->volume.channels > 1 ? 1 : 0]);
  return ChannelVolume{left, right};
}

void SetWaveVolume(ChannelVolume volume) {
  PulseRequest request;
  std::optional<SinkVolume> sink = DefaultSink(request);
  if (!sink) return;
  // Starting from the current volume keeps the sink's channel count.
  pa_cvolume target = sink->volume;
  if (target.channels == 1) {
    // Mono takes the mean: left 40000 and right 20000 give 30000.
    target.values[0] = ToServer((volume.left + volume.right) / 2);
  } else {
    // Channels that are neither left nor right (centre, rear) follow the louder side.
    for (unsigned i = 0; i < target.channels; ++i) {
      pa_channel_position_t p = sink->map.map[i];
      bool left = p == PA_CHANNEL_POSITION_FRONT_LEFT || p == PA_CHANNEL_POSITION_REAR_LEFT ||
                  p == PA_CHANNEL_POSITION_SIDE_LEFT || p == PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER;
      bool right = p == PA_CHANNEL_POSITION_FRONT_RIGHT || p == PA_CHANNEL_POSITION_REAR_RIGHT ||
                   p == PA_CHANNEL_POSITION_SIDE_RIGHT || p == PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER;
      // With left 30000 and right 50000, front-left gets 30000, front-right 50000 and a centre
      // channel 50000.
      int v = left ? volume.left : right ? volume.right : std::max(volume.left, volume.right);
      target.values[i] = ToServer(v);
    }
  }
  // The outcome of the change is not passed back to the caller.
  request.Wait(pa_context_set_sink_volume_by_name(request.context(), "@DEFAULT_SINK@", &target, nullptr, nullptr));
}

}  // namespace quorvane::platform
