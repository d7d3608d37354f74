/*
 * Whole-file reads and writes for the image commands, with each failure turned into a
 * bridge::CommandError that names the path. WriteWholeFile and TryWriteWholeFile go through the
 * same ReplaceFile call and differ only in whether a failed result throws or comes back as false.
 * ReplaceExtension edits only the last path component.
 */
#include "commands/imaging/ImageFiles.h"

#include <optional>

#include "bridge/CommandError.h"
#include "platform/FileSystem.h"

namespace quorvane::commands::imaging {
namespace {

// The span's bytes are viewed as characters for ReplaceFile, so nothing is copied here.
platform::ReplaceResult WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  return platform::ReplaceFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // Regular files only: a pipe or a device is refused rather than waited on.
  std::optional<std::string> bytes = platform::ReadFileBytes(path);
  if (!bytes) throw bridge::CommandError("Cannot open file " + path);
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  // Every ReplaceResult the code names has a case, so a write returns only on Written.
  switch (WriteFile(path, bytes)) {
    case platform::ReplaceResult::NotCreated:
      throw bridge::CommandError("Cannot create file " + path);
    case platform::ReplaceResult::NotWritten:
      throw bridge::CommandError("Cannot write file " + path);
    case platform::ReplaceResult::Written:
      break;
  }
}

bool TryWriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  return WriteFile(path, bytes) == platform::ReplaceResult::Written;
}

std::string ReplaceExtension(const std::string& path, std::string_view extension) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // Only '/' separates folders, so a dot in a folder name is ignored: "dir.v2/photo" gives
  // "dir.v2/photo.jpg", while "a/b.tar.gz" gives "a/b.tar.jpg".
  if (dot == std::string::npos || dot < nameStart) return path + std::string(extension);
  return path.substr(0, dot) + std::string(extension);
}

}  // namespace quorvane::commands::imaging
