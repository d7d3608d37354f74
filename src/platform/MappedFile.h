#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quorvane::platform {

// A read-only view of a whole file, mapped rather than copied.
class MappedFile {
 public:
  // Maps the file; throws std::runtime_error with the system's reason on failure.
  static std::unique_ptr<MappedFile> Open(const std::string& path);
  // Maps the running program itself: the file the process was started from, even
  // when its name has since been given to another file.
  static std::unique_ptr<MappedFile> OpenRunningProgram();
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_;
  size_t size_;
};

}  // namespace quorvane::platform
