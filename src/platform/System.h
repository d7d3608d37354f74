#pragma once
#include <string>
#include <string_view>

// Facts about the machine, the user and the process, from the operating system.
namespace quorvane::platform {

std::string CurrentDirectory();           // no trailing separator (except "/")
bool ChangeDirectory(const std::string& path);
// The run's own temporary folder, with a trailing "/": "quorvane-UID" in $TMPDIR
// (or /tmp), created 0700 and used only while it is a folder of ours that nobody
// else can enter; when that name is taken, a fresh "quorvane-UID-XXXXXX" beside it.
// Every scratch file goes here, and the movie is told this folder.
std::string TempFolder();
// "quorvane-UID" in $TMPDIR (or /tmp), without a trailing "/": where the user's own
// folder is made in the folder every user shares.
std::string UserTempFolder();
// Creates the folder with mode 0700 if it is missing; true when it is a folder (not
// a link) owned by this user that no other user can enter.
bool PrivateFolder(const std::string& path);
std::string ExecutablePath();             // the running program's full path
std::string HomeDirectory();

enum class SpecialFolder {
  Desktop, Documents, Favorites, Startup, Recent, Fonts, History, Programs,
  Windows, System, AppData
};
// The folder, without trailing separator; empty when the system has none.
std::string SpecialFolderPath(SpecialFolder folder);

std::string ComputerName();               // host name, at most 15 characters
std::string UserName();                   // login name
std::string UserFullName();               // from the password database; may be empty
std::string VolumeSerialText(const std::string& root);  // "XXXX-XXXX", "0000-0000" if unreadable
std::string LanguageName();               // e.g. "English (United States)"

}  // namespace quorvane::platform
