#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file system as the file and folder commands see it. Every path here is a
// native path (see Paths.h); relative paths resolve against the current folder.
namespace quorvane::platform {

// ---- Name patterns ----------------------------------------------------------

// True when the text holds "*" or "?".
bool HasWildcards(std::string_view text);

// A name pattern of the kind the movies use: "*" stands for any run of characters,
// "?" for one character, and a pattern with wildcards ignores letter case ("*.TXT"
// finds "a.txt"); "name.*" also finds "name", and "*.*" finds every name. A pattern
// without wildcards names one entry and compares exactly, as the file system does.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);
  bool Matches(std::string_view name) const;
  bool wildcards() const { return wildcards_; }

 private:
  bool MatchFolded(const std::u32string& name, size_t p0, size_t pEnd) const;
  std::string exact_;
  std::u32string folded_;  // lower-cased code points of the pattern
  bool wildcards_ = false;
  bool matchAll_ = false;  // "*" or "*.*"
};

// ---- Searching ---------------------------------------------------------------

// The folder part of a search text (everything up to and including the last "/")
// and the name pattern after it.
struct SearchText {
  std::string folder;   // "" for the current folder
  std::string pattern;
};
SearchText SplitSearch(std::string_view path);

struct EntryInfo {
  std::string name;
  bool folder = false;
  uint64_t size = 0;        // 0 for folders
  std::time_t modified = 0;
};

// The first entry a search finds, with every kind of entry allowed: the entry named
// by path, or, when its last part holds wildcards, the first match in file-system
// order ("." and ".." never count).
std::optional<EntryInfo> FirstEntry(const std::string& path);

// Every entry a search (folder + pattern) finds, in file-system order.
std::vector<EntryInfo> SearchEntries(const std::string& path);

// Names of the entries of a search (folder + pattern) that are not folders, in
// file-system order.
std::vector<std::string> FileNames(const std::string& path);

// Names of the folders in folder that are neither hidden nor system folders and do
// not start with ".", in file-system order.
std::vector<std::string> VisibleFolderNames(const std::string& folder);

// Searches the tree below folder depth first: the matches of a folder (files and
// folders, in file-system order) come before anything of its subfolders, which are
// visited in file-system order. Every match is given as prefix + its path below
// folder ("/" separated). Linked folders are reported when they match but never
// entered, so a link loop cannot make the walk endless. folder "" is the current folder.
void FindInTree(const std::string& folder, const std::string& prefix, const NamePattern& pattern,
                const std::function<void(const std::string&)>& found);

// The total size in bytes of the files below folder (links are not followed, and the
// walk goes from open folder to open folder, as DeleteTree's does); nullopt when
// folder is not a folder or a folder below it cannot be read.
std::optional<uint64_t> FolderSize(const std::string& folder);

bool IsFolder(const std::string& path);  // follows links
bool EntryExists(const std::string& path);  // any entry, a dangling link included

// ---- Attributes --------------------------------------------------------------

// read-only: the owner may not write; hidden: a name starting with "." or the hidden
// mark; archive, system and the hidden mark live in the extended attribute
// "user.quorvane.attrs" where the file system keeps one.
struct FileAttributes {
  bool archive = false;
  bool hidden = false;
  bool readOnly = false;
  bool system = false;
};
inline constexpr const char* kAttributesXattr = "user.quorvane.attrs";

std::optional<FileAttributes> ReadAttributes(const std::string& path);
// Makes the entry's attributes exactly these, as far as the file system allows
// (a name starting with "." stays hidden). False when nothing could be changed.
bool WriteAttributes(const std::string& path, const FileAttributes& attributes);

// ---- Changing the file system --------------------------------------------------

// Copies one file; destination is the new file's path. An existing file there is
// replaced as a whole (through a new file beside it, see ReplaceFile, so a failed copy
// leaves it intact); the copy keeps the source's modification time and its permission
// bits as far as the umask allows. Copying a file onto itself does nothing.
bool CopyOneFile(const std::string& source, const std::string& destination);

// Copies the folder source to target (made with all missing levels), merging into an
// existing target and replacing files of the same name. Links are copied as links.
// A target inside the source is refused. Folders made get the source folder's
// permission bits as far as the umask allows. Below the top the walk goes from open
// folder to open folder and never through a link, on both sides, so a subfolder
// swapped for a link meanwhile cannot move it elsewhere.
bool CopyTree(const std::string& source, const std::string& target);

// True when path is folder itself or lies below it (after resolving both).
bool IsSameOrInside(const std::string& path, const std::string& folder);

// Deletes one file (a link itself, never its target). A read-only file (its owner
// may not write it) is not deleted: the read-only attribute protects it.
bool DeleteOneFile(const std::string& path);

