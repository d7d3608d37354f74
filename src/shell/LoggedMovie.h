#pragma once
#include <memory>

#include "bridge/MovieHost.h"
#include "platform/EventLog.h"

namespace quorvane::shell {

// A movie host that writes what the projector asks of the movie to the event log
// (NAME=VALUE, !goto, !frame, !play, !loadmovie, !prop) and passes it on.
class LoggedMovie : public bridge::MovieHost {
 public:
  LoggedMovie(std::unique_ptr<bridge::MovieHost> inner, platform::EventLog& log)
      : inner_(std::move(inner)), log_(log) {}

  bridge::MovieHost& inner() { return *inner_; }

  std::optional<std::string> GetVariable(std::string_view name) override {
    return inner_->GetVariable(name);
  }
  void SetVariable(std::string_view name, std::string_view value) override;
  void SetMovie(const std::string& path) override { inner_->SetMovie(path); }
  void LoadMovie(int layer, const std::string& url) override;
  void TGotoLabel(const std::string& target, const std::string& label) override;
  void GotoFrame(int frame) override;
  void Play() override;
  int FrameNum() const override { return inner_->FrameNum(); }
  int FlashVersion() const override { return inner_->FlashVersion(); }
  const bridge::MovieProperties& Properties() const override { return inner_->Properties(); }
  void SetProperties(const bridge::MovieProperties& properties) override;
  void SetFSCommandHandler(bridge::FSCommandHandler handler) override {
    inner_->SetFSCommandHandler(std::move(handler));
  }

 private:
  std::unique_ptr<bridge::MovieHost> inner_;
  platform::EventLog& log_;
};

}  // namespace quorvane::shell
