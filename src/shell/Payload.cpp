/*
 * Reads and writes the resource payload appended to a projector. Build lays out the record bytes,
 * then a directory written with PutText and PutInt, then the trailer; Read finds the trailer at
 * the file's end, checks its magic, version, offsets and the directory's CRC-32, and walks the
 * directory with a Cursor that throws PayloadError on any read past its end. Read returns entries
 * as spans into the given file, so the file's bytes must outlive the Directory.
 */
#include "shell/Payload.h"

#include <zlib.h>

#include <cstring>

namespace quorvane::shell::payload {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'N', 'P', 'A', 'Y', 'L', 'D'};

class Cursor {
 public:
  Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Int(size_t width) {
    Need(width);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += width;
    return v;
  }
  std::string Text(size_t length) {
    Need(length);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return s;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  void Need(size_t n) {
    // pos_ never passes the size, so the subtraction cannot wrap, and comparing the remaining
    // bytes rather than pos_ + n keeps a huge n from overflowing.
    if (bytes_.size() - pos_ < n) throw PayloadError("damaged payload: directory is truncated");
  }
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

void PutInt(std::vector<uint8_t>& out, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& s) {
  if (s.empty() || s.size() > 255) throw PayloadError("resource names and types must have 1 to 255 characters");
  PutInt(out, s.size(), 2);
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

std::optional<Directory> Read(std::span<const uint8_t> file) {
  if (file.size() < kTrailerSize) return std::nullopt;
  std::span<const uint8_t> trailer = file.subspan(file.size() - kTrailerSize);
  if (std::memcmp(trailer.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  // The trailer's last four bytes, the zero word, are not read.
  Cursor t(trailer.subspan(sizeof kMagic));
  uint64_t version = t.Int(4);
  uint64_t count = t.Int(4);
  uint64_t start = t.Int(8);
  uint64_t dirOffset = t.Int(8);
  uint64_t crc = t.Int(4);
  if (version != kVersion) {
    throw PayloadError("unsupported payload version " + std::to_string(version));
  }
  const uint64_t dirEnd = file.size() - kTrailerSize;
  // Requires start <= dirOffset <= dirEnd, so the directory span below lies inside the file before
  // the trailer.
  if (start > dirOffset || dirOffset > dirEnd) {
    throw PayloadError("damaged payload: directory offset out of range");
  }
  std::span<const uint8_t> dir = file.subspan(dirOffset, dirEnd - dirOffset);
  if (crc32(0L, dir.data(), static_cast<uInt>(dir.size())) != crc) {
    throw PayloadError("damaged payload: directory checksum mismatch");
  }
  // Each entry takes at least 22 bytes, which bounds the count before any allocation.
  if (count > dir.size() / 22) throw PayloadError("damaged payload: record count out of range");
  Directory result;
  result.payloadStart = start;
  Cursor c(dir);
  for (uint64_t i = 0; i < count; ++i) {
    Resources::Entry e;
    e.type = c.Text(c.Int(2));
    e.name = c.Text(c.Int(2));
    uint64_t offset = c.Int(8);
    uint64_t size = c.Int(8);
    if (e.name.empty() || e.type.empty()) throw PayloadError("damaged payload: unnamed resource");
    // offset > dirOffset is tested first, so dirOffset - offset cannot wrap; each resource must
    // end at or before the directory.
    if (offset < start || offset > dirOffset || size > dirOffset - offset) {
      throw PayloadError("damaged payload: resource " + e.name + " lies outside the payload");
    }
    e.bytes = file.subspan(offset, size);
    result.records.push_back(std::move(e));
  }
  if (!c.AtEnd()) throw PayloadError("damaged payload: directory has trailing bytes");
  return result;
}

std::vector<uint8_t> Build(uint64_t programSize, const std::vector<Record>& records) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> dir;
  for (const Record& r : records) {
    PutText(dir, r.type);
    PutText(dir, r.name);
    // Offsets are absolute in the final file: with programSize 1000 and records of 10 and 20 bytes
    // they are 1000 and 1010, and the directory starts at 1030.
    PutInt(dir, programSize + out.size(), 8);
    PutInt(dir, r.bytes.size(), 8);
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  const uint64_t dirOffset = programSize + out.size();
  out.insert(out.end(), dir.begin(), dir.end());
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  PutInt(out, kVersion, 4);
  PutInt(out, records.size(), 4);
  PutInt(out, programSize, 8);
  PutInt(out, dirOffset, 8);
  PutInt(out, crc32(0L, dir.data(), static_cast<uInt>(dir.size())), 4);
  // The trailing zero word brings the trailer to kTrailerSize bytes.
  PutInt(out, 0, 4);
  return out;
}

}  // namespace quorvane::shell::payload
