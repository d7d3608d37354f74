// Searching, measuring, copying, deleting and creating on the local file system.

#include "platform/FileSystem.h"
#include "platform/linux/Fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace quorvane::platform {

namespace {

namespace fs = std::filesystem;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a regular file for reading; anything else (a pipe would block the open, a
// device may never end) is refused. -1 on failure.
int OpenRegularForReading(const std::string& path) {
  if (path.empty()) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One entry of a folder listing; kind is filled from the listing or, where the file
// system does not say, from the entry itself (links not followed).
struct Listed {
  std::string name;
  unsigned char type;  // DT_REG, DT_DIR, DT_LNK, ...
};

unsigned char TypeOf(int dirFd, const char* name, unsigned char type) {
  if (type != DT_UNKNOWN) return type;
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  if (S_ISREG(st.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

// True for a folder or a link to one.
bool IsFolderEntry(int dirFd, const char* name, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

DirHandle OpenFolder(const std::string& folder) {
  const char* path = folder.empty() ? "." : folder.c_str();
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  if (!d) ::close(fd);
  return DirHandle(d);
}

// The whole listing of the open folder dirFd ("." and ".." left out), every entry's
// kind known (links not followed); false on any read error. dirFd stays open.
bool ListFolderAt(int dirFd, std::vector<Listed>& out) {
  int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) return false;
  DirHandle d(::fdopendir(listFd));
  if (!d) {
    ::close(listFd);
    return false;
  }
  ::rewinddir(d.get());  // the copy shares its position with dirFd
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d.get());
    if (!e) return errno == 0;
    if (IsDotEntry(e->d_name)) continue;
    out.push_back({e->d_name, TypeOf(dirFd, e->d_name, e->d_type)});
  }
}

std::function<void(int, const std::string&)>& WalkHook() {
  static std::function<void(int, const std::string&)> hook;
  return hook;
}

// Opens the subfolder name of the open folder dirFd for a walk that changes or
// measures the tree: never through a link, so whatever took the subfolder's place
// since it was listed cannot lead the walk elsewhere. -1 with errno ENOTDIR or ELOOP
// when the entry is no folder (any more).
int OpenSubfolder(int dirFd, const std::string& name) {
  if (const auto& hook = WalkHook()) hook(dirFd, name);
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool NoLongerAFolder(int error) { return error == ENOTDIR || error == ELOOP; }

// The process's file mode creation mask, read where the kernel shows it: setting it
// to learn it would change it for the other threads meanwhile.
mode_t ReadUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Read once: the program never changes its mask, and copies ask for it per file.
mode_t CurrentUmask() {
  static const mode_t mask = ReadUmask();
  return mask;
}

// The folder holding a path's last part, opened (links on the way followed), and
// that part's name; false when the path names no entry in a folder ("", "x/", "..").
bool OpenPlace(const std::string& path, Fd& folder, std::string& name) {
  size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  folder.Reset(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.ok();
}

// A new file of a unique name in the open folder dirFd, created exclusively (never
// through a link) and private until Finish gives it its mode; it replaces name only
// once its bytes are on the disk, and is removed again when it never does.
class NewFileBeside {
 public:
  explicit NewFileBeside(int dirFd) : dirFd_(dirFd) {
    for (int attempt = 0; attempt < 64 && !fd_.ok(); ++attempt) {
      unsigned char random[6] = {};
      if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return;
      name_ = ".qvn-new-";
      for (unsigned char r : random) name_ += "0123456789abcdefghijklmnopqrstuvwxyz"[r % 36];
      fd_.Reset(::openat(dirFd, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd_.ok() && errno != EEXIST) break;
    }
    if (!fd_.ok()) name_.clear();
  }
  ~NewFileBeside() {
    if (!name_.empty()) ::unlinkat(dirFd_, name_.c_str(), 0);
  }
  NewFileBeside(const NewFileBeside&) = delete;
  NewFileBeside& operator=(const NewFileBeside&) = delete;

  bool ok() const { return fd_.ok(); }
  int fd() const { return fd_.get(); }

  // Gives the file its permission bits and flushes it to the disk.
  bool Finish(mode_t mode, bool flushToDisk = true) {
    bool ok = ::fchmod(fd_.get(), mode) == 0 && (!flushToDisk || ::fsync(fd_.get()) == 0);
    return ::close(fd_.Release()) == 0 && ok;
  }

  // Renames the finished file over name in the same folder.
  bool Replace(const std::string& name) {
    if (::renameat(dirFd_, name_.c_str(), dirFd_, name.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  int dirFd_;
  Fd fd_;
  std::string name_;
};

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

EntryInfo InfoFrom(std::string name, const struct stat& st) {
  EntryInfo info;
  info.name = std::move(name);
  info.folder = S_ISDIR(st.st_mode);
  info.size = info.folder ? 0 : static_cast<uint64_t>(st.st_size);
  info.modified = st.st_mtim.tv_sec;
  return info;
}

bool StatAny(int dirFd, const char* name, struct stat& st) {
  return ::fstatat(dirFd, name, &st, 0) == 0 || ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string MarkLetters(const FileAttributes& a) {
  std::string letters;
  if (a.archive) letters += 'A';
  if (a.hidden) letters += 'H';
  if (a.system) letters += 'S';
  return letters;
}

std::string ReadMarks(const std::string& path) {
  char buf[32] = {};
  ssize_t n = ::getxattr(path.c_str(), kAttributesXattr, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyBytes(int in, int out) {
  bool rangeWorks = true;
  for (;;) {
    if (rangeWorks) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
          errno != EPERM) {
        return false;
      }
      rangeWorks = false;  // fall back to reading and writing, from where we are
    }
    char buf[1 << 16];
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) return false;
  }
}

void FindWalk(const std::string& openPath, const std::string& shownPath, const NamePattern& pattern,
              const std::function<void(const std::string&)>& found) {
  DirHandle d = OpenFolder(openPath);
  if (!d) return;
  int fd = ::dirfd(d.get());
  std::vector<std::string> subfolders;
  std::string shown = shownPath;
  const size_t base = shown.size();
  for (;;) {
    dirent* e = ::readdir(d.get());
    if (!e) break;
    if (IsDotEntry(e->d_name)) continue;
    if (pattern.Matches(e->d_name)) {
      shown.resize(base);
      shown += e->d_name;
      found(shown);
    }
    if (TypeOf(fd, e->d_name, e->d_type) == DT_DIR) subfolders.emplace_back(e->d_name);
  }
  d.reset();
  for (const std::string& sub : subfolders) {
    std::string open = openPath.empty() ? sub : Join(openPath, sub);
    FindWalk(open + "/", shownPath + sub + "/", pattern, found);
  }
}

// Gives the new file newFd the attribute marks (archive, hidden, system) of the
// regular file name in the open folder dirFd that it is about to replace.
void KeepMarks(int dirFd, const std::string& name, int newFd) {
  Fd old(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  char marks[32] = {};
  ssize_t n = old.ok() ? ::fgetxattr(old.get(), kAttributesXattr, marks, sizeof marks) : -1;
  if (n > 0) ::fsetxattr(newFd, kAttributesXattr, marks, static_cast<size_t>(n), 0);
}

bool SizeWalk(int dirFd, uint64_t& total) {
  std::vector<Listed> entries;
  if (!ListFolderAt(dirFd, entries)) return false;
  for (const Listed& e : entries) {
    if (e.type == DT_DIR) {
      Fd sub(OpenSubfolder(dirFd, e.name));
      if (!sub.ok() && NoLongerAFolder(errno)) continue;  // now a link or a file: no size
      if (!sub.ok() || !SizeWalk(sub.get(), total)) return false;
      continue;
    }
    if (e.type != DT_REG) continue;  // links, devices: no size
    struct stat st {};
    if (::fstatat(dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
  }
  return true;
}

// A folder of ours we may not write to cannot lose its entries: give it back its
// write permission.
void MakeWritable(int dirFd) {
  struct stat st {};
  if (::fstat(dirFd, &st) == 0 && !(st.st_mode & S_IWUSR) && st.st_uid == ::geteuid()) {
    ::fchmod(dirFd, (st.st_mode & 07777) | S_IWUSR);
  }
}

// Deletes everything inside the open folder dirFd; false when anything is left.
bool DeleteWalk(int dirFd) {
  MakeWritable(dirFd);
  std::vector<Listed> entries;
  bool ok = ListFolderAt(dirFd, entries);
  for (const Listed& e : entries) {
    const char* name = e.name.c_str();
    if (e.type == DT_DIR) {
      Fd sub(OpenSubfolder(dirFd, e.name));
      if (sub.ok()) {
        bool emptied = DeleteWalk(sub.get());
        sub.Reset();
        if (!emptied || ::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) ok = false;
        continue;
      }
      if (!NoLongerAFolder(errno)) {
        ok = false;
        continue;
      }
      // Now a link or a file: only the entry itself goes.
    }
    if (::unlinkat(dirFd, name, 0) != 0) ok = false;
  }
  return ok;
}

// Copies one regular file (open as in) to name in the open folder targetFd.
bool CopyFileInto(int in, int targetFd, const std::string& name) {
  struct stat st {};
  if (::fstat(in, &st) != 0) return false;
  NewFileBeside out(targetFd);
  if (!out.ok() || !CopyBytes(in, out.fd())) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.fd(), times);
  return out.Finish(st.st_mode & 0777 & ~CurrentUmask()) && out.Replace(name);
}

bool CopyWalk(int sourceFd, int targetFd, bool targetMade);

// Copies the entry name of the open folder sourceFd into the open folder targetFd.
bool CopyEntry(int sourceFd, int targetFd, const Listed& e) {
  const char* name = e.name.c_str();
  if (e.type == DT_DIR) {
    Fd from(OpenSubfolder(sourceFd, e.name));
    if (!from.ok()) return false;
    bool made = ::mkdirat(targetFd, name, 0700) == 0;
    Fd to(::openat(targetFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return to.ok() && CopyWalk(from.get(), to.get(), made);
  }
  if (e.type == DT_LNK) {
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlinkat(sourceFd, name, link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<size_t>(n));
    struct stat existing {};
    if (::fstatat(targetFd, name, &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(existing.st_mode)) {
      ::unlinkat(targetFd, name, 0);
    }
    return ::symlinkat(link.c_str(), targetFd, name) == 0;
  }
  if (e.type == DT_REG) {
    Fd in(::openat(sourceFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    return CopyFileInto(in.get(), targetFd, e.name);
  }
  return true;  // devices, pipes and sockets are not copied
}

// Copies everything inside the open folder sourceFd into the open folder targetFd;
// a target folder made for it gets the source's permission bits (umask applied).
bool CopyWalk(int sourceFd, int targetFd, bool targetMade) {
  std::vector<Listed> entries;
  bool ok = ListFolderAt(sourceFd, entries);
  for (const Listed& e : entries) {
    if (!CopyEntry(sourceFd, targetFd, e)) ok = false;
  }
  struct stat st {};
  if (targetMade && ::fstat(sourceFd, &st) == 0) ::fchmod(targetFd, st.st_mode & 0777 & ~CurrentUmask());
  return ok;
}

}  // namespace

std::optional<EntryInfo> FirstEntry(const std::string& path) {
  if (path.empty()) return std::nullopt;
  SearchText search = SplitSearch(path);
  if (!HasWildcards(search.pattern)) {
    struct stat st {};
    if (!StatAny(AT_FDCWD, path.c_str(), st)) return std::nullopt;
    return InfoFrom(BaseName(path), st);
  }
  NamePattern pattern(search.pattern);
  DirHandle d = OpenFolder(search.folder);
  if (!d) return std::nullopt;
  while (dirent* e = ::readdir(d.get())) {
    if (IsDotEntry(e->d_name) || !pattern.Matches(e->d_name)) continue;
    struct stat st {};
    if (StatAny(::dirfd(d.get()), e->d_name, st)) return InfoFrom(e->d_name, st);
  }
  return std::nullopt;
}

std::vector<EntryInfo> SearchEntries(const std::string& path) {
  std::vector<EntryInfo> entries;
  SearchText search = SplitSearch(path);
  if (search.pattern.empty()) return entries;
  NamePattern pattern(search.pattern);
  DirHandle d = OpenFolder(search.folder);
  if (!d) return entries;
  while (dirent* e = ::readdir(d.get())) {
    if (IsDotEntry(e->d_name) || !pattern.Matches(e->d_name)) continue;
    struct stat st {};
    if (StatAny(::dirfd(d.get()), e->d_name, st)) entries.push_back(InfoFrom(e->d_name, st));
  }
  return entries;
}

std::vector<std::string> FileNames(const std::string& path) {
  std::vector<std::string> names;
  SearchText search = SplitSearch(path);
  if (search.pattern.empty()) return names;
  NamePattern pattern(search.pattern);
  DirHandle d = OpenFolder(search.folder);
  if (!d) return names;
  int fd = ::dirfd(d.get());
  while (dirent* e = ::readdir(d.get())) {
    if (IsDotEntry(e->d_name) || !pattern.Matches(e->d_name)) continue;
    if (!IsFolderEntry(fd, e->d_name, e->d_type)) names.emplace_back(e->d_name);
  }
  return names;
}

std::vector<std::string> VisibleFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DirHandle d = OpenFolder(folder);
  if (!d) return names;
  int fd = ::dirfd(d.get());
  while (dirent* e = ::readdir(d.get())) {
    if (e->d_name[0] == '.' || !IsFolderEntry(fd, e->d_name, e->d_type)) continue;
    std::string marks = ReadMarks(Join(folder, e->d_name));
    if (marks.find_first_of("HS") != std::string::npos) continue;
    names.emplace_back(e->d_name);
  }
  return names;
}

void FindInTree(const std::string& folder, const std::string& prefix, const NamePattern& pattern,
                const std::function<void(const std::string&)>& found) {
  std::string open = folder;
  if (!open.empty() && open.back() != '/') open += '/';
  FindWalk(open, prefix, pattern, found);
}

std::optional<uint64_t> FolderSize(const std::string& folder) {
  if (!IsFolder(folder)) return std::nullopt;
  uint64_t total = 0;
  Fd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.ok() || !SizeWalk(top.get(), total)) return std::nullopt;
  return total;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadableFile(const std::string& path) {
  Fd fd(OpenRegularForReading(path));
  return fd.ok();
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileAttributes> ReadAttributes(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileAttributes a;
  std::string name = BaseName(path);
  std::string marks = ReadMarks(path);
  a.readOnly = !(st.st_mode & S_IWUSR);
  a.hidden = (name.size() > 1 && name[0] == '.' && name != "..") || marks.find('H') != std::string::npos;
  a.archive = marks.find('A') != std::string::npos;
  a.system = marks.find('S') != std::string::npos;
  return a;
}

bool WriteAttributes(const std::string& path, const FileAttributes& a) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = a.readOnly ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  bool ok = true;
  if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) ok = false;
  FileAttributes marks = a;
  if (std::string name = BaseName(path); name.size() > 1 && name[0] == '.' && name != "..") {
    marks.hidden = false;  // the name says so already
  }
  std::string letters = MarkLetters(marks);
  if (letters.empty()) {
    if (::removexattr(path.c_str(), kAttributesXattr) != 0 && errno != ENODATA && errno != ENOTSUP) {
      ok = false;
    }
  } else if (::setxattr(path.c_str(), kAttributesXattr, letters.data(), letters.size(), 0) != 0 &&
             errno != ENOTSUP) {
    ok = false;
  }
  return ok;
}

bool CopyOneFile(const std::string& source, const std::string& destination) {
  Fd in(OpenRegularForReading(source));
  struct stat st {};
  if (!in.ok() || ::fstat(in.get(), &st) != 0) return false;
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
      existing.st_ino == st.st_ino) {
    return true;  // the same file: nothing to copy
  }
  Fd folder;
  std::string name;
  return OpenPlace(destination, folder, name) && CopyFileInto(in.get(), folder.get(), name);
}

bool IsSameOrInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  auto pi = p.begin(), fi = f.begin();
  for (; fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

bool CopyTree(const std::string& source, const std::string& target) {
  if (!IsFolder(source) || IsSameOrInside(target, source)) return false;
  std::string parent = target;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  if (size_t slash = parent.rfind('/'); slash != std::string::npos && slash > 0) {
    MakeFolders(parent.substr(0, slash));
  }
  Fd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  bool made = ::mkdir(target.c_str(), 0700) == 0;
  Fd to(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return from.ok() && to.ok() && CopyWalk(from.get(), to.get(), made);
}

bool DeleteOneFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return false;  // read-only: kept
  return ::unlink(path.c_str()) == 0;
}

bool DeleteTree(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Fd top(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!top.ok() || !DeleteWalk(top.get())) return false;
  top.Reset();
  return ::rmdir(path.c_str()) == 0;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t pos = 0;
  while (true) {
    size_t slash = path.find('/', pos);
    std::string level = path.substr(0, slash);
    if (!level.empty() && level != "." && level != "..") ::mkdir(level.c_str(), 0777);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return IsFolder(path);
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string result = real;
  std::free(real);
  return result;
}

std::optional<uint64_t> FreeBytes(const std::string& path) {
  struct statvfs st {};
  if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t limit) {
  Fd fd(OpenRegularForReading(path));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (static_cast<uint64_t>(st.st_size) > limit) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (bytes.size() + static_cast<uint64_t>(n) > limit) return std::nullopt;  // grew while read
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

struct FileReplacement::Place {
  Fd folder;
  std::string name;
  mode_t mode = 0;
  std::optional<NewFileBeside> file;
};

FileReplacement::FileReplacement(const std::string& path, unsigned permissions)
    : place_(std::make_unique<Place>()) {
  Place& p = *place_;
  if (!OpenPlace(path, p.folder, p.name)) return;
  const mode_t mask = CurrentUmask();
  p.mode = permissions & 0777 & ~mask;
  if (struct stat old {}; ::fstatat(p.folder.get(), p.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(old.st_mode)) {
      if (!(old.st_mode & S_IWUSR)) return;  // read-only: kept
      p.mode = (old.st_mode & 0777) | (permissions & 0111 & ~mask);
    } else if (!S_ISLNK(old.st_mode)) {
      return;  // a folder, a pipe, a device
    }
  }
  p.file.emplace(p.folder.get());
  if (!p.file->ok()) {
    p.file.reset();
    return;
  }
  KeepMarks(p.folder.get(), p.name, p.file->fd());
}

FileReplacement::~FileReplacement() = default;

bool FileReplacement::ok() const { return place_->file.has_value(); }

bool FileReplacement::Write(std::string_view bytes) {
  return ok() && WriteAll(place_->file->fd(), bytes.data(), bytes.size());
}

ReplaceResult FileReplacement::Commit(bool flushToDisk) {
  if (!ok()) return ReplaceResult::NotCreated;
  Place& p = *place_;
  if (!p.file->Finish(p.mode, flushToDisk)) return ReplaceResult::NotWritten;
  ReplaceResult result = p.file->Replace(p.name) ? ReplaceResult::Written : ReplaceResult::NotCreated;
  p.file.reset();
  return result;
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, unsigned permissions) {
  FileReplacement file(path, permissions);
  if (!file.ok()) return ReplaceResult::NotCreated;
  if (!file.Write(bytes)) return ReplaceResult::NotWritten;
  return file.Commit();
}

bool WriteFileBytes(const std::string& path, std::string_view bytes, WriteMode mode) {
  if (path.empty()) return false;
  if (mode == WriteMode::Replace) return ReplaceFile(path, bytes) == ReplaceResult::Written;
  // A read-only file (its owner may not write it) is never rewritten, whoever we are.
  if (struct stat st {}; mode != WriteMode::New && ::stat(path.c_str(), &st) == 0 &&
                         S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    return false;
  }
  int flags = O_WRONLY | O_CLOEXEC;
  flags |= mode == WriteMode::Append ? O_APPEND : O_CREAT | O_EXCL | O_NOFOLLOW;
  // Not waiting for a reader: a pipe nobody reads fails at once.
  Fd fd(::open(path.c_str(), flags | O_NONBLOCK, 0666));
  if (!fd.ok()) return false;
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  bool ok = WriteAll(fd.get(), bytes.data(), bytes.size());
  return ::close(fd.Release()) == 0 && ok;
}

void SetWalkHook(std::function<void(int folderFd, const std::string& name)> hook) {
  WalkHook() = std::move(hook);
}

}  // namespace quorvane::platform
