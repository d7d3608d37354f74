#include "platform/headless/VirtualWindow.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/cairo/TextPages.h"

namespace quorvane::platform {

void VirtualWindow::Show() {
  if (shown_ || destroyed_) return;
  // The start placement is kept as state only: the virtual window stays where it
  // was put (the top-left corner unless moved), which runs without a display rely on.
  shown_ = true;
  // Without a display the window is active as soon as it is shown.
  if (events_) {
    events_->Shown();
    if (!destroyed_) events_->Activated();
  }
}

// Without a display there is no printer; QUORVANE_PRINT_PDF names a PDF file
// that takes the job instead.
void VirtualWindow::PrintText(const std::vector<std::string>& lines, bool) {
  const char* pdf = std::getenv("QUORVANE_PRINT_PDF");
  if (!pdf || !*pdf) throw std::runtime_error("There is no default printer currently selected");
  WriteTextPdf(lines, pdf);
}

}  // namespace quorvane::platform
