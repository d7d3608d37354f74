/*
 * Maps a whole regular file read-only into memory and unmaps it in the destructor. Failures throw
 * runtime_error naming the path. An empty file gets no mapping and holds null data with size 0.
 * The descriptor is closed right after mmap, since the mapping stays valid without it.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorvane::platform {

std::unique_ptr<MappedFile> MappedFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("not a regular file: " + path);
  }
  const uint8_t* data = nullptr;
  // Mapping zero bytes is an error for mmap, so empty files skip it.
  size_t size = static_cast<size_t>(st.st_size);
  if (size > 0) {
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot map " + path + ": " + std::strerror(err));
    }
    data = static_cast<const uint8_t*>(p);
  }
  ::close(fd);
  return std::unique_ptr<MappedFile>(new MappedFile(data, size));
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
}

// /proc/self/exe refers to the executable of the running process.
std::unique_ptr<MappedFile> MappedFile::OpenRunningProgram() { return Open("/proc/self/exe"); }

}  // namespace quorvane::platform
