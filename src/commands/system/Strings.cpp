// Clipboard, string and Blowfish commands: editing keystrokes to the focused window,
// text to the clipboard, caseless replace and search, and the text cipher for texts
// and files.

#include <optional>
#include <string>
#include <vector>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/system/FileHelpers.h"
#include "commands/system/StringsCaseless.h"
#include "commands/system/StringsCipher.h"
#include "platform/FileSystem.h"
#include "platform/Services.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;
using platform::KeyStroke;

void SendKeys(Context& c, std::initializer_list<KeyStroke> strokes) {
  if (!c.platform.keystrokes) return;
  std::vector<KeyStroke> list(strokes);
  c.platform.keystrokes->Send(list);
}

// Ctrl held around one letter key.
void SendControl(Context& c, const char* letter) {
  SendKeys(c, {{"Control_L", true}, {letter, true}, {letter, false}, {"Control_L", false}});
}

void Paste(Context& c, Args&) { SendControl(c, "v"); }
void Cut(Context& c, Args&) { SendControl(c, "x"); }
void Copy(Context& c, Args&) { SendControl(c, "c"); }
void Clear(Context& c, Args&) { SendKeys(c, {{"Delete", true}, {"Delete", false}}); }

void CopyString(Context& c, Args& a) {
  std::string text = a.value(1);
  if (c.platform.clipboard) c.platform.clipboard->SetText(text);
}

void StringReplace(Context& c, Args& a) {
  std::string text = a.value(1);
  std::string find = a.value(2);
  std::string with = a.value(3);
  std::string variable = a.result(4);
  c.movie.SetVariable(variable, CaselessReplace(text, find, with));
}

void StringPosition(Context& c, Args& a) {
  std::string text = a.value(1);
  std::string find = a.value(2);
  std::string variable = a.result(3);
  c.movie.SetVariable(variable, std::to_string(CaselessPosition(text, find)));
}

std::span<uint8_t> Bytes(std::string& s) { return {reinterpret_cast<uint8_t*>(s.data()), s.size()}; }

void BlowfishEnc(Context& c, Args& a) {
  std::string key = a.value(1);
  std::string text = a.value(2);
  std::string variable = a.result(3);
  TextCipher cipher(key);
  cipher.Encrypt(Bytes(text));
  c.movie.SetVariable(variable, Base64Encode(Bytes(text)));
}

void BlowfishDec(Context& c, Args& a) {
  std::string key = a.value(1);
  std::string encoded = a.value(2);
  std::string variable = a.result(3);
  std::vector<uint8_t> bytes = Base64Decode(encoded);
  TextCipher cipher(key);
  cipher.Decrypt(bytes);
  c.movie.SetVariable(variable, std::string(bytes.begin(), bytes.end()));
}

// The whole content of a regular file (a pipe or device is refused rather than
// waited on); "Cannot open file PATH" when it cannot be read.
std::string ReadWholeFile(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadFileBytes(PathArgument(path));
  if (!bytes) throw CommandError("Cannot open file " + path);
  return std::move(*bytes);
}

// Replaces the file with one holding the bytes (platform::ReplaceFile: a failed write
// leaves the old file whole); a pipe or a folder there is refused.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
  if (!platform::WriteFileBytes(PathArgument(path), bytes, platform::WriteMode::Replace)) {
    throw CommandError("Cannot create file " + path);
  }
}

void BlowfishEncFile(Context& c, Args& a) {
  std::string key = a.value(1);
  std::string input = a.value(2);
  std::string output = a.value(3);
  std::string bytes = ReadWholeFile(input);
  TextCipher cipher(key);
  cipher.Encrypt(Bytes(bytes));
  WriteWholeFile(output, Base64Encode(Bytes(bytes)));
}

void BlowfishDecFile(Context& c, Args& a) {
  std::string key = a.value(1);
  std::string input = a.value(2);
  std::string output = a.value(3);
  std::vector<uint8_t> bytes = Base64Decode(ReadWholeFile(input));
  TextCipher cipher(key);
  cipher.Decrypt(bytes);
  WriteWholeFile(output, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.paste", Paste},
    {"quorvane.cut", Cut},
    {"quorvane.copy", Copy},
    {"quorvane.clear", Clear},
    {"quorvane.copystring", CopyString},
    {"quorvane.stringreplace", StringReplace},
    {"quorvane.stringposition", StringPosition},
    {"quorvane.blowfishenc", BlowfishEnc},
    {"quorvane.blowfishdec", BlowfishDec},
    {"quorvane.blowfishenc_file", BlowfishEncFile},
    {"quorvane.blowfishdec_file", BlowfishDecFile},
};

}  // namespace

std::span<const bridge::CommandDef> StringsCommands() { return kCommands; }

}  // namespace quorvane::commands
