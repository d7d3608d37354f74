/*
 * Wraps a movie so each command is written to a log and then forwarded unchanged to the wrapped
 * movie.
 */
#include "shell/LoggedMovie.h"

namespace quorvane::shell {

void LoggedMovie::SetVariable(std::string_view name, std::string_view value) {
  log_.Variable(name, value);
  inner_->SetVariable(name, value);
}

void LoggedMovie::LoadMovie(int layer, const std::string& url) {
  // The entry is logged before forwarding, so the log shows the command ahead of any effect it
  // has.
  log_.Event("loadmovie", std::to_string(layer) + " " + url);
  inner_->LoadMovie(layer, url);
}

void LoggedMovie::TGotoLabel(const std::string& target, const std::string& label) {
  log_.Event("goto", label);
  inner_->TGotoLabel(target, label);
}

void LoggedMovie::GotoFrame(int frame) {
  log_.Event("frame", std::to_string(frame));
  inner_->GotoFrame(frame);
}

void LoggedMovie::Play() {
  log_.Event("play");
  inner_->Play();
}

void LoggedMovie::SetProperties(const bridge::MovieProperties& p) {
  // Reads the old properties before setting the new ones, then logs one prop event per changed
  // property with its new value. For example, loop going from false to true logs "Loop true".
  // Enums are compared by their names, and unchanged properties log nothing.
  const bridge::MovieProperties old = inner_->Properties();
  inner_->SetProperties(p);
  auto changed = [&](const char* name, std::string_view before, std::string_view after) {
    if (before != after) log_.Event("prop", std::string(name) + " " + std::string(after));
  };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  changed("Base", old.base, p.base);
  changed("BGColor", old.bgColor, p.bgColor);
  changed("WMode", bridge::WindowModeName(old.wmode), bridge::WindowModeName(p.wmode));
  changed("Quality2", bridge::QualityName(old.quality), bridge::QualityName(p.quality));
  changed("Scale", bridge::StageScaleName(old.scale), bridge::StageScaleName(p.scale));
  changed("ScaleMode", std::to_string(old.scaleMode), std::to_string(p.scaleMode));
  changed("Menu", flag(old.menu), flag(p.menu));
  changed("Loop", flag(old.loop), flag(p.loop));
}

}  // namespace quorvane::shell