// Deletes a folder and its contents; links inside are removed, never followed. The
// walk goes from open folder to open folder and never through a link, so a subfolder
// swapped for a link meanwhile loses only the link. A failure does not stop the walk,
// but a folder in which anything failed is kept.
bool DeleteTree(const std::string& folder);

// Creates the folder and all its missing parents, outermost first.
bool MakeFolders(const std::string& folder);

// The real absolute path with links resolved; nullopt when the path does not exist.
std::optional<std::string> CanonicalPath(const std::string& path);

// Bytes available to this user on the file system holding path.
std::optional<uint64_t> FreeBytes(const std::string& path);

// ---- Whole files -----------------------------------------------------------------

// True when path is a regular file that can be opened for reading.
bool IsReadableFile(const std::string& path);

// The bytes of a regular file; nullopt when it cannot be opened, is not a regular
// file (a pipe or a device is refused without waiting) or holds more than limit bytes.
std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t limit = UINT64_MAX);

enum class ReplaceResult {
  Written,
  NotCreated,  // refused, or the new file could not be made or put in place
  NotWritten,  // the bytes did not all reach the disk (a full disk, a file size limit)
};
// Puts bytes in place of the file at path in one step: they go to a new file of a
// unique name in the same folder (created exclusively, never through a link), are
// flushed to the disk, and that file is then renamed over path. A write that fails
// half-way leaves the old file whole and nothing new behind. A link at path is itself
// replaced, never followed. A new file gets permissions & ~umask; a file replaced
// keeps its own permission bits, with the execute bits of permissions added as far
// as the umask allows, and its attribute marks (see FileAttributes). A read-only file (its owner may not write it), a folder, a
// pipe or a device at path is refused.
//   if (ReplaceFile(path, bytes) != ReplaceResult::Written) ...
ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes,
                          unsigned permissions = 0666);

// ReplaceFile for bytes that arrive in pieces (a download): they go to the new file
// beside path as they come, and Commit flushes it and renames it over path. A
// replacement never committed is removed with the object, so nothing half-written
// ever carries the name.
//   FileReplacement file(path);
//   while (...) if (!file.Write(piece)) ...;
//   if (file.Commit() != ReplaceResult::Written) ...
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path, unsigned permissions = 0666);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  bool ok() const;  // false when the target is refused or the new file cannot be made
  bool Write(std::string_view bytes);
  // flushToDisk false skips the flush before the rename (the name still never shows
  // a half-written file; only a power cut may leave it empty).
  ReplaceResult Commit(bool flushToDisk = true);

 private:
  struct Place;
  std::unique_ptr<Place> place_;
};

enum class WriteMode {
  Replace,  // as ReplaceFile
  Append,   // add to the end of an existing file, in place
  New,      // create a new file; fails when any entry already has the name
};
// A read-only file (its owner may not write it) is refused.
bool WriteFileBytes(const std::string& path, std::string_view bytes, WriteMode mode);

// ---- Texts -------------------------------------------------------------------------

// The locale's character set (UTF-8 in practice; the plain C locale counts as UTF-8).
// Characters the set cannot hold become "?".
std::string LocaleBytesFromText(std::string_view utf8);
// Bytes in the locale's character set as UTF-8; invalid bytes become U+FFFD.
std::string TextFromLocaleBytes(std::string_view bytes);

// The date of a time in the user's short date format (the locale's D_FMT), local time.
std::string ShortDateText(std::time_t time);

// ---- Desktop ---------------------------------------------------------------------

// The full path of the program that opens files of this name's type by default
// (XDG MIME database and desktop entries); empty when there is none.
std::string DefaultProgramFor(const std::string& fileName);

struct DesktopShortcut {
  std::string target;
  std::string workingFolder;
  std::string description;
  std::string iconFile;
  int iconIndex = 0;
};
// Writes a freedesktop desktop entry that starts the target at file (the name as
// given). False when it cannot be written.
bool WriteDesktopShortcut(const std::string& file, const DesktopShortcut& shortcut);

// Makes the image the desktop background through the desktop's own setting
// (GNOME, MATE or Cinnamon when their schemas are installed); an empty path removes
// the picture. False when no desktop setting exists.
bool SetDesktopWallpaper(const std::string& absolutePath);

// ---- For tests ---------------------------------------------------------------------

// Called by the walks of DeleteTree, CopyTree and FolderSize when they have found a
// subfolder and are about to enter it, with the open folder holding it and its name;
// tests set it to change the tree at that very moment. Empty (the default) does nothing.
void SetWalkHook(std::function<void(int folderFd, const std::string& name)> hook);

}  // namespace quorvane::platform
