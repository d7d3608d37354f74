/*
 * Answers system questions for Linux: the working directory, private and temporary folders, the
 * executable's path, user and special folders, host and user names, a volume serial string and the
 * locale's language name. The functions use POSIX calls and GLib's user-directory lookups.
 * PrivateFolder is the check that TempFolder and the single-instance code rely on before using a
 * folder, and TempFolder settles its folder once per run.
 */
#include "platform/System.h"

#include <glib.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quorvane::platform {

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX);
  // ERANGE means the path did not fit, so the buffer doubles and getcwd tries again; any other
  // error gives an empty string.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool PrivateFolder(const std::string& path) {
  ::mkdir(path.c_str(), 0700);
  struct stat st {};
  // mkdir's result is ignored because an existing folder is fine. lstat does not follow links, so
  // a symbolic link fails the S_ISDIR test. The folder must also belong to the effective user and
  // grant nothing to group or others.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

namespace {

// $TMPDIR or /tmp, with a trailing "/": the folder every user shares.
std::string SharedTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  // "/" is added only when missing, so "/var/tmp/" and "/var/tmp" give the same result.
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace

// With TMPDIR unset and effective uid 1000 this is "/tmp/quorvane-1000", with no trailing slash.
std::string UserTempFolder() { return SharedTempFolder() + "quorvane-" + std::to_string(::geteuid()); }

std::string TempFolder() {
  // Worked out once a run: every scratch file of the run goes into the same folder.
  static const std::string folder = [] {
    // Unlike UserTempFolder, every result here ends in "/".
    const std::string own = UserTempFolder();
    if (PrivateFolder(own)) return own + "/";
    // The name is taken (another user's folder, a link, loose modes): a fresh
    // folder of our own instead, never the one we were handed.
    std::string pattern = own + "-XXXXXX";
    // mkdtemp replaces the six Xs with unique characters and creates the folder with mode 0700. If
    // that fails too, the shared folder itself is used.
    if (::mkdtemp(pattern.data())) return pattern + "/";
    return SharedTempFolder();
  }();
  return folder;
}

std::string ExecutablePath() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string HomeDirectory() { return g_get_home_dir(); }

static std::string UserDir(GUserDirectory which, const char* fallback) {
  const char* dir = g_get_user_special_dir(which);
  // Unset or empty GLib entries fall back to a folder under home, such as home + "/Desktop".
  if (dir && *dir) return dir;
  return HomeDirectory() + "/" + fallback;
}

std::string SpecialFolderPath(SpecialFolder folder) {
  const std::string data = g_get_user_data_dir();
  switch (folder) {
    case SpecialFolder::Desktop: return UserDir(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case SpecialFolder::Documents: return UserDir(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case SpecialFolder::Favorites: return data + "/quorvane/Favorites";
    case SpecialFolder::Startup: return std::string(g_get_user_config_dir()) + "/autostart";
    case SpecialFolder::Recent: return data + "/quorvane/Recent";
    case SpecialFolder::Fonts: return data + "/fonts";
    case SpecialFolder::History: return data + "/quorvane/History";
    case SpecialFolder::Programs: return data + "/applications";
    case SpecialFolder::AppData: return std::string(g_get_user_config_dir());
    // No Linux counterpart, so both give an empty string.
    case SpecialFolder::Windows:
    case SpecialFolder::System: return {};
  }
  return {};
}

std::string ComputerName() {
  char name[256] = {};
  // Reading one byte less than the zeroed buffer keeps the name terminated even when cut. The
  // result is then cut to 15 characters.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string host = name;
  return host.substr(0, 15);
}

std::string UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_name ? pw->pw_name : "";
}

std::string UserFullName() {
  const passwd* pw = ::getpwuid(::getuid());
  if (!pw || !pw->pw_gecos) return {};
  std::string gecos = pw->pw_gecos;
  // GECOS holds comma-separated fields, and the first one is taken. With no comma, find gives npos
  // and the whole field is kept.
  return gecos.substr(0, gecos.find(','));
}

std::string VolumeSerialText(const std::string& root) {
  struct statvfs st {};
  unsigned long serial = 0;
  if (::statvfs(root.c_str(), &st) == 0) serial = st.f_fsid;
  char text[16];
  // Prints the low 32 bits of the filesystem ID as two groups of four hex digits: 0x1234ABCD
  // becomes "1234-ABCD". A statvfs failure gives "0000-0000".
  std::snprintf(text, sizeof text, "%04lX-%04lX", (serial >> 16) & 0xFFFF, serial & 0xFFFF);
  return text;
}

std::string LanguageName() {
  std::string result = "English (United States)";
  locale_t loc = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return result;
  // The strings from nl_langinfo_l belong to the locale, so they are copied before freelocale.
  std::string lang = ::nl_langinfo_l(_NL_ADDRESS_LANG_NAME, loc);
  std::string country = ::nl_langinfo_l(_NL_ADDRESS_COUNTRY_NAME, loc);
  ::freelocale(loc);
  // An empty language name keeps the default. The result is capped at 50 characters.
  if (!lang.empty()) result = country.empty() ? lang : lang + " (" + country + ")";
  return result.substr(0, 50);
}

}  // namespace quorvane::platform
