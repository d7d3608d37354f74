#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

inline constexpr std::string_view kResourceType = "RT_RCDATA";

// Case-insensitive comparison of resource names and types (ASCII letters).
bool SameResourceName(std::string_view a, std::string_view b);

// The projector's resources: from its own payload, or from loose files in tool mode.
class Resources {
 public:
  struct Entry {
    std::string type;
    std::string name;
    std::span<const uint8_t> bytes;
  };

  // Adds a resource that owns its bytes; replaces one of the same type and name.
  void Add(std::string name, std::vector<uint8_t> bytes, std::string type = std::string(kResourceType));
  // Adds a view whose bytes stay alive through keepAlive.
  void AddView(std::string type, std::string name, std::span<const uint8_t> bytes);
  void KeepAlive(std::shared_ptr<const void> owner) { owners_.push_back(std::move(owner)); }

  // The bytes of an "RT_RCDATA" resource by name.
  std::optional<std::span<const uint8_t>> Find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void Put(Entry entry);
  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<const void>> owners_;
};

// Reads a whole regular file (a pipe or device is refused, not waited on); throws
// std::runtime_error naming the file, also when it holds more than limit bytes.
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit = UINT64_MAX);

// The most a movie file may hold: a SWF's header counts its length in 32 bits, and no
// real movie comes near this.
inline constexpr uint64_t kMovieSizeLimit = uint64_t{512} << 20;

// A movie file's bytes, read as ReadWholeFile reads (regular files only, at most
// kMovieSizeLimit bytes); nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadMovieFile(const std::string& path);

}  // namespace quorvane::shell
