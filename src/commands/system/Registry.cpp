// Registry and environment: the projector's own key, general reads and writes under
// the five roots, key creation and inspection, and the process environment.

#include <optional>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "platform/ProcessEnvironment.h"
#include "platform/RegistryStore.h"
#include "platform/Services.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using platform::RegistryRoot;
using platform::RegistryStatus;
using platform::RegistryStore;
using platform::RegistryValue;

// Every registry command reaches the store through here, so a context with no registry service
// makes each of them fail with "The registry is not available" before any key is touched.
RegistryStore& Store(Context& c) {
  if (!c.platform.registry) throw CommandError("The registry is not available");
  return *c.platform.registry;
}

// The root a movie names by "1" to "5", compared exactly.
std::optional<RegistryRoot> RootFromText(const std::string& text) {
  // Only a single digit from "1" to "5" counts; "05", " 1" and "" give no root. The digit's value
  // is cast straight to RegistryRoot, so "2" becomes value 2.
  if (text.size() != 1 || text[0] < '1' || text[0] > '5') return std::nullopt;
  return static_cast<RegistryRoot>(text[0] - '0');
}

// "\Software\" + the main window's current caption, under HKEY_CURRENT_USER.
std::string ProjectorKey(Context& c) { return "\\Software\\" + c.platform.window->Caption(); }

// Inner double quotes are not escaped.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Used when the key itself cannot be opened or listed. For the path \Software\X the message reads:
// Unable to open key "\Software\X" for read.
CommandError ReadError(const std::string& path) {
  return CommandError("Unable to open key " + Quoted(path) + " for read");
}

CommandError WriteError(const std::string& path) {
  return CommandError("Unable to open key " + Quoted(path) + " for write");
}

CommandError ValueError(const std::string& path, const std::string& name) {
  return CommandError("Unable to open key " + Quoted(path) + " and access value " + Quoted(name));
}

// The key path is built from the window caption, so values written under one caption are not found
// by loadfromreg after the caption changes.
void SaveToReg(Context& c, Args& a) {
  std::string name = a.value(1);
  std::string text = a.value(2);
  RegistryStore& store = Store(c);
  const std::string key = ProjectorKey(c);
  // Creating the key is allowed to fail quietly; the write below then reports.
  if (!store.KeyExists(RegistryRoot::CurrentUser, key)) {
    // The status is ignored, and the key is given an empty string value.
    store.CreateKey(RegistryRoot::CurrentUser, key, RegistryValue::String(""));
  }
  // Any status other than Ok becomes the write error naming the key path, including when the key
  // is still missing after a failed create.
  if (store.SetValue(RegistryRoot::CurrentUser, key, name, RegistryValue::String(text)) != RegistryStatus::Ok) {
    throw WriteError(key);
  }
}

// Apart from an absent registry, this read never throws. A missing key, a missing value or a
// non-string value all leave the variable set to "".
void LoadFromReg(Context& c, Args& a) {
  std::string name = a.value(1);
  std::string variable = a.result(2);
  RegistryValue value;
  std::string text;
  if (Store(c).GetValue(RegistryRoot::CurrentUser, ProjectorKey(c), name, value) == RegistryStatus::Ok &&
      value.IsString()) {
    text = value.Text();
  }
  c.movie.SetVariable(variable, text);
}

// The four arguments of the general reads and writes.
struct ValueAddress {
  // Empty when the root text is not "1" to "5". The reads then set "" and the writes do nothing.
  std::optional<RegistryRoot> root;
  std::string path;
  std::string name;
};

ValueAddress ReadAddress(Args& a) {
  ValueAddress v;
  v.root = RootFromText(a.value(1));
  v.path = a.value(2);
  v.name = a.value(3);
  return v;
}

// Reads the value for the general reads; throws the read errors.
RegistryValue ReadValue(Context& c, const ValueAddress& v, bool wantString) {
  RegistryValue value;
  // NoValue reports both the path and the value name, while NoKey and Failed report only the path.
  switch (Store(c).GetValue(*v.root, v.path, v.name, value)) {
    case RegistryStatus::Ok: break;
    case RegistryStatus::NoValue: throw ValueError(v.path, v.name);
    case RegistryStatus::NoKey:
    case RegistryStatus::Failed: throw ReadError(v.path);
  }
  // Number and bool reads accept only DWord values. A string holding digits, such as "5", still
  // raises the value error.
  bool typeOk = wantString ? value.IsString() : value.type == platform::RegistryType::DWord;
  if (!typeOk) throw ValueError(v.path, v.name);
  return value;
}

void LoadFromRegStr(Context& c, Args& a) {
  ValueAddress v = ReadAddress(a);
  std::string variable = a.result(4);
  // An unknown root is not an error here; the variable is cleared instead.
  if (!v.root) {
    c.movie.SetVariable(variable, "");
    return;
  }
  c.movie.SetVariable(variable, ReadValue(c, v, true).Text());
}

void LoadFromRegInt(Context& c, Args& a) {
  ValueAddress v = ReadAddress(a);
  std::string variable = a.result(4);
  if (!v.root) {
    c.movie.SetVariable(variable, "");
    return;
  }
  c.movie.SetVariable(variable, std::to_string(ReadValue(c, v, false).Number()));
}

