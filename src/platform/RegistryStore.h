#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

// The five root keys; the numbers are the root numbers the movie uses.
enum class RegistryRoot {
  ClassesRoot = 1,
  CurrentUser = 2,
  LocalMachine = 3,
  Users = 4,
  CurrentConfig = 5,
};

// "HKEY_CLASSES_ROOT" ... "HKEY_CURRENT_CONFIG"; nullopt for any other text.
std::optional<RegistryRoot> RegistryRootFromName(std::string_view name);

// Value types, numbered as the registry numbers them.
enum class RegistryType : uint32_t {
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ, returned unexpanded
  Binary = 3,        // REG_BINARY
  DWord = 4,         // REG_DWORD, 32 bits little-endian
};

struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::string data;  // the stored bytes; strings carry their terminating zero

  static RegistryValue String(std::string_view text, RegistryType type = RegistryType::String);
  static RegistryValue DWord(uint32_t number);
  static RegistryValue Binary(std::string_view bytes);

  bool IsString() const { return type == RegistryType::String || type == RegistryType::ExpandString; }
  // The text of a string value: the bytes up to the first zero.
  std::string Text() const;
  // The 32 bits of a DWORD value read as a signed number (missing bytes count as zero).
  int32_t Number() const;
};

enum class RegistryStatus {
  Ok,
  NoKey,    // the key (or a level above it) does not exist, or the path is not valid
  NoValue,  // the key exists, the value does not
  Failed,   // the store could not be read or written
};

// The per-user registry: a SQLite file at $XDG_DATA_HOME/quorvane/registry.sqlite3,
// or the file QUORVANE_REGISTRY names. Key and value names compare without regard to
// letter case and keep the case they were created with. A key path is key names
// separated by "\", from the root down; one leading "\" is ignored, and so is one
// trailing "\"; any other empty name makes the path invalid. The empty path is the
// root itself, and a value with the empty name is the key's default value.
//
// Reads never create the file. Every write is one transaction; concurrent writers in
// other processes wait for each other (WAL, busy timeout), and a process killed in the
// middle of a write leaves every completed write in place.
class RegistryStore {
 public:
  explicit RegistryStore(std::string path);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // QUORVANE_REGISTRY when set, else $XDG_DATA_HOME (or ~/.local/share) + /quorvane/registry.sqlite3.
  static std::string DefaultPath();
  const std::string& path() const;

  bool KeyExists(RegistryRoot root, std::string_view path);
  // Creates the key and every missing level above it; with a default value, sets the
  // key's default value in the same transaction.
  RegistryStatus CreateKey(RegistryRoot root, std::string_view path,
                           const std::optional<RegistryValue>& defaultValue = std::nullopt);
  // Sets a value of an existing key (the key is not created: NoKey).
  RegistryStatus SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                          const RegistryValue& value);
  RegistryStatus GetValue(RegistryRoot root, std::string_view path, std::string_view name,
                          RegistryValue& value);
  RegistryStatus DeleteValue(RegistryRoot root, std::string_view path, std::string_view name);
  // Subkey names in the order of their folded names; value names in the order the
  // values were first written (the default value's empty name included).
  RegistryStatus SubkeyNames(RegistryRoot root, std::string_view path, std::vector<std::string>& names);
  RegistryStatus ValueNames(RegistryRoot root, std::string_view path, std::vector<std::string>& names);

  // A reader by root name ("HKEY_LOCAL_MACHINE"), key path and value name: the text
  // of a string value, else empty. Keeps a reference to this store.
  std::function<std::string(const std::string&, const std::string&, const std::string&)> Reader();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::platform
