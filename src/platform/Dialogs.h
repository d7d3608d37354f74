#pragma once
#include <string>
#include <string_view>

namespace quorvane::platform {

enum class DialogKind { Message, Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// The word for a dialog kind in the event log: message, information, warning,
// error, confirmation.
std::string_view DialogKindName(DialogKind kind);

// Message boxes and, later, the file and folder dialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box of the given kind; returns the button chosen (closing it cancels).
  virtual Answer MessageBox(DialogKind kind, std::string_view caption, std::string_view text,
                            Buttons buttons) = 0;
  // The command error box: caption "Error", buttons Abort and Ignore; true for Abort.
  virtual bool ErrorAbortIgnore(std::string_view text) = 0;
};

}  // namespace quorvane::platform
