// Printing the main window's text through GtkPrintOperation: the print dialog
// first when asked (whatever the user answers, the text is printed), else the
// default printer. QUORVANE_PRINT_PDF names a PDF file that takes the job in
// place of the printer.
//
//   PrintLines({"first line", "second line"}, false, "My Movie", GTK_WINDOW(window));
#pragma once
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace quorvane::platform {

// One job named jobName; parent (may be null) owns the dialog. Throws
// std::runtime_error when the job fails or there is no printer to take it.
void PrintLines(const std::vector<std::string>& lines, bool showDialog, const std::string& jobName,
                GtkWindow* parent);

}  // namespace quorvane::platform
