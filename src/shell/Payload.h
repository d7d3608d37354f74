#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/Resources.h"

// The payload at the end of a projector: the program, then the resource records,
// then their directory, then a fixed trailer. All integers little-endian.
//
//   directory entry: u16 type length, type, u16 name length, name, u64 offset, u64 size
//   trailer (40 bytes, the last of the file): "QVNPAYLD", u32 version (1),
//     u32 record count, u64 payload start, u64 directory offset,
//     u32 CRC-32 of the directory, u32 zero
namespace quorvane::shell::payload {

inline constexpr size_t kTrailerSize = 40;
inline constexpr uint32_t kVersion = 1;

class PayloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Directory {
  uint64_t payloadStart = 0;  // where the program ends
  std::vector<Resources::Entry> records;  // views into the file
};

// Reads the payload of a whole file. nullopt when the file has no trailer (a plain
// program); PayloadError with a clear reason when the payload is damaged.
std::optional<Directory> Read(std::span<const uint8_t> file);

struct Record {
  std::string type;
  std::string name;
  std::vector<uint8_t> bytes;
};

// The payload bytes to append after a program of programSize bytes.
std::vector<uint8_t> Build(uint64_t programSize, const std::vector<Record>& records);

}  // namespace quorvane::shell::payload
