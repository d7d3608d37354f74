#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/MovieHost.h"
#include "platform/EventLoop.h"

namespace quorvane::movie {
class Player;
}

namespace quorvane::shell {

// Plays the movie in real time on the main loop: advances the player by the time
// that passed and sleeps until the player's next wakeup. Nothing is scheduled while
// the movie is stopped and no timer is due.
class MoviePlayback {
 public:
  MoviePlayback(movie::Player& player, platform::EventLoop& loop) : player_(player), loop_(loop) {}
  // Starts the clock; call once the movie is loaded.
  void Start();
  // Looks again at the player's next wakeup (after anything changed it from outside).
  void Reschedule();
  // Called after every advance of the player (the window repaints then).
  void SetFrameCallback(std::function<void()> callback) { onFrame_ = std::move(callback); }

 private:
  void Tick(uint64_t generation);
  movie::Player& player_;
  platform::EventLoop& loop_;
  long long lastMs_ = 0;
  uint64_t generation_ = 0;
  bool started_ = false;
  std::function<void()> onFrame_;
};

// A movie host that tells the playback after every request that can change what the
// movie does next (variables, timeline requests, loads, properties).
class ScheduledMovie : public bridge::MovieHost {
 public:
  ScheduledMovie(std::unique_ptr<movie::Player> player, platform::EventLoop& loop);
  ~ScheduledMovie() override;

  movie::Player& player() { return *player_; }
  MoviePlayback& playback() { return playback_; }

  std::optional<std::string> GetVariable(std::string_view name) override;
  void SetVariable(std::string_view name, std::string_view value) override;
  void SetMovie(const std::string& path) override;
  void LoadMovie(int layer, const std::string& url) override;
  void TGotoLabel(const std::string& target, const std::string& label) override;
  void GotoFrame(int frame) override;
  void Play() override;
  int FrameNum() const override;
  int FlashVersion() const override;
  const bridge::MovieProperties& Properties() const override;
  void SetProperties(const bridge::MovieProperties& properties) override;
  void SetFSCommandHandler(bridge::FSCommandHandler handler) override;

 private:
  std::unique_ptr<movie::Player> player_;
  MoviePlayback playback_;
};

}  // namespace quorvane::shell
