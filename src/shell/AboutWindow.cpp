/*
 * Assembles the About window's picture and lines from the movie's resources, falling back to
 * built-in text.
 */
#include "shell/AboutWindow.h"

#include "commands/ProjectorOptions.h"

namespace quorvane::shell {

std::vector<std::string> BuiltInAboutLines() {
  // QUORVANE_VERSION must expand to a string literal, since it is joined to the literal before it
  // at compile time.
  return {"Quorvane movie projector " QUORVANE_VERSION, "Made with Quorvane."};
}

AboutContent MakeAboutContent(const Resources& resources,
                              const std::function<bool(std::span<const uint8_t>)>& pictureLoads) {
  AboutContent content;
  content.lines = BuiltInAboutLines();
  auto picture = resources.Find("ABOUT_BMP");
  // ABOUT_TXT is read only after ABOUT_BMP has passed the caller's pictureLoads check.
  if (!picture || !pictureLoads(*picture)) return content;
  content.picture.assign(picture->begin(), picture->end());
  if (auto text = resources.Find("ABOUT_TXT")) {
    content.lines = commands::SplitLines(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  }
  return content;
}

}  // namespace quorvane::shell
