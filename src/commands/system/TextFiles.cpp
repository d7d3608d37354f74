// Whole text files in the locale's character set or in UTF-8, and the packed files
// of the projector's payload written out to disk.

#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "bridge/Tokens.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/system/FileHelpers.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "commands/SessionControl.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;

// The file "quorvane.saveutf8" writes to, as the movie gave it; one per run.
std::string& Utf8TargetFile() {
  static std::string file;
  return file;
}

[[noreturn]] void CannotOpen(const std::string& path) {
  throw CommandError("Cannot open file " + path);
}

[[noreturn]] void CannotCreate(const std::string& path) {
  throw CommandError("Cannot create file " + path);
}

std::string ReadOrFail(const std::string& path) {
  auto bytes = platform::ReadFileBytes(PathArgument(path));
  if (!bytes) CannotOpen(path);
  return std::move(*bytes);
}

void SaveToFile(Context&, Args& a) {
  std::string path = a.value(1);
  std::string text = a.value(2);
  if (!platform::WriteFileBytes(PathArgument(path), platform::LocaleBytesFromText(text),
                                platform::WriteMode::Replace)) {
    CannotCreate(path);
  }
}

void AppendToFile(Context&, Args& a) {
  std::string path = a.value(1);
  std::string text = a.value(2);
  std::string native = PathArgument(path);
  if (!platform::IsReadableFile(native)) CannotOpen(path);
  // Appending in place: the file's earlier bytes are never at risk.
  if (!platform::WriteFileBytes(native, platform::LocaleBytesFromText(text),
                                platform::WriteMode::Append)) {
    CannotCreate(path);
  }
}

void LoadFromFile(Context& c, Args& a) {
  std::string path = a.value(1);
  std::string text = platform::TextFromLocaleBytes(ReadOrFail(path));
  c.movie.SetVariable(a.result(2), text);
}

void SaveUtf8FileName(Context&, Args& a) { Utf8TargetFile() = a.value(1); }

void SaveUtf8(Context&, Args& a) {
  // The argument text itself, unsplit and unevaluated, is the file's content.
  const std::string& path = Utf8TargetFile();
  if (!platform::WriteFileBytes(PathArgument(path), NormalizeUtf8(a.raw()),
                                platform::WriteMode::Replace)) {
    CannotCreate(path);
  }
}

void LoadUtf8(Context& c, Args& a) {
  std::string path = a.value(1);
  std::string text = NormalizeUtf8(ReadOrFail(path));
  c.movie.SetVariable(a.result(2), text);
}

enum class Destination { Temp, Absolute, CurrentFolder };

void Extract(Context& c, Args& a, Destination where) {
  std::string name = a.value(1);
  std::string file = a.value(2);
  // The option list and the player control stay inside the projector.
  if (const std::string n = bridge::AsciiLower(name); n == "inires" || n == "ocxres") return;
  std::string folder;  // the folder the name goes into; none for an absolute path
  switch (where) {
    case Destination::Temp: folder = platform::TempFolder(); break;
    case Destination::Absolute: break;
    case Destination::CurrentFolder:
      folder = platform::CurrentDirectory();
      if (folder.empty() || folder.back() != '/') folder += '/';
      break;
  }
  std::string destination = folder + PathArgument(file);
  // Looked up before anything is removed: a missing resource leaves the file alone.
  auto bytes = c.session.Resource(name);
  if (!bytes) throw CommandError("Resource " + name + " not found");
  // Written beside and renamed over an existing file (a link there is replaced, never
  // followed), so a failed write leaves the old file whole.
  std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!platform::WriteFileBytes(destination, data, platform::WriteMode::Replace)) {
    CannotCreate(folder + file);  // the name as the movie wrote it
  }
}

void ExtractTemp(Context& c, Args& a) { Extract(c, a, Destination::Temp); }
void ExtractAbsolute(Context& c, Args& a) { Extract(c, a, Destination::Absolute); }
void ExtractAppDir(Context& c, Args& a) { Extract(c, a, Destination::CurrentFolder); }

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.savetofile", SaveToFile},
    {"quorvane.appendtofile", AppendToFile},
    {"quorvane.loadfromfile", LoadFromFile},
    {"quorvane.saveutf8_filename", SaveUtf8FileName},
    {"quorvane.saveutf8", SaveUtf8},
    {"quorvane.loadutf8", LoadUtf8},
    {"quorvane.extract", ExtractTemp},
    {"quorvane.extract_abs", ExtractAbsolute},
    {"quorvane.extract_appdir", ExtractAppDir},
};

}  // namespace

std::span<const bridge::CommandDef> TextFileCommands() { return kCommands; }

}  // namespace quorvane::commands
