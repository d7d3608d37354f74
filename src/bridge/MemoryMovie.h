#pragma once
#include <map>
#include <string>

#include "bridge/MovieHost.h"

namespace quorvane::bridge {

// A movie that is only its variables: the host of the console without a movie
// file, and of tests. Timeline requests change its frame number and nothing else.
class MemoryMovie : public MovieHost {
 public:
  std::optional<std::string> GetVariable(std::string_view name) override;
  void SetVariable(std::string_view name, std::string_view value) override;
  void SetMovie(const std::string& path) override { moviePath = path; }
  void LoadMovie(int layer, const std::string& url) override {}
  void TGotoLabel(const std::string& target, const std::string& label) override {}
  void GotoFrame(int frame) override { frame_ = frame; }
  void Play() override {}
  int FrameNum() const override { return frame_; }
  int FlashVersion() const override;
  const MovieProperties& Properties() const override { return properties_; }
  void SetProperties(const MovieProperties& properties) override { properties_ = properties; }
  void SetFSCommandHandler(FSCommandHandler handler) override { handler_ = std::move(handler); }

  std::string moviePath;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
  MovieProperties properties_;
  FSCommandHandler handler_;
  int frame_ = 0;
};

}  // namespace quorvane::bridge
