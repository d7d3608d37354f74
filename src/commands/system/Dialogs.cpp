// The dialog commands: message boxes with a choice of icon, the file-open dialog
// and its settings, and the folder dialogs. The settings live on the dialogs
// themselves (platform::Dialogs), so every opening shows the ones set last.

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "platform/Services.h"
#include "platform/System.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using platform::Buttons;
using platform::DialogKind;

platform::Dialogs& Dialogs(Context& c) { return *c.platform.dialogs; }

void Prompt(Context& c, Args& a) {
  Dialogs(c).MessageBox(DialogKind::Message, c.session.Title(), a.value(1), Buttons::Ok);
}

// The five kinds, compared exactly; the caption is the dialog type's own word,
// except for "empty", which has the application title and no icon.
void PromptAdv(Context& c, Args& a) {
  struct Kind {
    const char* word;
    DialogKind kind;
    const char* caption;
  };
  static constexpr Kind kKinds[] = {
      {"alert", DialogKind::Warning, "Warning"},
      {"error", DialogKind::Error, "Error"},
      {"info", DialogKind::Information, "Information"},
      {"confirm", DialogKind::Confirmation, "Confirm"},
      {"empty", DialogKind::Message, nullptr},
  };
  const std::string text = a.value(1);
  const std::string word = a.value(2);
  for (const Kind& k : kKinds) {
    if (word != k.word) continue;
    const std::string caption = k.caption ? k.caption : c.session.Title();
    const bool ok = Dialogs(c).MessageBox(k.kind, caption, text, Buttons::OkCancel) == platform::Answer::Ok;
    c.movie.SetVariable(a.result(3), ok ? "true" : "false");
    return;
  }
}

void BrowseFileTitle(Context& c, Args& a) { Dialogs(c).openDialog.title = a.value(1); }
void BrowseFileDir(Context& c, Args& a) { Dialogs(c).openDialog.initialFolder = a.value(1); }
void BrowseFileFilterList(Context& c, Args& a) { Dialogs(c).openDialog.filter = a.value(1); }
void BrowseFileDefExt(Context& c, Args& a) { Dialogs(c).openDialog.defaultExtension = a.value(1); }
void BrowseFileButtonText(Context& c, Args& a) { Dialogs(c).openDialog.openCaption = a.value(1); }
void BrowseFileFilterText(Context& c, Args& a) { Dialogs(c).openDialog.filterCaption = a.value(1); }

// Runs a dialog and makes the folder that was current before it current again
// (a dialog may change it); failing that is the run time's input/output error.
template <typename F>
std::optional<std::string> KeepingCurrentFolder(F dialog) {
  const std::string here = platform::CurrentDirectory();
  std::optional<std::string> chosen = dialog();
  if (platform::CurrentDirectory() != here && !platform::ChangeDirectory(here)) {
    throw bridge::CommandError("I/O error " + std::to_string(errno) + ": " + std::strerror(errno));
  }
  return chosen;
}

void BrowseFile(Context& c, Args& a) {
  const std::string result = a.result(1);
  std::optional<std::string> chosen = KeepingCurrentFolder([&] { return Dialogs(c).OpenFile(); });
  c.movie.SetVariable(result, chosen.value_or(""));
}

// The folder dialog with `selected` selected at first (none when empty); the
// folder chosen stays selected for the next one.
void ShowFolderDialog(Context& c, const std::string& selected, const std::string& result) {
  platform::Dialogs& d = Dialogs(c);
  d.folder = selected;
  std::optional<std::string> chosen = KeepingCurrentFolder([&] { return d.ChooseFolder(); });
  if (chosen) d.folder = *chosen;
  c.movie.SetVariable(result, chosen.value_or(""));
}

void BrowseFolder(Context& c, Args& a) { ShowFolderDialog(c, "", a.result(1)); }

void BrowseFolderDir(Context& c, Args& a) {
  const std::string folder = a.value(1);
  ShowFolderDialog(c, folder, a.result(2));
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.prompt", Prompt},
    {"quorvane.prompt_adv", PromptAdv},
    {"quorvane.browsefiletitle", BrowseFileTitle},
    {"quorvane.browsefiledir", BrowseFileDir},
    {"quorvane.browsefile_filterlist", BrowseFileFilterList},
    {"quorvane.browsefile_defext", BrowseFileDefExt},
    {"quorvane.browsefile_buttontext", BrowseFileButtonText},
    {"quorvane.browsefile_filtertext", BrowseFileFilterText},
    {"quorvane.browsefile", BrowseFile},
    {"quorvane.browsefolder", BrowseFolder},
    {"quorvane.browsefolderdir", BrowseFolderDir},
};

}  // namespace

std::span<const bridge::CommandDef> DialogCommands() { return kCommands; }

}  // namespace quorvane::commands
