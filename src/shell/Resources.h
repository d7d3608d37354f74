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

// Reads a whole file; throws std::runtime_error naming the file.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace quorvane::shell
