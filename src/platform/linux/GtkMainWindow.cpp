// The main window on GTK 3 (X11): a toplevel with one drawing area that holds the
// panel behind the movie and the movie area; its state and frame geometry, its
// painting, the application-wide input filter and drag-and-drop of files. The
// window shape, the tray icon and printing are in their own files.

#include "platform/linux/GtkMainWindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's names that clash with ours.
#undef None

#include <algorithm>

#include "platform/linux/GdkInput.h"
#include "platform/linux/GtkIcon.h"
#include "platform/linux/GtkInputMethod.h"
#include "platform/linux/GtkPrinting.h"
#include "platform/linux/GtkTrayIcon.h"
#include "platform/linux/XWindowShape.h"
#include "platform/linux/X11Desktop.h"

namespace quorvane::platform {

namespace {

// Used by Paint when no panel colour is set: 0xf0f0f0 becomes 240/255 (about 0.94) in each
// channel.
constexpr uint32_t kDefaultPanelColour = 0xf0f0f0;  // the colour of buttons
// The largest signed 16-bit value: positions are clamped to ±32767 and sizes to 1..32767.
constexpr int kMaxCoordinate = 32767;
// 2^24 = 16,777,216 pixels, e.g. 4096 x 4096: beyond this UpdateShape skips the key-colour pass
// and only the rectangle mask applies.
constexpr int64_t kMaxKeyPixels = int64_t{1} << 24;  // larger windows keep their shape

void SetSourceRgb(cairo_t* cr, uint32_t rgb) {
  // Splits 0xRRGGBB into three bytes scaled to cairo's 0..1 range, e.g. 0x80 in the red byte gives
  // 128/255 ≈ 0.502.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// The window manager's frame widths around the client area, all zero until the frame is known or
// after the decorations are removed.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Extents&) const = default;
};

class GtkMainWindow;
// Set by the constructor and cleared by the destructor; FilterEvent gets no user data, so it
// reaches the window through this.
GtkMainWindow* g_window = nullptr;  // the one main window, for the event filter

class GtkMainWindow : public MainWindow {
 public:
  // Text the input method commits is routed to the movie through ToView.
  GtkMainWindow() : inputMethod_([this](const InputEvent& typed) { ToView(typed); }) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Sinks the floating reference, so the window holds its own reference; the destructor drops it
    // after gtk_widget_destroy.
    g_object_ref_sink(window_);
    area_ = gtk_drawing_area_new();
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), area_);
    // The menu bar above the movie area and status bars below it; the menus show
    // them (and what they hold) themselves.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    top_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    bottom_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // With no-show-all set, gtk_widget_show_all in Show leaves the two bar boxes hidden until the
    // menus show them.
    gtk_widget_set_no_show_all(top_, TRUE);
    gtk_widget_set_no_show_all(bottom_, TRUE);
    gtk_box_pack_start(GTK_BOX(column), top_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), overlay_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), bottom_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    // Uses the default outer size 565 x 405 only as GTK's initial size; Apply sets the real size
    // later.
    gtk_window_set_default_size(GTK_WINDOW(window_), bounds_.width, bounds_.height);
    if (GdkPixbuf* icon = MakeAppIcon(48)) {
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
      g_object_unref(icon);
    }
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    g_signal_connect(area_, "drag-data-received", G_CALLBACK(OnDragData), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(OnMap), this);
    g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(window_, "property-notify-event", G_CALLBACK(OnProperty), this);
    gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
    g_window = this;
    // Replaces GDK's default dispatch for the whole application with FilterEvent; the destructor
    // puts gtk_main_do_event back.
    gdk_event_handler_set(FilterEvent, nullptr, nullptr);
  }

  ~GtkMainWindow() override {
    // Teardown order: the input method is detached and the event handler restored before g_window
    // is cleared, so FilterEvent never runs on a half-destroyed window.
    inputMethod_.Detach();
    gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(gtk_main_do_event), nullptr, nullptr);
    g_window = nullptr;
    // A pending idle would call UpdateShape on this object after it is freed, so it is removed
    // first.
    if (shapeIdle_) g_source_remove(shapeIdle_);
    tray_.reset();
    if (window_) {
      // Handlers are disconnected before the widget is destroyed, so signals emitted during
      // destruction do not reach this object.
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(area_, this);
      gtk_widget_destroy(window_);
      g_object_unref(window_);
    }
  }

  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

  // MainWindow
  void SetEvents(std::shared_ptr<WindowEvents> events) override { events_ = std::move(events); }
  WindowEvents* Events() const override { return events_.get(); }

  void SetCaption(std::string_view caption) override {
    caption_ = caption;
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), caption_.c_str());
  }
  std::string Caption() const override { return caption_; }

  // Clamping example: left -40000 becomes -32767 and width 0 becomes 1. Await then marks the
  // coming configure events as possibly stale until the window manager reports this placement.
  void SetBounds(const WindowRect& outer) override {
    // X sizes and positions are 16-bit numbers.
    bounds_.left = std::clamp(outer.left, -kMaxCoordinate, kMaxCoordinate);
    bounds_.top = std::clamp(outer.top, -kMaxCoordinate, kMaxCoordinate);
    bounds_.width = std::clamp(outer.width, 1, kMaxCoordinate);
    bounds_.height = std::clamp(outer.height, 1, kMaxCoordinate);
    Await();
    Apply();
  }
  WindowRect Bounds() const override { return bounds_; }

  // Adds the frame and the visible bars to the client size. With extents 4,4,30,4, no bars and 640
  // x 480 asked, the outer size becomes 648 x 514.
  void SetClientSize(const WindowSize& size) override {
    WindowRect r = bounds_;
    r.width = size.width + extents_.left + extents_.right;
    r.height = size.height + extents_.top + extents_.bottom + BarsHeight();
    SetBounds(r);
  }
  // The inverse of SetClientSize, floored at 0 so a frame larger than the bounds never gives a
  // negative size.
  WindowSize ClientSize() const override {
    return {std::max(bounds_.width - extents_.left - extents_.right, 0),
            std::max(bounds_.height - extents_.top - extents_.bottom - BarsHeight(), 0)};
  }
  void SetStartPlacement(StartPlacement placement) override { placement_ = placement; }

  void SetBorder(BorderStyle border) override {
    border_ = border;
    if (!window_) return;
    GtkWindow* w = GTK_WINDOW(window_);
    GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_NORMAL;
    // Dialog maps to the dialog hint, both tool-window styles to the utility hint, and every other
    // style to the normal hint.
    if (border == BorderStyle::Dialog) hint = GDK_WINDOW_TYPE_HINT_DIALOG;
    if (border == BorderStyle::ToolWindow || border == BorderStyle::SizeableToolWindow) {
      hint = GDK_WINDOW_TYPE_HINT_UTILITY;
    }
    // The type hint is set only while the window is unmapped; on a mapped window the earlier hint
    // stays and only the decorations and size hints change.
    if (!gtk_widget_get_mapped(window_)) gtk_window_set_type_hint(w, hint);
    ApplyDecorations();
    Apply();
  }
  BorderStyle Border() const override { return border_; }

  void SetDecorated(bool on) override {
    decorated_ = on;
    ApplyDecorations();
  }
  bool Decorated() const override { return decorated_; }

  void SetStayOnTop(bool on) override {
    stayOnTop_ = on;
    if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on);
  }
  bool StayOnTop() const override { return stayOnTop_; }

  void SetSkipTaskbar(bool on) override {
    skipTaskbar_ = on;
    if (!window_) return;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), on);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), on);
  }
  bool SkipTaskbar() const override { return skipTaskbar_; }

  void SetAlphaBlending(bool on) override {
    alphaBlending_ = on;
    ApplyOpacity();
  }
  bool AlphaBlending() const override { return alphaBlending_; }
  void SetAlpha(int alpha) override {
    // Values outside 0..255 are clamped, e.g. 300 becomes 255.
    alpha_ = std::clamp(alpha, 0, 255);
    ApplyOpacity();
  }
  int Alpha() const override { return alpha_; }

  void SetColourKey(bool on) override {
    colourKey_ = on;
    // Shape changes are coalesced into one idle pass, so several setters in a row rebuild the
    // shape once.
    ScheduleShape();
  }
  bool ColourKey() const override { return colourKey_; }
  void SetKeyColour(uint32_t rgb) override {
    keyColour_ = rgb & 0xffffff;
    ScheduleShape();
  }
  uint32_t KeyColour() const override { return keyColour_; }
  void SetShape(std::optional<std::vector<WindowRect>> rectangles) override {
    shape_ = std::move(rectangles);
    ScheduleShape();
  }
  std::optional<std::vector<WindowRect>> Shape() const override { return shape_; }

  void SetPanelColour(std::optional<uint32_t> rgb) override {
    panelColour_ = rgb;
    Invalidate();
  }
  std::optional<uint32_t> PanelColour() const override { return panelColour_; }
  // Only the low 24 bits are kept. No redraw is queued here, unlike SetPanelColour.
  void SetMovieBackground(uint32_t rgb) override { movieBackground_ = rgb & 0xffffff; }
  uint32_t MovieBackground() const override { return movieBackground_; }
  void SetMoviePlacement(std::optional<WindowRect> placement) override { moviePlacement_ = placement; }
  std::optional<WindowRect> MoviePlacement() const override { return moviePlacement_; }
  void SetMovieInputEnabled(bool on) override { movieInput_ = on; }
  bool MovieInputEnabled() const override { return movieInput_; }
  void SetMovieView(std::shared_ptr<MovieView> view) override {
    view_ = std::move(view);
    Invalidate();
  }
  void Invalidate() override {
    // Once Destroy has run, no redraws are queued.
    if (area_ && !destroyed_) gtk_widget_queue_draw(area_);
  }

  void SetAcceptDrops(bool on) override {
    acceptDrops_ = on;
    if (!area_ || destroyed_) return;
    if (on) {
      // Only file lists are accepted, as copies; the entries are static because GTK reads them
      // from the caller.
      static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
      gtk_drag_dest_set(area_, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
    } else {
      gtk_drag_dest_unset(area_);
    }
  }
  bool AcceptDrops() const override { return acceptDrops_; }

  void SetTrayIcon(bool shown, std::string_view exitCaption) override {
    trayShown_ = shown;
    trayExit_ = exitCaption;
    // Hiding when no tray exists creates nothing; any other call makes the tray first.
    if (!shown && !tray_) return;
    MakeTray();
    // A destroyed window never shows its tray icon, whatever was asked.
    tray_->Set(trayExit_, caption_, shown && !destroyed_);
  }
  // Creates the tray icon hidden on first use; its exit action forwards to TrayExit unless the
  // window is destroyed.
  void MakeTray() {
    if (!tray_) {
      tray_ = std::make_unique<GtkTrayIcon>([this] {
        if (events_ && !destroyed_) events_->TrayExit();
      });
      tray_->Set(trayExit_, caption_, false);
    }
  }
  bool TrayIconShown() const override { return trayShown_; }
  std::string TrayExitCaption() const override { return trayExit_; }

  std::vector<WindowRect> Monitors() const override {
    std::vector<WindowRect> list;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      WindowRect r{g.x, g.y, g.width, g.height};
      // The primary monitor goes to the front, so callers can take front() as the main screen;
      // without a primary, GDK's order is kept.
      if (m == primary) list.insert(list.begin(), r);
      else list.push_back(r);
    }
    return list;
  }
  // The bounding box of all monitors. For 0,0,1920x1080 and 1920,0,1280x1024 it gives
  // 0,0,3200x1080; with no monitors it gives an empty rectangle at the origin.
  WindowRect Desktop() const override {
    std::vector<WindowRect> list = Monitors();
    if (list.empty()) return {0, 0, 0, 0};
    int l = list[0].left, t = list[0].top, r = l + list[0].width, b = t + list[0].height;
    for (const WindowRect& m : list) {
      l = std::min(l, m.left);
      t = std::min(t, m.top);
      r = std::max(r, m.left + m.width);
      b = std::max(b, m.top + m.height);
    }
    return {l, t, r - l, b - t};
  }
  std::pair<int, int> PointerPosition() const override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    int x = 0, y = 0;
    // Without a seat the result stays 0,0.
    if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return {x, y};
  }

  void Minimize() override {
    // The requested state is recorded even before the window exists; OnWindowState later replaces
    // it with what the window manager reports.
    state_ = WindowState::Minimized;
    if (window_ && !destroyed_) gtk_window_iconify(GTK_WINDOW(window_));
  }
  void Maximize() override {
    state_ = WindowState::Maximized;
    if (window_ && !destroyed_) gtk_window_maximize(GTK_WINDOW(window_));
  }
  void Restore() override {
    state_ = WindowState::Normal;
    if (!window_ || destroyed_) return;
    gtk_window_unmaximize(GTK_WINDOW(window_));
    gtk_window_deiconify(GTK_WINDOW(window_));
  }
  WindowState State() const override { return state_; }

  void Show() override {
    if (destroyed_ || shown_) return;
    // ScreenCentre centres on the first monitor (the primary when GDK knows one); other non-AsSet
    // placements centre on the whole desktop. Only the position changes, not the size.
    if (placement_ != StartPlacement::AsSet) {
      std::vector<WindowRect> monitors = Monitors();
      WindowRect area = placement_ == StartPlacement::ScreenCentre && !monitors.empty() ? monitors.front()
                                                                                       : Desktop();
      WindowRect r = CentreIn(area, bounds_.width, bounds_.height);
      bounds_.left = r.left;
      bounds_.top = r.top;
    }
    // The bounds are applied before the window is mapped, so it first appears at the computed
    // place.
    Apply();
    shown_ = true;
    gtk_widget_show_all(window_);
    // Opacity is applied again after show_all maps the window.
    ApplyOpacity();
    if (events_) events_->Shown();
  }
  void Hide() override {
    shown_ = false;
    if (window_ && !destroyed_) gtk_widget_hide(window_);
  }
  bool Visible() const override { return shown_ && !destroyed_; }
  void Present() override {
    if (!window_ || destroyed_) return;
    // Presenting a minimized window counts as restoring it.
    if (state_ == WindowState::Minimized) state_ = WindowState::Normal;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // Uses the X server's current time when the window is realized, otherwise GDK_CURRENT_TIME.
    guint32 time = gdk ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(window_), time);
  }
  // Hides the window and the tray but keeps the widgets until the destructor; after this, most
  // setters and events are ignored. The flush sends the hide to the X server at once.
  void Destroy() override {
    if (destroyed_) return;
    destroyed_ = true;
    shown_ = false;
    if (tray_) tray_->Hide();
    if (window_) gtk_widget_hide(window_);
    gdk_display_flush(gdk_display_get_default());
  }
  bool Destroyed() const override { return destroyed_; }

  void PrintText(const std::vector<std::string>& lines, bool showDialog) override {
    // The print dialog is parented to the window only while it is shown and not destroyed.
    GtkWindow* parent = window_ && !destroyed_ && shown_ ? GTK_WINDOW(window_) : nullptr;
    PrintLines(lines, showDialog, caption_.empty() ? "quorvane" : caption_, parent);
  }

  // Drops from GTK's drag-and-drop or handed in directly.
  bool DeliverUris(gchar** uris) {
    // Returns false without a list, when drops are refused, or after Destroy; otherwise true, even
    // when there is no event sink.
    if (!acceptDrops_ || destroyed_ || !uris) return false;
    std::vector<std::string> names;
    for (gchar** u = uris; *u; ++u) {
      // file: URIs become local paths; URIs that do not convert are passed on unchanged.
      gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
      names.emplace_back(file ? file : *u);
      g_free(file);
    }
    if (events_) events_->FilesDropped(names);
    return true;
  }

  GtkWindowParts Parts() const { return {window_, top_, bottom_}; }

  GtkTrayIcon& Tray() {
    MakeTray();
    return *tray_;
  }

  unsigned long XId() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
    // Returns 0 until the toplevel is realized.
    return gdk ? GDK_WINDOW_XID(gdk) : 0;
  }

 private:
  // What the menu bar and the status bars take from the window's height.
  int BarsHeight() const {
    int height = 0;
    for (GtkWidget* box : {top_, bottom_}) {
      // Counts only visible boxes, at their natural height, so hidden bars take nothing from the
      // client size.
      if (!box || !gtk_widget_get_visible(box)) continue;
      int minimum = 0, natural = 0;
      gtk_widget_get_preferred_height(box, &minimum, &natural);
      height += natural;
    }
    return height;
  }

  // The requested bounds to the real window: the client size is the outer size
  // less the frame; the frame's top-left corner goes to the position.
  void Apply() {
    if (!window_ || destroyed_) return;
    // Resizes the GtkWindow to the outer bounds less the frame, so the frame adds back to the
    // requested outer size. With 648 x 514 and extents 4,4,30,4 that is 640 x 480. Each dimension
    // is at least 1.
    const int cw = std::max(bounds_.width - extents_.left - extents_.right, 1);
    const int ch = std::max(bounds_.height - extents_.top - extents_.bottom, 1);
    // A border that is not sizeable keeps the user from resizing through the size
    // hints; GTK's own non-resizable mode would also refuse our resizes.
    GdkGeometry geometry{};
    const bool sizeable = border_ == BorderStyle::Sizeable || border_ == BorderStyle::SizeableToolWindow;
    // Fixed borders pin both the minimum and maximum to the current size; sizeable ones allow 1 up
    // to G_MAXSHORT.
    geometry.min_width = geometry.max_width = sizeable ? 1 : cw;
    geometry.min_height = geometry.max_height = sizeable ? 1 : ch;
    if (sizeable) {
      geometry.max_width = geometry.max_height = G_MAXSHORT;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(GTK_WINDOW(window_), cw, ch);
    // GTK positions the window by its frame's top-left under the default gravity, so the outer
    // left and top are used as they are.
    gtk_window_move(GTK_WINDOW(window_), bounds_.left, bounds_.top);
    // Kept so GeometryChanged can tell when a configure event shows this placement.
    requested_ = bounds_;
    if (gtk_widget_get_realized(window_)) gdk_display_flush(gdk_display_get_default());
  }

  void ApplyDecorations() {
    if (!window_) return;
    const bool on = decorated_ && border_ != BorderStyle::None;
    // Only when the frame actually goes away: the bounds shrink to the client area. With
    // 100,70,648x514 and extents 4,4,30,4 the result is 104,100,640x480, and the extents reset to
    // zero.
    if (!on && gtk_window_get_decorated(GTK_WINDOW(window_))) {
      // The frame goes: the outer window is the client area from now on.
      bounds_.left += extents_.left;
      bounds_.top += extents_.top;
      bounds_.width = std::max(bounds_.width - extents_.left - extents_.right, 1);
      bounds_.height = std::max(bounds_.height - extents_.top - extents_.bottom, 1);
      extents_ = Extents{};
    }
    gtk_window_set_decorated(GTK_WINDOW(window_), on);
  }

  void ApplyOpacity() {
    if (!window_) return;
    // alpha_ is 0..255, so 128 gives an opacity of about 0.5; with blending off the window is
    // fully opaque.
    gtk_widget_set_opacity(window_, alphaBlending_ ? alpha_ / 255.0 : 1.0);
  }

  // The frame around the client area, from the window manager (none without one).
  Extents ReadExtents(WindowRect* frameOut) const {
    Extents e;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk) return e;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    const int cw = gdk_window_get_width(gdk), ch = gdk_window_get_height(gdk);
    // Extents are where the client area sits inside the frame. With the frame at 100,70 and the
    // client origin at 104,100, left is 4 and top is 30. Negative results are floored at 0.
    e.left = std::max(ox - frame.x, 0);
    e.top = std::max(oy - frame.y, 0);
    e.right = std::max(frame.x + frame.width - (ox + cw), 0);
    e.bottom = std::max(frame.y + frame.height - (oy + ch), 0);
    if (frameOut) *frameOut = {frame.x, frame.y, frame.width, frame.height};
    return e;
  }

  // Called on configure, on _NET_FRAME_EXTENTS changes and on map. It either re-applies the
  // requested bounds or takes the reported frame as the new bounds.
  void GeometryChanged() {
    if (destroyed_ || !gtk_widget_get_mapped(window_)) return;
    WindowRect frame;
    Extents e = ReadExtents(&frame);
    // While the window manager reparents the window its frame is not yet laid
    // out (X reports a 1 x 1 frame at 0,0): a frame that does not hold the
    // client area is no placement to keep.
    if (GdkWindow* gdk = gtk_widget_get_window(window_);
        !gdk || frame.width < gdk_window_get_width(gdk) || frame.height < gdk_window_get_height(gdk)) {
      return;
    }
    // New extents change the outer-to-client arithmetic, so the requested bounds are applied again
    // with them and a new wait begins.
    if (!(e == extents_)) {
      // The frame became known (or changed): keep the outer size that was asked for.
      extents_ = e;
      Await();
      Apply();
      return;
    }
    // Seeing exactly the requested frame ends the wait, so that frame is taken as it is.
    if (awaiting_ && frame == requested_) awaiting_ = false;
    if (awaiting_ && g_get_monotonic_time() < awaitUntil_) return;
    // After the 500 ms wait, the bounds are re-applied at most twice, each with another 500 ms
    // wait. After that the reported frame is taken as the real placement.
    if (awaiting_ && reapplied_ < kReapplyLimit) {
      // A busy window manager may still report an earlier state: ask once more
      // before taking what it reports as the window's placement.
      ++reapplied_;
      awaitUntil_ = g_get_monotonic_time() + kAwaitMicroseconds;
      Apply();
      return;
    }
    awaiting_ = false;
    // An iconified window's reported frame does not replace the bounds.
    if (state_ == WindowState::Minimized) return;
    bounds_ = frame;
  }

  // Configure events that do not show the placement just asked for are taken
  // for the window manager catching up, for a while.
  static constexpr gint64 kAwaitMicroseconds = 500 * 1000;
  static constexpr int kReapplyLimit = 2;
  void Await() {
    awaiting_ = true;
    reapplied_ = 0;
    awaitUntil_ = g_get_monotonic_time() + kAwaitMicroseconds;
  }

  void ScheduleShape() {
    // A zero id means no idle is pending; the callback resets it before rebuilding, so a later
    // change schedules a new pass.
    if (shapeIdle_ || !window_) return;
    shapeIdle_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkMainWindow*>(data);
          self->shapeIdle_ = 0;
          self->UpdateShape();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // The window shape and the input shape: the mask's rectangles, less the pixels
  // of the key colour while colour-key transparency is on.
  void UpdateShape() {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!gdk || destroyed_) return;
    // The shape is built at the drawing area's allocated size.
    const int w = gtk_widget_get_allocated_width(area_), h = gtk_widget_get_allocated_height(area_);
    RegionPtr region = shape_ ? RectanglesRegion(*shape_) : nullptr;
    if (colourKey_ && w > 0 && h > 0 && int64_t{w} * h <= kMaxKeyPixels) {
      // The key region is found by painting the window into a region builder, so it matches what
      // OnDraw shows. When a rectangle mask exists, only pixels inside both are kept.
      RegionPtr visible = KeyColourRegion(w, h, keyColour_, [&](cairo_t* cr) { Paint(cr, w, h); });
      if (region) cairo_region_intersect(region.get(), visible.get());
      else region = std::move(visible);
    }
    xShape_.Set(gdk, std::move(region));
  }

  // The panel, then the movie area: its background and whatever the movie paints.
  void Paint(cairo_t* cr, int w, int h) {
    // The panel is painted across the whole area first; the movie rectangle then covers part of
    // it.
    SetSourceRgb(cr, panelColour_.value_or(kDefaultPanelColour));
    cairo_paint(cr);
    // Without a placement, the movie area is the whole drawing area.
    WindowRect movie = moviePlacement_.value_or(WindowRect{0, 0, w, h});
    cairo_save(cr);
    cairo_rectangle(cr, movie.left, movie.top, movie.width, movie.height);
    cairo_clip(cr);
    SetSourceRgb(cr, movieBackground_);
    cairo_paint(cr);
    if (view_) {
      // Translating lets the view paint in its own coordinates from 0,0; the save/restore pair
      // drops both the clip and the translation afterwards.
      cairo_translate(cr, movie.left, movie.top);
      view_->Paint(cr, movie.width, movie.height);
    }
    cairo_restore(cr);
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->events_) self->events_->BeforePaint();
    self->Paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    self->FollowTextCaret();
    // With colour keying, painted content decides the shape, so each draw rebuilds it on idle.
    if (self->colourKey_) self->ScheduleShape();
    // TRUE stops further draw handlers; this handler paints the whole area.
    return TRUE;
  }

  static void OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->events_ && !self->destroyed_) self->events_->Resized();
    self->ScheduleShape();
  }

  static void OnDragData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                         guint, guint time, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    gchar** uris = gtk_selection_data_get_uris(selection);
    bool ok = self->DeliverUris(uris);
    g_strfreev(uris);
    // Reports success only when the window accepted the list; the source is never asked to delete
    // the data.
    gtk_drag_finish(context, ok, FALSE, time);
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->events_ && !self->destroyed_) self->events_->CloseRequested();
    // TRUE stops GTK from destroying the window on a close request.
    return TRUE;  // the owner destroys the window when the close is allowed
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    static_cast<GtkMainWindow*>(data)->GeometryChanged();
    // FALSE lets GTK's own configure handling continue.
    return FALSE;
  }

  static gboolean OnProperty(GtkWidget*, GdkEventProperty* event, gpointer data) {
    if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
      static_cast<GtkMainWindow*>(data)->GeometryChanged();
    }
    return FALSE;
  }

  // Another projector's "sendmessage" arrives as our own ClientMessage type.
  static void OnRealize(GtkWidget* widget, gpointer data) {
    gdk_window_add_filter(gtk_widget_get_window(widget), OnXEvent, data);
  }

  static GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    const XEvent* e = static_cast<const XEvent*>(native);
    // Only 32-bit ClientMessages of the projector's own atom are handled; everything else passes
    // on to GDK.
    if (e->type != ClientMessage || e->xclient.format != 32 ||
        e->xclient.message_type != XInternAtom(e->xclient.display, kProjectorMessageAtom, False)) {
      return GDK_FILTER_CONTINUE;
    }
    if (self->events_ && !self->destroyed_) {
      // The three longs of the message are narrowed to int32 values.
      self->events_->MessageReceived(static_cast<int32_t>(e->xclient.data.l[0]),
                                     static_cast<int32_t>(e->xclient.data.l[1]),
                                     static_cast<int32_t>(e->xclient.data.l[2]));
    }
    // Removing the event keeps GDK from handling it again.
    return GDK_FILTER_REMOVE;
  }

  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    self->GeometryChanged();
    self->ScheduleShape();
    // A shown window takes the focus, also where no window manager gives it.
    self->Present();
    return FALSE;
  }

  static void OnActiveChanged(GObject* object, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (gtk_window_is_active(GTK_WINDOW(object)) && self->events_ && !self->destroyed_) {
      self->events_->Activated();
    }
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    GdkWindowState s = event->new_window_state;
    // Iconified takes precedence over maximized.
    if (s & GDK_WINDOW_STATE_ICONIFIED) self->state_ = WindowState::Minimized;
    else if (s & GDK_WINDOW_STATE_MAXIMIZED) self->state_ = WindowState::Maximized;
    else if (event->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)) {
      self->state_ = WindowState::Normal;
    }
    return FALSE;
  }

  // Every event of the application passes here before GTK dispatches it; the
  // main window's input goes through the owner's filter first.
  static void FilterEvent(GdkEvent* event, gpointer) {
    GtkMainWindow* self = g_window;
    // When Filter returns true, GTK never sees the event.
    if (self && self->Filter(event)) return;
    gtk_main_do_event(event);
  }

  bool Filter(GdkEvent* event) {
    if (destroyed_ || !events_ || !window_) return false;
    GdkWindow* target = event->any.window;
    GdkWindow* own = gtk_widget_get_window(window_);
    // Only events for windows under this toplevel are filtered, including the bar boxes' child
    // windows.
    if (!target || !own || gdk_window_get_toplevel(target) != own) return false;
    // Events that do not convert to an InputEvent go to GTK untouched.
    std::optional<InputEvent> translated = InputFromGdkEvent(*event, [this] { return PointerPosition(); });
    if (!translated) return false;
    const InputEvent& in = *translated;
    // The pointer over the menu bar or a status bar is theirs, not the movie's.
    GdkWindow* movieArea = gtk_widget_get_window(area_);
    // (Xlib's macros take the names of the button kinds.)
    const bool pointer = in.kind != InputEvent::Kind::KeyDown && in.kind != InputEvent::Kind::KeyUp &&
                         in.kind != InputEvent::Kind::FocusLost;
    // Pointer events outside the movie area are left to GTK; key and focus events always pass on.
    if (pointer && target != movieArea && !OverArea(in.screenX, in.screenY)) return false;
    // The owner may close the window or end the run while it filters.
    std::shared_ptr<WindowEvents> events = events_;
    if (events->Filter(in)) return true;
    // If the filter destroyed the window, the event is swallowed rather than dispatched to hidden
    // widgets.
    if (destroyed_) return true;
    if (view_ && movieInput_) {
      int ox = 0, oy = 0;
      gdk_window_get_origin(movieArea ? movieArea : own, &ox, &oy);
      WindowRect movie = moviePlacement_.value_or(WindowRect{});
      // Screen coordinates to movie coordinates: with the area's origin at 104,100 and the movie
      // at 10,20, a pointer at 200,200 gives 86,80.
      const int x = in.screenX - ox - movie.left, y = in.screenY - oy - movie.top;
      if (in.kind == InputEvent::Kind::FocusLost) inputMethod_.WindowLostKeyboard();
      // Keys pass the input method first while a text field has the keyboard;
      // a key it takes reaches the movie without its text, which follows as
      // the method commits or composes it.
      std::vector<InputEvent> typed;
      // The caret is updated before the input method sees the key, so composition starts at the
      // current field.
      if (!pointer && in.kind != InputEvent::Kind::FocusLost) FollowTextCaret();
      if (!pointer && in.kind != InputEvent::Kind::FocusLost && inputMethod_.Filter(&event->key, typed)) {
        InputEvent key = in;
        // Only a key press is marked textApart; its text comes afterwards from the input method.
        key.textApart = key.kind == InputEvent::Kind::KeyDown;
        view_->Input(key, x, y);
        for (const InputEvent& text : typed) ToView(text);
      } else {
        view_->Input(in, x, y);
      }
      // A click may move the focus; keys met the caret before they were
      // filtered, and the paint that follows any input follows it again.
      if (pointer && in.kind != InputEvent::Kind::Motion) FollowTextCaret();
    }
    // The event also goes on to GTK unless the owner's filter took it.
    return false;
  }

  // The input method follows the movie's focused text field.
  void FollowTextCaret() {
    if (destroyed_ || !view_ || !movieInput_ || !area_) {
      // Without a view or movie input, the input method follows nothing.
      inputMethod_.Follow(nullptr, std::nullopt);
      return;
    }
    std::optional<WindowRect> caret = view_->TextCaret();
    if (caret) {
      const WindowRect movie = moviePlacement_.value_or(WindowRect{});
      // The view's caret is in movie coordinates; adding the placement puts it in the drawing
      // area's coordinates, where the input method window lives.
      caret->left += movie.left;
      caret->top += movie.top;
    }
    inputMethod_.Follow(gtk_widget_get_window(area_), caret);
  }

  // Text the input method produced, to the movie.
  void ToView(const InputEvent& typed) {
    if (destroyed_ || !view_ || !movieInput_) return;
    // Committed text has no pointer position, so 0,0 is passed.
    view_->Input(typed, 0, 0);
  }

  // True when the screen point lies in the movie area (for events that arrive
  // through another window, a pointer grab's).
  bool OverArea(int x, int y) const {
    GdkWindow* movieArea = gtk_widget_get_window(area_);
    if (!movieArea) return false;
    int ox = 0, oy = 0;
    gdk_window_get_origin(movieArea, &ox, &oy);
    // Half-open test: a point at ox + width is already outside.
    return x >= ox && y >= oy && x < ox + gdk_window_get_width(movieArea) && y < oy + gdk_window_get_height(movieArea);
  }

  std::shared_ptr<WindowEvents> events_;
  GtkWidget* window_ = nullptr;
  GtkWidget* top_ = nullptr;
  GtkWidget* bottom_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  std::unique_ptr<GtkTrayIcon> tray_;
  std::string caption_;
  // Outer bounds, including the frame once it is known.
  WindowRect bounds_{0, 0, 565, 405};
  // The bounds last passed to the window by Apply.
  WindowRect requested_{};
  bool awaiting_ = false;
  gint64 awaitUntil_ = 0;
  int reapplied_ = 0;
  // Zero until ReadExtents first reports a frame, so early Apply calls size the client to the full
  // outer size.
  Extents extents_;
  StartPlacement placement_ = StartPlacement::DesktopCentre;
  BorderStyle border_ = BorderStyle::Sizeable;
  bool decorated_ = true;
  bool stayOnTop_ = false;
  bool skipTaskbar_ = false;
  bool alphaBlending_ = false;
  int alpha_ = 255;
  bool colourKey_ = false;
  uint32_t keyColour_ = 0;
  std::optional<std::vector<WindowRect>> shape_;
  XWindowShape xShape_;
  // Id of the pending idle shape pass, 0 when none.
  guint shapeIdle_ = 0;
  std::optional<uint32_t> panelColour_;
  // White unless set; only the low 24 bits are used.
  uint32_t movieBackground_ = 0xffffff;
  std::optional<WindowRect> moviePlacement_;
  bool movieInput_ = true;
  std::shared_ptr<MovieView> view_;
  GtkInputMethod inputMethod_;
  bool acceptDrops_ = false;
  bool trayShown_ = false;
  std::string trayExit_;
  WindowState state_ = WindowState::Normal;
  // Set by Show and cleared by Hide and Destroy.
  bool shown_ = false;
  bool destroyed_ = false;
};

}  // namespace

std::unique_ptr<MainWindow> MakeGtkMainWindow() { return std::make_unique<GtkMainWindow>(); }

bool DeliverUriList(MainWindow& window, const std::string& uriList) {
  auto* gtk = dynamic_cast<GtkMainWindow*>(&window);
  // Windows not made by MakeGtkMainWindow get false.
  if (!gtk) return false;
  // Splits a text/uri-list into URIs, dropping comment lines; the vector is freed after delivery.
  gchar** uris = g_uri_list_extract_uris(uriList.c_str());
  bool ok = gtk->DeliverUris(uris);
  g_strfreev(uris);
  return ok;
}

// The reference cast throws std::bad_cast for a window of another type.
GtkWindowParts PartsOf(MainWindow& window) { return dynamic_cast<GtkMainWindow&>(window).Parts(); }

GtkTrayIcon& TrayIconOf(MainWindow& window) { return dynamic_cast<GtkMainWindow&>(window).Tray(); }

unsigned long X11WindowId(const MainWindow& window) {
  auto* gtk = dynamic_cast<const GtkMainWindow*>(&window);
  // 0 for windows not made here, as well as before realization.
  return gtk ? gtk->XId() : 0;
}

}  // namespace quorvane::platform
