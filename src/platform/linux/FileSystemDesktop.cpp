// File types, launchers and the wallpaper: the XDG MIME database, desktop entries
// and the desktops' GSettings schemas.

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "platform/FileSystem.h"
#include "platform/linux/GObjectPtr.h"

namespace quorvane::platform {

namespace {

// Lets a unique_ptr hand GLib-allocated strings back to g_free, so every early return below
// releases them without an explicit call.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// The extension of a file name, dot included: from the last "." after the last
// separator; empty when there is none.
std::string Extension(const std::string& name) {
  // The separators include "\\" and ":", so "a/b.c/d" gives empty (the dot lies before the last
  // separator), while "photo.tar.gz" gives ".gz".
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\:");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

// One argument of a desktop entry's Exec key: always quoted, with the characters
// the quoting rules reserve escaped and "%" doubled (no field code).
std::string ExecArgument(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string DefaultProgramFor(const std::string& fileName) {
  std::string ext = Extension(fileName);
  // An extension shorter than two characters is only a bare "." (from "name."), which names no
  // file type.
  if (ext.size() < 2) return {};
  gboolean uncertain = FALSE;
  // The type is guessed from the name "file" plus the extension alone, with no content bytes, and
  // an uncertain guess counts as no answer.
  GText type(g_content_type_guess(("file" + ext).c_str(), nullptr, 0, &uncertain));
  if (!type || uncertain) return {};
  // FALSE asks for the default handler without requiring it to accept URIs.
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type.get(), FALSE));
  if (!app) return {};
  const char* executable = g_app_info_get_executable(app.get());
  if (!executable || !*executable) return {};
  // A relative executable name is resolved through PATH; if the search fails, the bare name is
  // returned as it stands.
  if (g_path_is_absolute(executable)) return executable;
  GText found(g_find_program_in_path(executable));
  return found ? std::string(found.get()) : std::string(executable);
}

bool WriteDesktopShortcut(const std::string& file, const DesktopShortcut& s) {
  if (file.empty()) return false;
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> key(g_key_file_new(), g_key_file_free);
  const char* group = "Desktop Entry";
  std::string name = s.description;
  // Without a description the launcher is named after the target's last component, e.g.
  // "/home/u/docs/" loses its trailing slashes and becomes "docs"; a lone "/" stays "/".
  if (name.empty()) {
    name = s.target;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  }
  std::string exec;
  // A target without a slash is taken as a command to look up in PATH, and an executable
  // non-directory file runs directly; anything else, folders included, is opened through xdg-open
  // with its default handler.
  bool program = s.target.find('/') == std::string::npos ||
                 (g_file_test(s.target.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
                  !g_file_test(s.target.c_str(), G_FILE_TEST_IS_DIR));
  exec = program ? ExecArgument(s.target) : "xdg-open " + ExecArgument(s.target);
  g_key_file_set_string(key.get(), group, "Type", "Application");
  g_key_file_set_string(key.get(), group, "Version", "1.0");
  g_key_file_set_string(key.get(), group, "Name", name.c_str());
  if (!s.description.empty()) g_key_file_set_string(key.get(), group, "Comment", s.description.c_str());
  g_key_file_set_string(key.get(), group, "Exec", exec.c_str());
  if (!s.workingFolder.empty()) g_key_file_set_string(key.get(), group, "Path", s.workingFolder.c_str());
  if (!s.iconFile.empty()) g_key_file_set_string(key.get(), group, "Icon", s.iconFile.c_str());
  g_key_file_set_boolean(key.get(), group, "Terminal", FALSE);
  gsize length = 0;
  GText data(g_key_file_to_data(key.get(), &length, nullptr));
  // Nothing is made executable unless the whole serialized key file was written.
  if (!data || !WriteFileBytes(file, std::string_view(data.get(), length), WriteMode::Replace)) {
    return false;
  }
  // A launcher is started by the desktop only when it may be executed.
  struct stat st {};
  // The owner always gains execute, group and others only where they may read: 0644 becomes 0755,
  // 0600 becomes 0700. A failing stat or chmod is ignored and the call still reports success.
  if (::stat(file.c_str(), &st) == 0) {
    mode_t mode = st.st_mode & 07777;
    mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    ::chmod(file.c_str(), mode);
  }
  return true;
}

bool SetDesktopWallpaper(const std::string& absolutePath) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GText uri(absolutePath.empty() ? g_strdup("")
                                 : g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr));
  if (!uri) return false;
  struct Setting {
    const char* schema;
    const char* key;
    bool uri;
  };
  static constexpr Setting kSettings[] = {
      {"org.gnome.desktop.background", "picture-uri", true},
      {"org.gnome.desktop.background", "picture-uri-dark", true},
      {"org.cinnamon.desktop.background", "picture-uri", true},
      {"org.mate.background", "picture-filename", false},
  };
  bool any = false;
  for (const Setting& s : kSettings) {
    // The lookup searches parent sources too, and each schema found is unreffed at the end of the
    // same pass.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, s.schema, TRUE);
    if (!schema) continue;
    bool has = g_settings_schema_has_key(schema, s.key);
    if (has) {
      GObjectPtr<GSettings> settings(g_settings_new_full(schema, nullptr, nullptr));
      const char* value = absolutePath.empty() ? "" : s.uri ? uri.get() : absolutePath.c_str();
      // The result is true as soon as one key was accepted; g_settings_sync then flushes the
      // pending writes before returning.
      if (value && g_settings_set_string(settings.get(), s.key, value)) any = true;
    }
    g_settings_schema_unref(schema);
  }
  if (any) g_settings_sync();
  return any;
}

}  // namespace quorvane::platform
