#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/Resources.h"

namespace quorvane::shell {

// What the About window shows: the picture's bytes (empty: the built-in picture)
// and the text lines.
struct AboutContent {
  std::vector<uint8_t> picture;
  std::vector<std::string> lines;
};

// The built-in text lines.
std::vector<std::string> BuiltInAboutLines();

// ABOUT_BMP when it is a picture that loads, then ABOUT_TXT's lines. A missing or
// unreadable picture keeps the built-in picture and also the built-in lines; a
// missing ABOUT_TXT keeps the built-in lines.
AboutContent MakeAboutContent(const Resources& resources,
                              const std::function<bool(std::span<const uint8_t>)>& pictureLoads);

}  // namespace quorvane::shell
