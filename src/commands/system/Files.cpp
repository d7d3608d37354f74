// File and folder commands: existence, lists and searches, sizes, dates and
// attributes, copying, deleting and creating, path names, file types, launchers,
// the wallpaper, the current folder, free space and three special folders.
//
// Paths from the movie go through PathArgument ("\" or "/", drive letters; a NUL
// byte refused); paths written back use "/". Names holding CR or LF are left out of
// the lists. Failures without a result text are silent.

#include <cerrno>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/system/FileHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "commands/SessionControl.h"

namespace quorvane::commands {
namespace {

using bridge::Args;

constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// Every boolean result reaches the movie as the text "true" or "false".
const char* Bool(bool b) { return b ? kTrue : kFalse; }

bool EndsWithSeparator(std::string_view text) {
  // Both separators are accepted, since this runs on the movie's text before PathArgument.
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// A native path without its trailing separators ("/" stays "/").
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the name alone; "/" and "a" give "/a", and "x" and "a" give "x/a".
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string LastName(const std::string& path) {
  // "/a/b/" gives "b"; "/" keeps its slash and so gives "".
  std::string p = WithoutTrailingSeparator(path);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ParentOf(const std::string& path) {
  // "file" gives ".", "/a" gives "/", and "/a/b/" gives "/a".
  std::string p = WithoutTrailingSeparator(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// ---- Existence ----------------------------------------------------------------

void FileExists(Context& c, Args& a) {
  // FirstEntry can also find a folder entry (GetFileDate tells them apart by entry->folder), and
  // such an entry counts here too.
  bool found = platform::FirstEntry(PathArgument(a.value(1))).has_value();
  c.movie.SetVariable(a.result(2), Bool(found));
}

void FolderExists(Context& c, Args& a) {
  bool found = platform::IsFolder(PathArgument(a.value(1)));
  c.movie.SetVariable(a.result(2), Bool(found));
}

// ---- Lists -------------------------------------------------------------------------

// folder + "\" (when missing) + pattern, made native; an empty folder is the root.
std::string SearchPath(const std::string& folder, const std::string& pattern) {
  // "docs" and "*.txt" become "docs\*.txt"; an empty folder gives "\*.txt", which PathArgument
  // reads from the root.
  return PathArgument(EndsWithSeparator(folder) ? folder + pattern : folder + "\\" + pattern);
}

void GetFileList(Context& c, Args& a) {
  std::string folder = a.value(1);
  std::string pattern = a.value(2);
  std::vector<std::string> names = ListableNames(platform::FileNames(SearchPath(folder, pattern)));
  // Every entry of the list, the last one included, ends in CR LF.
  c.movie.SetVariable(a.result(3), LineList(names));
}

void GetFileListDelimited(Context& c, Args& a) {
  std::string folder = a.value(1);
  std::string pattern = a.value(2);
  std::string result = a.result(3);
  std::string delimiter = a.value(4);
  std::vector<std::string> names = ListableNames(platform::FileNames(SearchPath(folder, pattern)));
  c.movie.SetVariable(result, DelimitedList(names, delimiter));
}

void GetFolderList(Context& c, Args& a) {
  std::string folder = a.value(1);
  // An empty pattern leaves the folder with a trailing separator, so the whole folder is listed.
  std::vector<std::string> names = ListableNames(platform::VisibleFolderNames(SearchPath(folder, "")));
  c.movie.SetVariable(a.result(2), LineList(names));
}

void GetFolderListDelimited(Context& c, Args& a) {
  std::string folder = a.value(1);
  std::string result = a.result(2);
  std::string delimiter = a.value(3);
  std::vector<std::string> names = ListableNames(platform::VisibleFolderNames(SearchPath(folder, "")));
  c.movie.SetVariable(result, DelimitedList(names, delimiter));
}

void FindFile(Context& c, Args& a) {
  // A path ending in a separator splits into an empty pattern, so nothing is searched and the
  // result is "".
  platform::SearchText search = platform::SplitSearch(PathArgument(a.value(1)));
  std::string found;
  if (!search.pattern.empty()) {
    platform::NamePattern pattern(search.pattern);
    platform::FindInTree(search.folder, search.folder, pattern, [&found](const std::string& path) {
      // Paths are joined with ';', with none after the last.
      if (!found.empty()) found += ';';
      found += path;
    });
  }
  c.movie.SetVariable(a.result(2), found);
}

// ---- Sizes, dates, attributes ----------------------------------------------------

void GetFileSize(Context& c, Args& a) {
  auto entry = platform::FirstEntry(PathArgument(a.value(1)));
  // A missing file gives "0", the same as an empty one.
  c.movie.SetVariable(a.result(2), entry ? std::to_string(entry->size) : "0");
}

void GetFolderSize(Context& c, Args& a) {
  std::string text = a.value(1);
  // Only one trailing separator is removed; a result of "" gives "-1" without asking the file
  // system.
  if (EndsWithSeparator(text)) text.pop_back();  // "\" alone names no folder
  auto size = text.empty() ? std::nullopt : platform::FolderSize(PathArgument(text));
  c.movie.SetVariable(a.result(2), size ? std::to_string(*size) : "-1");
}

void GetFileDate(Context& c, Args& a) {
  auto entry = platform::FirstEntry(PathArgument(a.value(1)));
  // A folder and a missing path both give "File not found".
  std::string text = entry && !entry->folder ? platform::ShortDateText(entry->modified)
                                             : std::string("File not found");
  c.movie.SetVariable(a.result(2), text);
}

void GetFileAttribs(Context& c, Args& a) {
  auto attributes = platform::ReadAttributes(PathArgument(a.value(1)));
  // Attributes that cannot be read count as all set.
  platform::FileAttributes f = attributes.value_or(platform::FileAttributes{true, true, true, true});
  // The four result variables receive archive, hidden, read-only and system, in that order.
  c.movie.SetVariable(a.result(2), Bool(f.archive));
  c.movie.SetVariable(a.result(3), Bool(f.hidden));
  c.movie.SetVariable(a.result(4), Bool(f.readOnly));
  c.movie.SetVariable(a.result(5), Bool(f.system));
}

void SetFileAttribs(Context&, Args& a) {
  std::string path = PathArgument(a.value(1));
  std::string code = a.value(2);
  // Only exact two-character codes such as "+H" or "-R" are acted on; anything else returns
  // silently.
  if (code.size() != 2 || (code[0] != '+' && code[0] != '-')) return;
  // A pointer to the chosen member lets one path handle all four flags.
  bool platform::FileAttributes::*flag = nullptr;
  switch (code[1]) {
    case 'A': flag = &platform::FileAttributes::archive; break;
    case 'H': flag = &platform::FileAttributes::hidden; break;
    case 'R': flag = &platform::FileAttributes::readOnly; break;
    case 'S': flag = &platform::FileAttributes::system; break;
    default: return;
  }
  platform::FileAttributes next;
  if (code[0] == '+') {
    next.*flag = true;  // the one attribute replaces the whole set
  } else {
    auto current = platform::ReadAttributes(path);
    // Unreadable current attributes leave the file untouched.
    if (!current) return;
    next = *current;
    next.*flag = false;
  }
  platform::WriteAttributes(path, next);
}

// ---- Copying, deleting, creating ---------------------------------------------------

void CopyFile(Context&, Args& a) {
  std::string sourceText = a.value(1);
  std::string destinationText = a.value(2);
  // Empty texts or a destination whose drive is missing do nothing; the drive is checked on the
  // text as given.
  if (sourceText.empty() || destinationText.empty() || !platform::DriveExists(destinationText)) return;
  std::string source = PathArgument(sourceText);
  std::string destination = PathArgument(destinationText);
  platform::SearchText search = platform::SplitSearch(source);
  if (platform::HasWildcards(search.pattern)) {
    // Every match goes into the destination folder.
    std::vector<platform::EntryInfo> matches = platform::SearchEntries(source);
    if (matches.empty()) return;
    // The destination folder is made before the first match is copied into it.
    platform::MakeFolders(destination);
    for (const platform::EntryInfo& match : matches) {
      std::string from = search.folder + match.name, to = JoinPath(destination, match.name);
      if (match.folder) platform::CopyTree(from, to);
      else platform::CopyOneFile(from, to);
    }
    return;
  }
  // A destination ending in a separator is made as a folder, so "docs/x.txt" copied to "out\"
  // lands at "out/x.txt".
  if (EndsWithSeparator(destinationText)) platform::MakeFolders(destination);
  std::string target =
      platform::IsFolder(destination) ? JoinPath(destination, LastName(source)) : destination;
  if (platform::IsFolder(source)) {
    platform::CopyTree(source, target);
    return;
  }
  // An unreadable source file fails silently.
  if (!platform::IsReadableFile(source)) return;
  // The target's parent folder is made first, so a destination inside a new folder still works.
  platform::MakeFolders(ParentOf(target));
  platform::CopyOneFile(source, target);
}

void CopyFolder(Context& c, Args& a) {
  std::string sourceText = a.value(1);
  std::string destinationText = a.value(2);
  if (sourceText.empty() || destinationText.empty() || !platform::DriveExists(destinationText)) return;
  // Trailing separators are stripped so that LastName and the containment test below see plain
  // paths; a file is accepted as source too.
  std::string source = WithoutTrailingSeparator(PathArgument(sourceText));
  std::string destination = WithoutTrailingSeparator(PathArgument(destinationText));
  bool folder = platform::IsFolder(source);
  if (!folder && !platform::IsReadableFile(source)) return;
  std::string target =
      platform::IsFolder(destination) ? JoinPath(destination, LastName(source)) : destination;
  if (folder && platform::IsSameOrInside(target, source)) return;  // would copy into itself
  // The copy goes ahead over an existing target only after the answer Yes; No or closing the box
  // cancels it.
  if (platform::EntryExists(target)) {
    std::string question =
        folder ? "The folder " + target +
                     " already exists. Files in it with the same names as the files being "
                     "copied will be replaced. Copy the folder anyway?"
               : "The file " + target + " already exists. Replace it?";
    if (c.platform.dialogs->MessageBox(platform::DialogKind::Confirmation, c.session.Title(),
                                       question, platform::Buttons::YesNo) != platform::Answer::Yes) {
      return;
    }
  }
  if (folder) {
    platform::CopyTree(source, target);
  } else {
    platform::MakeFolders(ParentOf(target));
    platform::CopyOneFile(source, target);
  }
}

// Failures are silent, like the other file commands without a result text.
void DeleteFile(Context&, Args& a) { platform::DeleteOneFile(PathArgument(a.value(1))); }

void DeleteFolder(Context& c, Args& a) {
  std::string folderText = a.value(1);
  std::string mode = a.value(2);
  // The mode must be exactly "ask" or "noask"; any other text deletes nothing.
  if (mode == "ask") {
    std::string question = "This will delete the following directory and its contents. " +
                           folderText + " Are you sure?";
    if (c.platform.dialogs->MessageBox(platform::DialogKind::Confirmation, c.session.Title(),
                                       question, platform::Buttons::OkCancel) != platform::Answer::Ok) {
      return;
    }
  } else if (mode != "noask") {
    return;
  }
  // Stripping trailing separators first makes "///" read as "/", which the next line refuses.
  std::string folder = WithoutTrailingSeparator(PathArgument(folderText));
  if (folder.empty() || folder == "/") return;  // never the whole file system
  platform::DeleteTree(folder);
}

// The number of characters of a UTF-8 text.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  // Counts every byte that is not a continuation byte: "é:" is three bytes but two characters.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

void MakeFolder(Context&, Args& a) {
  std::string text = a.value(1);
  // Only an empty name is an error; the refusals below are silent.
  if (text.empty()) throw bridge::CommandError("Unable to create directory");
  if (EndsWithSeparator(text)) text.pop_back();
  // Names shorter than three characters are never made: drives and roots ("C:") stay out.
  if (CharacterCount(text) < 3 || !platform::DriveExists(text)) return;
  std::string folder = WithoutTrailingSeparator(PathArgument(text));
  // An existing file or folder of that name is left alone.
  if (folder.empty() || folder == "/" || platform::EntryExists(folder)) return;
  platform::MakeFolders(folder);
}

// ---- Path names, file types, launchers, wallpaper -------------------------------

void ShortPathName(Context& c, Args& a) {
  // There are no short (8.3) names here: the path comes back as it was given.
  std::string path = a.value(1);
  c.movie.SetVariable(a.result(2), path);
}

void LongPathName(Context& c, Args& a) {
  std::string path = a.value(1);
  // An empty text or a path that cannot be resolved comes back as given, not made native.
  auto canonical = path.empty() ? std::nullopt : platform::CanonicalPath(PathArgument(path));
  c.movie.SetVariable(a.result(2), canonical.value_or(path));
}

void GetAssociation(Context& c, Args& a) {
  std::string program = platform::DefaultProgramFor(PathArgument(a.value(1)));
  c.movie.SetVariable(a.result(2), program);
}

// A path made absolute when it names something here; a bare program name stays as is
// (it is found through PATH when started).
std::string LauncherPath(const std::string& text) {
  // An empty text stays empty, so an unset shortcut field is passed on as "".
  if (text.empty()) return text;
  std::string native = PathArgument(text);
  // A path with a separator or naming an existing entry is made absolute: "tool" stays "tool" when
  // no such entry exists, while "bin/tool" becomes absolute.
  if (native.find('/') != std::string::npos || platform::EntryExists(native)) {
    return platform::AbsolutePath(native);
  }
  return native;
}

void MakeShortcut(Context&, Args& a) {
  platform::DesktopShortcut s;
  s.target = LauncherPath(a.value(1));
  s.workingFolder = LauncherPath(a.value(2));
  s.description = a.value(3);
  std::string icon = a.value(4);
  // The icon is made absolute only when it exists; otherwise its text goes on unchanged.
  s.iconFile = platform::EntryExists(PathArgument(icon)) ? LauncherPath(icon) : icon;
  s.iconIndex = a.lenientInt(5);
  std::string file = a.value(6);
  platform::WriteDesktopShortcut(PathArgument(file), s);
}

void SetWallpaper(Context&, Args& a) {
  std::string path = a.value(1);
  // An empty path is passed on as empty rather than made absolute.
  platform::SetDesktopWallpaper(path.empty() ? path : platform::AbsolutePath(PathArgument(path)));
}

// ---- Current folder, free space, special folders ----------------------------------

void ChangeDir(Context&, Args& a) {
  std::string text = a.value(1);
  std::string path = PathArgument(text);
  if (platform::ChangeDirectory(path)) return;
  // errno is saved at once, since the IsFolder call below may overwrite it.
  int error = errno;
  // "/no/such/dir", whose parent is missing, gives "Invalid filename"; an empty path checks ".",
  // so its failure reads "File not found".
  bool parentExists = platform::IsFolder(ParentOf(path.empty() ? "." : path));
  throw bridge::CommandError(InOutErrorText(error, parentExists));
}

void GetCurrentDir(Context& c, Args& a) {
  c.movie.SetVariable(a.result(1), platform::CurrentDirectory());
}

void GetFreeSpace(Context& c, Args& a) {
  // 257 becomes 1, drive A; 0 means the current folder; 27 to 255 leave root empty.
  int drive = a.lenientInt(1) & 0xFF;  // taken as one byte
  std::string root;
  if (drive == 0) root = ".";
  else if (drive <= 26) root = platform::DriveRoot(static_cast<char>('A' + drive - 1));
  auto bytes = platform::FreeBytes(root);
  // Whole mebibytes, rounded down: anything under 1048576 bytes reads "0", the same as a failure.
  c.movie.SetVariable(a.result(2), bytes ? std::to_string(*bytes / 1048576) : "0");
}

void WriteFolder(Context& c, Args& a, platform::SpecialFolder which) {
  std::string folder = platform::SpecialFolderPath(which);
  // A trailing '/' is added so the movie can append a name; an empty path stays "".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  c.movie.SetVariable(a.result(1), folder);
}

void GetDesktop(Context& c, Args& a) { WriteFolder(c, a, platform::SpecialFolder::Desktop); }
void GetFavorites(Context& c, Args& a) { WriteFolder(c, a, platform::SpecialFolder::Favorites); }
void GetStartup(Context& c, Args& a) { WriteFolder(c, a, platform::SpecialFolder::Startup); }

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.fileexists", FileExists},
    {"quorvane.folderexists", FolderExists},
    {"quorvane.getfilelist", GetFileList},
    {"quorvane.getfilelist_del", GetFileListDelimited},
    {"quorvane.getfolderlist", GetFolderList},
    {"quorvane.getfolderlist_del", GetFolderListDelimited},
    {"quorvane.findfile", FindFile},
    {"quorvane.getfilesize", GetFileSize},
    {"quorvane.getfoldersize", GetFolderSize},
    {"quorvane.getfiledate", GetFileDate},
    {"quorvane.getfileattribs", GetFileAttribs},
    {"quorvane.setfileattribs", SetFileAttribs},
    {"quorvane.copyfile", CopyFile},
    {"quorvane.copyfolder", CopyFolder},
    {"quorvane.deletefile", DeleteFile},
    {"quorvane.deletefolder", DeleteFolder},
    {"quorvane.makefolder", MakeFolder},
    {"quorvane.shortpathname", ShortPathName},
    {"quorvane.longpathname", LongPathName},
    {"quorvane.getassociation", GetAssociation},
    {"quorvane.makeshortcut", MakeShortcut},
    {"quorvane.setwallpaper", SetWallpaper},
    {"quorvane.setwallpaper_alt", SetWallpaper},
    {"quorvane.changedir", ChangeDir},
    {"quorvane.getcurrentdir", GetCurrentDir},
    {"quorvane.getfreespace", GetFreeSpace},
    {"quorvane.getdesktop", GetDesktop},
    {"quorvane.getfavorites", GetFavorites},
    {"quorvane.getstartup", GetStartup},
};

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const bridge::CommandDef> FileCommands() { return kCommands; }

}  // namespace quorvane::commands
