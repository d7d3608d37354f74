/*
 * Shows the movie inside another program's X window by reparenting a decorated-less GTK popup
 * window into it. Open checks the host, adds structure events to a foreign GdkWindow for the host
 * and filters them, builds the window with a drawing area and reparents it to 0,0 at the host's
 * size. The filter follows the host's resizes and, like the window's own destroy-event, calls
 * Gone, which runs onGone once. OnDraw paints the background colour, then the MovieView if one is
 * set. OpenGtkPreviewWindow hands out the object only when Open succeeded.
 */
#include "platform/linux/GtkPreviewWindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef None

namespace quorvane::platform {

namespace {

class GtkPreview : public PreviewWindow {
 public:
  GtkPreview(unsigned long host, std::function<void()> onGone) : host_(host), onGone_(std::move(onGone)) {}

  ~GtkPreview() override {
    // The filter is removed before the foreign window's reference is dropped.
    if (filterOn_) gdk_window_remove_filter(foreign_, HostFilter, this);
    if (foreign_) g_object_unref(foreign_);
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      // Destroyed here only if it has not already gone with the host; the reference from
      // g_object_ref_sink is released either way.
      if (!gone_) gtk_widget_destroy(window_);
      g_object_unref(window_);
    }
  }

  bool Open(std::string* error) {
    GdkDisplay* display = gdk_display_get_default();
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(x, host_, &attributes);
    // Both the trapped X error and the returned status are checked, so a nonexistent host id gives
    // the message rather than an X error.
    if (gdk_x11_display_error_trap_pop(display) || !ok) {
      *error = "The window " + std::to_string(host_) + " does not exist";
      return false;
    }
    foreign_ = gdk_x11_window_foreign_new_for_display(display, host_);
    if (foreign_) {
      // Adds StructureNotify to the host's existing mask, so its DestroyNotify and ConfigureNotify
      // events reach HostFilter.
      gdk_window_set_events(foreign_, static_cast<GdkEventMask>(gdk_window_get_events(foreign_) | GDK_STRUCTURE_MASK));
      gdk_window_add_filter(foreign_, HostFilter, this);
      filterOn_ = true;
    }
    width_ = attributes.width;
    height_ = attributes.height;

    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    // An extra reference keeps window_ valid until the destructor, even after the widget is
    // destroyed.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), "Form3");
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), width_, height_);
    area_ = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window_), area_);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(window_, "destroy-event", G_CALLBACK(OnDestroyEvent), this);
    // Realized before showing, so the X window exists to be reparented.
    gtk_widget_realize(window_);
    GdkWindow* own = gtk_widget_get_window(window_);
    gdk_x11_display_error_trap_push(display);
    XReparentWindow(x, GDK_WINDOW_XID(own), host_, 0, 0);
    XMoveResizeWindow(x, GDK_WINDOW_XID(own), 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    // Syncing makes errors from the reparent and resize arrive before the trap is popped.
    XSync(x, False);
    if (gdk_x11_display_error_trap_pop(display)) {
      *error = "The window " + std::to_string(host_) + " does not exist";
      return false;
    }
    gtk_widget_show_all(window_);
    // Placed at the host's origin at the host's size once shown.
    gdk_window_move_resize(own, 0, 0, width_, height_);
    return true;
  }

  void SetMovieBackground(uint32_t rgb) override {
    // The top byte is dropped: 0xff336699 becomes 0x336699.
    background_ = rgb & 0xffffff;
    Invalidate();
  }
  void SetMovieView(std::shared_ptr<MovieView> view) override {
    view_ = std::move(view);
    Invalidate();
  }
  void Invalidate() override {
    // Nothing is queued once the host has gone.
    if (area_ && !gone_) gtk_widget_queue_draw(area_);
  }
  WindowSize Size() const override { return {width_, height_}; }

 private:
  void Gone() {
    if (gone_) return;
    gone_ = true;
    if (onGone_) onGone_();
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkPreview*>(data);
    const uint32_t c = self->background_;
    // 0x336699 gives red 0x33/255 = 0.2, green 0.4, blue 0.6.
    cairo_set_source_rgb(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
    cairo_paint(cr);
    if (self->view_) {
      self->view_->Paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    }
    // TRUE stops other draw handlers from running after this paint.
    return TRUE;
  }

  // Our window is a child of the host: it goes when the host goes.
  static gboolean OnDestroyEvent(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkPreview*>(data)->Gone();
    return TRUE;
  }

  // The host's own structure events: its size (we follow it) and its end.
  static GdkFilterReturn HostFilter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkPreview*>(data);
    auto* e = static_cast<XEvent*>(xevent);
    // Only events for the host itself count; everything goes on to GDK unchanged through
    // GDK_FILTER_CONTINUE.
    if (e->type == DestroyNotify && e->xdestroywindow.window == self->host_) {
      self->Gone();
    } else if (e->type == ConfigureNotify && e->xconfigure.window == self->host_ && !self->gone_) {
      self->width_ = e->xconfigure.width;
      self->height_ = e->xconfigure.height;
      if (GdkWindow* own = gtk_widget_get_window(self->window_)) {
        gdk_window_move_resize(own, 0, 0, self->width_, self->height_);
      }
      // Both the GDK window and the GTK window take the new size, so the drawing area's allocation
      // follows the host.
      gtk_window_resize(GTK_WINDOW(self->window_), self->width_, self->height_);
    }
    return GDK_FILTER_CONTINUE;
  }

  unsigned long host_;
  std::function<void()> onGone_;
  GdkWindow* foreign_ = nullptr;
  bool filterOn_ = false;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  int width_ = 0, height_ = 0;
  uint32_t background_ = 0xffffff;
  std::shared_ptr<MovieView> view_;
  bool gone_ = false;
};

}  // namespace

std::unique_ptr<PreviewWindow> OpenGtkPreviewWindow(unsigned long host, std::function<void()> onGone,
                                                    std::string* error) {
  auto preview = std::make_unique<GtkPreview>(host, std::move(onGone));
  if (!preview->Open(error)) return nullptr;
  return preview;
}

}  // namespace quorvane::platform
