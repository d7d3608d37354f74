/*
 * Releases a widget held by its own reference: destroyed first, then that reference dropped.
 */
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

namespace quorvane::platform {

void WidgetRelease::operator()(GtkWidget* widget) const {
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

}  // namespace quorvane::platform
