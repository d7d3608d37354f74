#pragma once
#include <string>
#include <string_view>

// Facts about the machine, the user and the process, from the operating system.
namespace quorvane::platform {

std::string CurrentDirectory();           // no trailing separator (except "/")
bool ChangeDirectory(const std::string& path);
std::string TempFolder();                 // $TMPDIR or /tmp, with a trailing "/"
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
