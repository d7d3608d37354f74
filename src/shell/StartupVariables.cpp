/*
 * Builds the name and value pairs written into the movie once at start, from folder paths, machine
 * details and optional registry values.
 */
#include "shell/StartupVariables.h"

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/System.h"

namespace quorvane::shell {

std::vector<std::pair<std::string, std::string>> StartupVariables(const RegistryReader& registry) {
  using platform::SpecialFolder;
  using platform::SpecialFolderPath;
  auto read = [&](const char* key, const char* value) {
    // Without a reader each registry value is an empty string.
    return registry ? registry("HKEY_LOCAL_MACHINE", key, value) : std::string();
  };
  const char* versionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
  std::string temp = platform::TempFolder();
  // Drops the last character of any path longer than one, so "/tmp/" becomes "/tmp".
  if (temp.size() > 1) temp.pop_back();
  std::string owner = read(versionKey, "RegisteredOwner");
  // An empty registered owner falls back to the user's full name.
  if (owner.empty()) owner = platform::UserFullName();
  // SetUp sets the variables in this order.
  return {
      {"qvn_appdir", platform::CurrentDirectory()},
      {"qvn_programfiles", read("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir")},
      {"qvn_windows", SpecialFolderPath(SpecialFolder::Windows)},
      {"qvn_system", SpecialFolderPath(SpecialFolder::System)},
      {"qvn_temp", temp},
      {"qvn_desktop", SpecialFolderPath(SpecialFolder::Desktop)},
      {"qvn_personal", SpecialFolderPath(SpecialFolder::Documents)},
      {"qvn_favorites", SpecialFolderPath(SpecialFolder::Favorites)},
      {"qvn_startup", SpecialFolderPath(SpecialFolder::Startup)},
      {"qvn_recent", SpecialFolderPath(SpecialFolder::Recent)},
      {"qvn_fonts", SpecialFolderPath(SpecialFolder::Fonts)},
      {"qvn_history", SpecialFolderPath(SpecialFolder::History)},
      {"qvn_computername", platform::ComputerName()},
      {"qvn_computercompany", read(versionKey, "RegisteredOrganization")},
      {"qvn_computerowner", owner},
      {"qvn_winverstring", ""},
      {"qvn_programs", SpecialFolderPath(SpecialFolder::Programs)},
      {"qvn_hdserial", platform::VolumeSerialText(platform::DriveRoot('C'))},
      {"qvn_language", platform::LanguageName()},
      {"qvn_winverstring_det", "MS OS unknown"},
      {"qvn_servicepack", ""},
  };
}

}  // namespace quorvane::shell
