#include "platform/Dialogs.h"

namespace quorvane::platform {

std::string_view DialogKindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message: return "message";
    case DialogKind::Information: return "information";
    case DialogKind::Warning: return "warning";
    case DialogKind::Error: return "error";
    case DialogKind::Confirmation: return "confirmation";
  }
  return "message";
}

}  // namespace quorvane::platform
