/*
 * Keeps the projector's resources as typed, named byte views matched by ASCII case-insensitive
 * name and type, and reads whole files within size limits.
 */
#include "shell/Resources.h"

#include <stdexcept>

#include "bridge/Tokens.h"
#include "platform/FileSystem.h"

namespace quorvane::shell {

bool SameResourceName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && bridge::AsciiLower(a) == bridge::AsciiLower(b);
}

void Resources::Put(Entry entry) {
  for (Entry& e : entries_) {
    // The first entry matching both type and name is replaced in place, so order is kept and no
    // duplicate is added.
    if (SameResourceName(e.type, entry.type) && SameResourceName(e.name, entry.name)) {
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

void Resources::Add(std::string name, std::vector<uint8_t> bytes, std::string type) {
  // The span points into the vector held by the shared_ptr in owners_, so it stays valid as long
  // as this Resources exists.
  auto owned = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  owners_.push_back(owned);
  Put({std::move(type), std::move(name), std::span<const uint8_t>(*owned)});
}

void Resources::AddView(std::string type, std::string name, std::span<const uint8_t> bytes) {
  Put({std::move(type), std::move(name), bytes});
}

std::optional<std::span<const uint8_t>> Resources::Find(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (SameResourceName(e.type, kResourceType) && SameResourceName(e.name, name)) return e.bytes;
  }
  return std::nullopt;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit) {
  std::optional<std::string> bytes = platform::ReadFileBytes(path, limit);
  if (!bytes) {
    // A failed read of a readable file under a set limit is reported as too large, in whole MB: a
    // limit of 512 << 20 reads "512 MB".
    if (limit != UINT64_MAX && platform::IsReadableFile(path)) {
      throw std::runtime_error(path + " is larger than " + std::to_string(limit >> 20) + " MB");
    }
    throw std::runtime_error("cannot read " + path);
  }
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> ReadMovieFile(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadFileBytes(path, kMovieSizeLimit);
  if (!bytes) return std::nullopt;
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace quorvane::shell
