// Owning pointers for GLib objects, so that a reference is released where its
// owner goes:
//
//   GObjectPtr<GSettings> settings(g_settings_new_full(schema, nullptr, nullptr));
//   WidgetPtr menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
#pragma once
#include <glib-object.h>

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace quorvane::platform {

template <typename T>
struct GObjectUnref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// A widget held by its own reference (g_object_ref_sink) and not by a parent:
// destroyed (so it leaves the screen and its signals end) and released together.
struct WidgetRelease {
  void operator()(GtkWidget* widget) const;
};
using WidgetPtr = std::unique_ptr<GtkWidget, WidgetRelease>;

}  // namespace quorvane::platform
