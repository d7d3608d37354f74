/*
 * Reads the projector's option list from the INIRES resource by round-tripping it through a
 * scratch file, and supplies the default option list text and a check that rejects binary text.
 */
#include "shell/OptionResource.h"

#include <cstdio>
#include <stdexcept>

#include "platform/Files.h"

namespace quorvane::shell {

commands::ProjectorOptions ReadProjectorOptions(const Resources& resources, const std::string& tempFolder) {
  auto bytes = resources.Find("INIRES");
  if (!bytes) return {};
  std::string path = platform::WriteScratchFile(tempFolder, "pkgopts.ini", *bytes);
  std::string text;
  // If the scratch file cannot be opened the text stays empty and an empty option list is parsed.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  std::remove(path.c_str());
  return commands::ParseProjectorOptions(commands::SplitLines(text));
}

std::string DefaultOptionList(std::string_view title) {
  const char* lines[] = {"NO", "BT1", nullptr, "SOT1", "MAX", "720", "1024", "CEN", "0", "0",
                         "HI", "SM0", "LC2", "RC3", "ESC", "TR0", "125", "FI0", "10", "FO0",
                         "10", "NO", "KAR0", "SCA0", "", "", "TRC0", "SIT1", "SIT0", "SC1",
                         "", "", "LM1", "No"};
  std::string text;
  for (const char* line : lines) {
    // The nullptr entry, third in the array, is replaced by the title; every line, the last
    // included, ends in CR LF.
    text += line ? std::string(line) : std::string(title);
    text += "\r\n";
  }
  return text;
}

std::string OptionListProblem(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "the option list holds binary data";
  return {};
}

}  // namespace quorvane::shell
