#include "commands/imaging/ImageFiles.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bridge/CommandError.h"
#include "platform/FileSystem.h"

namespace quorvane::commands::imaging {
namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

platform::ReplaceResult WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  return platform::ReplaceFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const std::string message = "Cannot open file " + path;
  std::error_code ec;
  // A folder opens for reading on Linux but has no bytes to give.
  if (!std::filesystem::is_regular_file(path, ec)) throw bridge::CommandError(message);
  File file(std::fopen(path.c_str(), "rbe"));
  if (!file) throw bridge::CommandError(message);
  // Straight into the vector at its expected size, then on for anything the
  // file gained since (or down to what it still holds).
  std::vector<uint8_t> bytes;
  const auto expected = std::filesystem::file_size(path, ec);
  size_t filled = 0;
  bytes.resize(ec ? size_t{1} << 16 : static_cast<size_t>(expected) + 1);
  for (;;) {
    filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
    if (filled < bytes.size()) break;
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  if (std::ferror(file.get())) throw bridge::CommandError(message);
  return bytes;
}

void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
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
  if (dot == std::string::npos || dot < nameStart) return path + std::string(extension);
  return path.substr(0, dot) + std::string(extension);
}

}  // namespace quorvane::commands::imaging
