/*
 * Prints a list of text lines through GtkPrintOperation, with TextPages doing the layout. The run
 * lambda builds a fresh operation for one action: begin-print paginates to set the page count, and
 * draw-page draws each page through the same TextPages. PrintLines tries the dialog first when
 * asked, then a PDF export if QUORVANE_PRINT_PDF is set, else the default printer once a CUPS
 * server or socket is found.
 */
#include "platform/linux/GtkPrinting.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/cairo/TextPages.h"
#include "platform/linux/GObjectPtr.h"

namespace quorvane::platform {

namespace {

constexpr const char* kNoPrinter = "There is no default printer currently selected";

}  // namespace

void PrintLines(const std::vector<std::string>& lines, bool showDialog, const std::string& jobName,
                GtkWindow* parent) {
  TextPages pages(lines);
  // &pages is passed to both handlers; it stays valid because every run call finishes before
  // PrintLines returns.
  auto run = [&](GtkPrintOperationAction action, const char* exportFile) {
    GObjectPtr<GtkPrintOperation> op(gtk_print_operation_new());
    gtk_print_operation_set_job_name(op.get(), jobName.c_str());
    if (exportFile) gtk_print_operation_set_export_filename(op.get(), exportFile);
    // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
    g_signal_connect(op.get(), "begin-print", G_CALLBACK(+[](GtkPrintOperation* o, GtkPrintContext* ctx, gpointer p) {
                       PangoLayout* layout = gtk_print_context_create_pango_layout(ctx);
                       // TextPages works out from the context's printable height how many pages
                       // the lines need.
                       int n = static_cast<TextPages*>(p)->Paginate(layout, gtk_print_context_get_height(ctx));
                       g_object_unref(layout);
                       gtk_print_operation_set_n_pages(o, n);
                     }), &pages);
    g_signal_connect(op.get(), "draw-page", G_CALLBACK(+[](GtkPrintOperation*, GtkPrintContext* ctx, gint page, gpointer p) {
                       PangoLayout* layout = gtk_print_context_create_pango_layout(ctx);
                       static_cast<TextPages*>(p)->DrawPage(gtk_print_context_get_cairo_context(ctx), layout, page);
                       g_object_unref(layout);
                     }), &pages);
    GError* error = nullptr;
    GtkPrintOperationResult result = gtk_print_operation_run(op.get(), action, parent, &error);
    std::string message = error ? error->message : "";
    if (error) g_error_free(error);
    // Only an error result throws, with GTK's message or a fallback; apply, cancel and the rest
    // are returned.
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) throw std::runtime_error(message.empty() ? "Printing failed" : message);
    return result;
  };
  const char* pdf = std::getenv("QUORVANE_PRINT_PDF");
  // An empty variable counts as unset.
  if (pdf && !*pdf) pdf = nullptr;
  // Any answer but Apply, including Cancel, falls through to the export or direct print below.
  if (showDialog && run(GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr) == GTK_PRINT_OPERATION_RESULT_APPLY) {
    return;
  }
  if (pdf) {
    run(GTK_PRINT_OPERATION_ACTION_EXPORT, pdf);
    return;
  }
  // Without a print server GTK would wait for one for ever.
  const char* server = std::getenv("CUPS_SERVER");
  // A server named in CUPS_SERVER or either usual socket path is enough to go on.
  if (!(server && *server) && access("/run/cups/cups.sock", F_OK) != 0 &&
      access("/var/run/cups/cups.sock", F_OK) != 0) {
    throw std::runtime_error(kNoPrinter);
  }
  run(GTK_PRINT_OPERATION_ACTION_PRINT, nullptr);
}

}  // namespace quorvane::platform
