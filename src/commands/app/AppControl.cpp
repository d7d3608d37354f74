// Application and movie control: ending the run, screen-saver exits, loading
// movies and the base URL, error reporting, variables, command line and folders.

#include <filesystem>
#include <string>

#include "bridge/Bridge.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "bridge/CommandError.h"
#include "commands/SessionControl.h"
#include "commands/system/FileHelpers.h"
#include "platform/Paths.h"

namespace quorvane::commands {
namespace {

namespace fs = std::filesystem;
using bridge::Args;
using platform::Buttons;
using platform::DialogKind;

// Reads all of the movie's properties, changes only the base and writes them all back, so the
// other properties keep their values.
void SetBase(Context& c, const std::string& base) {
  bridge::MovieProperties p = c.movie.Properties();
  p.base = base;
  c.movie.SetProperties(p);
}

// With arguments, mode "ask" shows an OK/Cancel box captioned with the session title and showing
// the message; any answer but OK cancels the exit. Any other mode, or no arguments at all, closes
// at once.
void Exit(Context& c, Args& a) {
  if (!a.empty()) {
    std::string mode = a.value(1);
    std::string message = a.value(2);
    if (mode == "ask" &&
        c.platform.dialogs->MessageBox(DialogKind::Information, c.session.Title(), message,
                                       Buttons::OkCancel) != platform::Answer::Ok) {
      return;
    }
  }
  c.state.closeByKey = true;
  c.state.exitCommandIssued = true;
  c.session.RequestClose();
}

void ExitWithCode(Context& c, Args& a) { c.session.Terminate(a.strictInt(1)); }

void SetExitHandler(Context& c, Args& a) { c.state.exitHandlerLabel = a.value(1); }

void MouseMoveExits(Context& c, Args&) { c.state.mouseMoveExits = true; }

void KeyPressExits(Context& c, Args&) { c.state.keyPressExits = true; }

void LoadMovie(Context& c, Args& a) {
  // Each argument goes into a local first, so argument 1 is read before argument 2; as two
  // arguments of one call, their order of evaluation would be unspecified.
  int layer = a.strictInt(1);
  c.movie.LoadMovie(layer, a.value(2));
}

// Copies current folder + file to the temporary folder + file, making its folders.
void LoadSwf(Context& c, Args& a) {
  // The name is made relative before joining, so "/a/b.swf" is read from the current folder's
  // a/b.swf and written to the temporary folder's a/b.swf.
  const std::string file = PathArgument(a.value(1));
  const fs::path target = fs::path(platform::TempFolder()) / fs::path(file).relative_path();
  const fs::path source = fs::path(platform::CurrentDirectory()) / fs::path(file).relative_path();
  std::error_code ec;
  // The error from making the folders is not checked here; whether the command fails depends on
  // the copy's result.
  fs::create_directories(target.parent_path(), ec);
  // Whatever file has the name goes, a link itself rather than its target; the copy
  // then lands under the name by a rename, so a link put into the shared temporary
  // folder can never redirect it onto someone's file.
  const fs::file_status existing = fs::symlink_status(target, ec);
  // Because symlink_status does not follow links, a directory under the target name is kept rather
  // than removed.
  if (fs::exists(existing) && !fs::is_directory(existing)) fs::remove(target, ec);
  if (!platform::CopyOneFile(source.string(), target.string())) {
    throw bridge::CommandError("Cannot copy " + source.string() + " to " + target.string());
  }
}

// The base becomes the URL of the current folder; SetSwfDirAdv takes its folder from argument 1
// instead.
void SetSwfDir(Context& c, Args&) { SetBase(c, platform::FolderUrl(platform::CurrentDirectory())); }

void SetSwfDirAdv(Context& c, Args& a) { SetBase(c, platform::FolderUrl(a.value(1))); }

// The text becomes the base as given, with no conversion to a folder URL.
void BaseUrl(Context& c, Args& a) { SetBase(c, a.value(1)); }

// Shows the movie's player version as a plain number, in a box captioned with the session title.
void Version(Context& c, Args&) {
  c.platform.dialogs->MessageBox(DialogKind::Message, c.session.Title(),
                                 std::to_string(c.movie.FlashVersion()), Buttons::Ok);
}

// Sets the bridge's own flag, which the database query command also checks before it shows its
// failure box.
void TrapErrors(Context& c, Args&) { c.bridge.trapErrors = true; }

void ShowErrors(Context& c, Args&) { c.bridge.trapErrors = false; }

void Other(Context&, Args& a) {
  a.value(1);
  a.value(2);
  a.value(3);
  a.result(2);
}

// The name goes into a local first, so argument 1 is read before argument 2.
void SetVar(Context& c, Args& a) {
  std::string name = a.value(1);
  c.movie.SetVariable(name, a.value(2));
}

// Example: with the command line "/app/run" and "-x", index 0 gives "/app/run", index 1 gives
// "-x", and a negative index or index 2 gives the empty text.
void CmdParameters(Context& c, Args& a) {
  int index = a.lenientInt(1);
  std::string variable = a.result(2);
  const auto& line = c.session.CommandLine();
  c.movie.SetVariable(variable, index >= 0 && static_cast<size_t>(index) < line.size()
                                    ? line[static_cast<size_t>(index)]
                                    : std::string());
}

void ExecutablePath(Context& c, Args& a) {
  std::string folder = fs::path(platform::ExecutablePath()).parent_path().string();
  // The stored folder always ends in "/": for "/opt/app/run" it is "/opt/app/", and an empty
  // parent becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  c.movie.SetVariable(a.result(1), folder);
}

// The current directory is stored as returned, with nothing appended, unlike ExecutablePath.
void AppDir(Context& c, Args& a) { c.movie.SetVariable(a.result(1), platform::CurrentDirectory()); }

void TempDir(Context& c, Args& a) { c.movie.SetVariable(a.result(1), platform::TempFolder()); }

// loadswf and prepfile map to the same handler, so both copy the file into the temporary folder.
constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.exit", Exit},
    {"quorvane.exitwithcode", ExitWithCode},
    {"quorvane.setexithandler", SetExitHandler},
    {"quorvane.mousemoveexits", MouseMoveExits},
    {"quorvane.keypressexits", KeyPressExits},
    {"quorvane.loadmovie", LoadMovie},
    {"quorvane.loadswf", LoadSwf},
    {"quorvane.prepfile", LoadSwf},
    {"quorvane.setswfdir", SetSwfDir},
    {"quorvane.setswfdir_adv", SetSwfDirAdv},
    {"quorvane.baseurl", BaseUrl},
    {"quorvane.version", Version},
    {"quorvane.traperrors", TrapErrors},
    {"quorvane.showerrors", ShowErrors},
    {"quorvane.other", Other},
    {"quorvane.setvar", SetVar},
    {"quorvane.cmdparameters", CmdParameters},
    {"quorvane.executablepath", ExecutablePath},
    {"quorvane.appdir", AppDir},
    {"quorvane.tempdir", TempDir},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const bridge::CommandDef> AppControlCommands() { return kCommands; }

}  // namespace quorvane::commands
