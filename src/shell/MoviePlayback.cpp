/*
 * Drives the player from the event loop: Start runs the first frame at once, each Tick advances
 * the player by the milliseconds measured since the last advance, and Reschedule posts the next
 * Tick for the player's next wakeup. A generation counter shared by Reschedule and Tick leaves
 * only the most recently posted Tick effective. ScheduledMovie owns the player and its playback
 * and calls Reschedule after each request that can change the next wakeup.
 */
#include "shell/MoviePlayback.h"

#include <cmath>

#include "movie/player.h"

namespace quorvane::shell {

void MoviePlayback::Start() {
  started_ = true;
  lastMs_ = loop_.NowMs();
  // The first frame runs and shows at once: what is sent next finds it there.
  player_.AdvanceTime(0);
  if (onFrame_) onFrame_();
  Reschedule();
}

void MoviePlayback::Reschedule() {
  if (!started_) return;
  // The generation is bumped even when no wakeup follows, so a pending Tick is dropped once the
  // player needs none.
  const uint64_t generation = ++generation_;
  std::optional<double> wait = player_.NextWakeupMs();
  if (!wait) return;
  // Rounds up so the Tick never fires early, and clamps an overdue wakeup to 0: 16.2 gives 17 ms,
  // -3 gives 0.
  int ms = static_cast<int>(std::ceil(std::max(0.0, *wait)));
  loop_.Post([this, generation] { Tick(generation); }, ms);
}

void MoviePlayback::Tick(uint64_t generation) {
  if (generation != generation_) return;  // a newer schedule replaced this one
  long long now = loop_.NowMs();
  player_.AdvanceTime(static_cast<double>(now - lastMs_));
  lastMs_ = now;
  if (onFrame_) onFrame_();
  Reschedule();
}

// playback_ is declared after player_, so *player_ already exists when the playback binds to it.
ScheduledMovie::ScheduledMovie(std::unique_ptr<movie::Player> player, platform::EventLoop& loop)
    : player_(std::move(player)), playback_(*player_, loop) {}

ScheduledMovie::~ScheduledMovie() = default;

std::optional<std::string> ScheduledMovie::GetVariable(std::string_view name) {
  return player_->GetVariable(name);
}

void ScheduledMovie::SetVariable(std::string_view name, std::string_view value) {
  player_->SetVariable(name, value);
  playback_.Reschedule();
}

void ScheduledMovie::SetMovie(const std::string& path) {
  player_->SetMovie(path);
  playback_.Reschedule();
}

void ScheduledMovie::LoadMovie(int layer, const std::string& url) {
  player_->LoadMovie(layer, url);
  playback_.Reschedule();
}

void ScheduledMovie::TGotoLabel(const std::string& target, const std::string& label) {
  player_->TGotoLabel(target, label);
  playback_.Reschedule();
}

void ScheduledMovie::GotoFrame(int frame) {
  player_->GotoFrame(frame);
  playback_.Reschedule();
}

void ScheduledMovie::Play() {
  player_->Play();
  playback_.Reschedule();
}

int ScheduledMovie::FrameNum() const { return player_->FrameNum(); }

int ScheduledMovie::FlashVersion() const { return player_->FlashVersion(); }

const bridge::MovieProperties& ScheduledMovie::Properties() const { return player_->Properties(); }

void ScheduledMovie::SetProperties(const bridge::MovieProperties& properties) {
  player_->SetProperties(properties);
  playback_.Reschedule();
}

void ScheduledMovie::SetFSCommandHandler(bridge::FSCommandHandler handler) {
  player_->SetFSCommandHandler(std::move(handler));
}

}  // namespace quorvane::shell