void LoadFromRegBool(Context& c, Args& a) {
  ValueAddress v = ReadAddress(a);
  std::string variable = a.result(4);
  if (!v.root) {
    c.movie.SetVariable(variable, "");
    return;
  }
  // Any non-zero DWord, such as 7, gives "True", and only 0 gives "False". These are capitalised,
  // unlike the "true" and "false" of the key inspection commands.
  c.movie.SetVariable(variable, ReadValue(c, v, false).Number() != 0 ? "True" : "False");
}

void WriteValue(Context& c, const ValueAddress& v, const RegistryValue& value) {
  // An unknown root makes the write silently do nothing, whereas a failed SetValue throws the
  // write error.
  if (!v.root) return;
  if (Store(c).SetValue(*v.root, v.path, v.name, value) != RegistryStatus::Ok) throw WriteError(v.path);
}

void SaveToRegStr(Context& c, Args& a) {
  ValueAddress v = ReadAddress(a);
  std::string text = a.value(4);
  WriteValue(c, v, RegistryValue::String(text));
}

void SaveToRegInt(Context& c, Args& a) {
  ValueAddress v = ReadAddress(a);
  int number = a.lenientInt(4);
  // Converting int to uint32_t keeps the bit pattern, so -1 is stored as 4294967295.
  WriteValue(c, v, RegistryValue::DWord(static_cast<uint32_t>(number)));
}

void RegCreateKey(Context& c, Args& a) {
  std::optional<RegistryRoot> root = RootFromText(a.value(1));
  std::string path = a.value(2);
  std::string text = a.result(3);
  // An unknown root means no key is created and nothing is reported.
  if (!root) return;
  Store(c).CreateKey(*root, path, RegistryValue::String(text));  // failures are silent
}

// The root and path of the inspection commands: an unknown root text means
// HKEY_CURRENT_USER.
struct KeyAddress {
  RegistryRoot root;
  std::string path;
  std::string variable;
};

KeyAddress ReadKeyAddress(Args& a) {
  std::optional<RegistryRoot> root = RootFromText(a.value(1));
  std::string path = a.value(2);
  std::string variable = a.result(3);
  // An unknown root is not rejected here. "9" or "" inspects HKEY_CURRENT_USER, unlike the reads
  // and writes, which skip it.
  return {root.value_or(RegistryRoot::CurrentUser), path, variable};
}

// Empty names are dropped and the rest are separated by ';'. For example, "a", "", "b" gives
// "a;b", and an empty list gives "". A ';' inside a name is not escaped.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!text.empty()) text += ';';
    text += name;
  }
  return text;
}

void RegKeyExists(Context& c, Args& a) {
  KeyAddress k = ReadKeyAddress(a);
  // A missing key gives "false" rather than an error.
  c.movie.SetVariable(k.variable, Store(c).KeyExists(k.root, k.path) ? "true" : "false");
}

std::vector<std::string> SubkeysOf(Context& c, const KeyAddress& k) {
  std::vector<std::string> names;
  // Any listing failure, including a missing key, throws the read error. So reghassubkeys fails on
  // a missing key instead of answering "false".
  if (Store(c).SubkeyNames(k.root, k.path, names) != RegistryStatus::Ok) throw ReadError(k.path);
  return names;
}

void RegHasSubkeys(Context& c, Args& a) {
  KeyAddress k = ReadKeyAddress(a);
  c.movie.SetVariable(k.variable, SubkeysOf(c, k).empty() ? "false" : "true");
}

void RegGetKeyNames(Context& c, Args& a) {
  KeyAddress k = ReadKeyAddress(a);
  c.movie.SetVariable(k.variable, Joined(SubkeysOf(c, k)));
}

void RegGetValueNames(Context& c, Args& a) {
  KeyAddress k = ReadKeyAddress(a);
  std::vector<std::string> names;
  if (Store(c).ValueNames(k.root, k.path, names) != RegistryStatus::Ok) throw ReadError(k.path);
  c.movie.SetVariable(k.variable, Joined(names));
}

void GetEnvVar(Context& c, Args& a) {
  std::string name = a.value(1);
  std::string variable = a.result(2);
  // An unset variable and one set to "" both give "".
  c.movie.SetVariable(variable, platform::EnvironmentValue(name).value_or(""));
}

void SetEnvVar(Context& c, Args& a) {
  std::string name = a.value(1);
  std::string value = a.value(2);
  platform::SetEnvironmentValue(name, value);  // the outcome is not examined
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.savetoreg", SaveToReg},
    {"quorvane.loadfromreg", LoadFromReg},
    {"quorvane.savetoreg_str", SaveToRegStr},
    {"quorvane.savetoreg_int", SaveToRegInt},
    {"quorvane.loadfromreg_str", LoadFromRegStr},
    {"quorvane.loadfromreg_int", LoadFromRegInt},
    {"quorvane.loadfromreg_bool", LoadFromRegBool},
    {"quorvane.regcreatekey", RegCreateKey},
    {"quorvane.regkeyexists", RegKeyExists},
    {"quorvane.reghassubkeys", RegHasSubkeys},
    {"quorvane.reggetkeynames", RegGetKeyNames},
    {"quorvane.reggetvaluenames", RegGetValueNames},
    {"quorvane.getenvvar", GetEnvVar},
    {"quorvane.setenvvar", SetEnvVar},
};

}  // namespace

// Returns a view of the static table, which stays valid for the whole run.
std::span<const bridge::CommandDef> RegistryCommands() { return kCommands; }

}  // namespace quorvane::commands
