// The desktop's standard dialogs: message boxes, the error box of the command
// bridge, the file-open dialog and the folder dialog.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

enum class DialogKind { Message, Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// The word for a dialog kind in the event log: message, information, warning,
// error, confirmation.
std::string_view DialogKindName(DialogKind kind);

// What the file-open dialog shows. The settings stay until they are changed:
// every opening shows the ones set last.
struct FileDialogSettings {
  std::string title;             // empty: the toolkit's own title
  std::string initialFolder;     // empty: the current folder
  std::string filter;            // "description|pattern|description|pattern...", masks ";"-separated
  std::string defaultExtension;  // without the dot; added to a chosen name that has none
  std::string openCaption;       // the Open button's caption; empty: the toolkit's own
  std::string filterCaption;     // the label in front of the file-type list; empty: none
};

// A file type a dialog offers: its description and its masks ("*.txt").
struct FileFilter {
  std::string description;
  std::vector<std::string> masks;
};

// A file dialog a movie opens (FileReference): one file or several to open,
// or where one is saved (defaultName offered).
struct FileChoice {
  bool save = false;
  bool many = false;
  std::string defaultName;
  std::vector<FileFilter> filters;
};

// Message boxes, the file-open dialog and the folder dialog. Like the components
// they stand for, the dialogs hold their settings (openDialog, folder) between uses.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box of the given kind; returns the button chosen (closing it cancels).
  virtual Answer MessageBox(DialogKind kind, std::string_view caption, std::string_view text,
                            Buttons buttons) = 0;
  // The command error box: caption "Error", buttons Abort and Ignore; true for Abort.
  virtual bool ErrorAbortIgnore(std::string_view text) = 0;
  // The file-open dialog with openDialog's settings; the chosen file's full path,
  // or nullopt when it is cancelled.
  virtual std::optional<std::string> OpenFile() = 0;
  // The folder dialog with `folder` selected at first (none when it is empty); the
  // chosen folder, or nullopt when it is cancelled.
  virtual std::optional<std::string> ChooseFolder() = 0;
  // A movie's file dialog; the chosen files' full paths, none when it is cancelled.
  virtual std::vector<std::string> ChooseFiles(const FileChoice& choice) = 0;

  FileDialogSettings openDialog;
  std::string folder;
};

// The filter list as pairs of a description and its masks: "Text|*.txt;*.log"
// gives {"Text", {"*.txt", "*.log"}}. A description without a pattern is dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view filter);

// A chosen name without an extension gets the default extension, unless the name
// exists as it is and the name with the extension does not.
std::string WithDefaultExtension(const std::string& path, std::string_view extension);

// The settings as one line for the event log: "title=T; folder=F; filter=P;
// ext=E; button=B; label=L".
std::string DescribeFileDialog(const FileDialogSettings& settings);
// A movie's file dialog as one line for the event log: "open|many|save;
// name=N; filter=description|masks|description|masks".
std::string DescribeFileChoice(const FileChoice& choice);

}  // namespace quorvane::platform
