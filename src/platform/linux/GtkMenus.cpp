/*
 * Implements Menus on GTK for the window made by MakeGtkMainWindow. The constructor packs a menu
 * bar into the window's top box, owns a standalone context menu and hooks the toplevel's
 * window-state and is-active signals. Update rebuilds the bar, context or tray menu from the bar,
 * context and tray lists through FillMenu or the tray icon, all sharing actions_. Balloons become
 * calls to the session bus's notification service: the returned id is kept in balloonId_ and the
 * service's signals are matched against it to report clicks and time-outs. The destructor undoes
 * the panels, pending calls, the signal subscription, the CSS provider and the toplevel handlers.
 */
#include "platform/linux/GtkMenus.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's names that clash with ours.
#undef None

#include <string>
#include <vector>

#include "platform/linux/GObjectPtr.h"
#include "platform/linux/GtkMainWindow.h"
#include "platform/linux/GtkMenuBuild.h"
#include "platform/linux/GtkTrayIcon.h"

namespace quorvane::platform {

namespace {

// The same name serves as the bus destination and as the interface in both the Notify call and the
// signal subscription.
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

// The flat look: square menus with a thin line, no shadows, Arial 11 pixels, the
// selection's colour for the item under the pointer; the gradient shades the
// menu bar and the selected item.
constexpr const char* kFlatStyle =
    "menubar, menu, .menu, .context-menu { border-radius: 0; box-shadow: none; font-family: Arial;"
    " font-size: 11px; }\n"
    "menubar { border: none; background-color: @theme_bg_color; }\n"
    "menu, .menu, .context-menu { border: 1px solid shade(@theme_bg_color, 0.75); padding: 0; }\n"
    "menuitem { border-radius: 0; }\n"
    "menuitem:hover { background-color: @theme_selected_bg_color; color: @theme_selected_fg_color; }\n"
    "menu separator, .menu separator { min-height: 1px; margin: 2px 0; background-color: shade(@theme_bg_color, 0.8); }\n";
constexpr const char* kGradient =
    "menubar { background-image: linear-gradient(to bottom, @theme_base_color, @theme_bg_color); }\n"
    "menuitem:hover { background-image: linear-gradient(to right, @theme_selected_bg_color,"
    " shade(@theme_selected_bg_color, 1.3)); }\n";

// Maps the balloon icon to an icon-theme name for the notification; None leaves the switch and
// reaches the final return.
const char* IconName(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::Info: return "dialog-information";
    case BalloonIcon::Warning: return "dialog-warning";
    case BalloonIcon::Error: return "dialog-error";
    case BalloonIcon::None: break;
  }
  return "";
}

// Only the natural height is used; the minimum is requested and dropped.
int NaturalHeight(GtkWidget* widget) {
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(widget, &minimum, &natural);
  return natural;
}

class GtkMenus : public Menus {
 public:
  explicit GtkMenus(MainWindow& window) : window_(window), parts_(PartsOf(window)) {
    // Both callbacks capture this; actions_ is handed by address to every item FillMenu builds, so
    // it lives as long as this object.
    actions_.clicked = [this](const std::string& caption) {
      if (MenuEvents* events = Events()) events->ItemClicked(caption);
    };
    actions_.exit = [this] {
      if (WindowEvents* events = window_.Events()) events->TrayExit();
    };
    menuBar_ = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(parts_.top), menuBar_, FALSE, FALSE, 0);
    gtk_widget_show(menuBar_);
    // The context menu is not packed into any container, so the floating reference is sunk and
    // held by contextMenu_.
    contextMenu_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    cancellable_.reset(g_cancellable_new());
    // Both handlers carry this as data, which is how the destructor disconnects them in one call.
    g_signal_connect(parts_.toplevel, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(parts_.toplevel, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
  }

  ~GtkMenus() override {
    // Hidden panels are mapped again before the menus go.
    if (!hiddenPanels_.empty()) SetPanelsHidden(false);
    // Cancelling makes a pending Notify finish with an error, and OnNotified returns before
    // touching this.
    g_cancellable_cancel(cancellable_.get());
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (style_) gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style_.get()));
    g_signal_handlers_disconnect_by_data(parts_.toplevel, this);
  }

  GtkMenus(const GtkMenus&) = delete;
  GtkMenus& operator=(const GtkMenus&) = delete;

  void Update(MenuId which) override {
    // Read on every update, so a changed exit caption appears the next time a menu is rebuilt.
    const std::string exitCaption = window_.TrayExitCaption();
    switch (which) {
      case MenuId::Bar:
        FillMenu(menuBar_, bar, exitCaption, &actions_);
        // The whole top box is hidden when the bar has no entries, matching MenuBarHeight
        // returning 0.
        gtk_widget_set_visible(parts_.top, !bar.empty());
        break;
      case MenuId::Context:
        FillMenu(contextMenu_.get(), context, exitCaption, &actions_);
        break;
      case MenuId::Tray:
        TrayIconOf(window_).SetMenu(tray, actions_.clicked);
        break;
    }
  }

  void SetContextMenuEnabled(bool on) override { window_.contextMenu.enabled = on; }

  void PopupContextMenu(int, int) override {
    GtkMenu* menu = GTK_MENU(contextMenu_.get());
    // Attached on the first popup only; later popups reuse the attachment to the toplevel.
    if (!gtk_menu_get_attach_widget(menu)) gtk_menu_attach_to_widget(menu, parts_.toplevel, nullptr);
    // The right-button press that asks for the menu never reaches GTK (the filter
    // consumes it), so there is no trigger event to place it by: the older call
    // places it at the pointer without one. With the time of now, the release of
    // that button soon after is taken as part of the click that opened the menu.
    GdkWindow* gdk = gtk_widget_get_window(parts_.toplevel);
    const guint32 now = gdk ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(menu, nullptr, nullptr, nullptr, nullptr, 3, now);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  int MenuBarHeight() const override { return bar.empty() ? 0 : NaturalHeight(parts_.top); }

  void AddStatusBar() override {
    GtkWidget* status = gtk_statusbar_new();
    gtk_box_pack_start(GTK_BOX(parts_.bottom), status, FALSE, FALSE, 0);
    gtk_widget_show_all(status);
    gtk_widget_show(parts_.bottom);
    // Each call adds another status bar below the movie area; SetStatusText writes only to the
    // last one added.
    statusBars_.push_back(status);
  }

  void SetStatusText(std::string_view text) override {
    if (statusBars_.empty()) return;
    GtkStatusbar* status = GTK_STATUSBAR(statusBars_.back());
    // Context 0 is cleared before the push, so the bar's stack never holds more than one message.
    gtk_statusbar_remove_all(status, 0);
    gtk_statusbar_push(status, 0, std::string(text).c_str());
  }

  int StatusBarCount() const override { return static_cast<int>(statusBars_.size()); }
  int StatusBarHeight() const override { return statusBars_.empty() ? 0 : NaturalHeight(statusBars_.back()); }

  void SetFlatStyle(bool gradient) override {
    GdkScreen* screen = gdk_screen_get_default();
    // One provider is made on the first call and added for the whole screen at application
    // priority; later calls reload it, so SetFlatStyle(true) then SetFlatStyle(false) leaves only
    // the flat rules without the gradient.
    if (!style_) {
      style_.reset(gtk_css_provider_new());
      gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(style_.get()),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = std::string(kFlatStyle) + (gradient ? kGradient : "");
    gtk_css_provider_load_from_data(style_.get(), css.c_str(), -1, nullptr);
  }

  void SetTrayIconShown(bool shown) override { window_.SetTrayIcon(shown, window_.TrayExitCaption()); }

  void SetMinimizeToTray(bool on) override {
    minimizeToTray_ = on;
    // While on, activating the tray icon restores the window; off clears the activate callback.
    TrayIconOf(window_).SetActivate(on ? std::function<void()>([this] { RestoreFromTray(); }) : nullptr);
    // Nothing would bring a window hidden in the tray back once this is off.
    if (!on) RestoreFromTray();
  }

  // A notification replacing the balloon before, from a visible icon only.
  void ShowBalloon(const Balloon& b) override {
    // Nothing is sent without a visible tray icon or a session bus. The actions list pairs the
    // "default" key with the label "Open"; a non-positive timeout becomes -1, leaving the expiry
    // to the server.
    if (!window_.TrayIconShown() || !Bus()) return;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const std::string app = window_.Caption();
    // balloonId_ goes as the replaces id: 0 after a balloon closed asks for a new notification,
    // otherwise the open one is replaced.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app.c_str(), balloonId_, IconName(b.icon),
                                         b.title.c_str(), b.text.c_str(), &actions, &hints,
                                         b.timeoutMs > 0 ? b.timeoutMs : -1);
    // The reply's new id is stored by OnNotified; the cancellable lets the destructor abandon the
    // call.
    g_dbus_connection_call(bus_.get(), kNotifications, kNotificationsPath, kNotifications, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), OnNotified, this);
  }

  void Blink() override {
    // Urgent until the user next comes to the window.
    gtk_window_set_urgency_hint(GTK_WINDOW(parts_.toplevel), TRUE);
  }

  void SetPanelsHidden(bool hidden) override {
    GdkDisplay* display = gdk_display_get_default();
    // Only on an X11 display; the error trap absorbs errors from docks that vanish between listing
    // and (un)mapping.
    if (!GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    gdk_x11_display_error_trap_push(display);
    if (hidden) {
      // DockWindows lists only viewable docks, so a second hide records only panels that are still
      // shown.
      for (::Window dock : DockWindows(x)) {
        XUnmapWindow(x, dock);
        hiddenPanels_.push_back(dock);
      }
    } else {
      // Every recorded dock is mapped again and the record emptied.
      for (::Window dock : hiddenPanels_) XMapWindow(x, dock);
      hiddenPanels_.clear();
    }
    XFlush(x);
    gdk_x11_display_error_trap_pop_ignored(display);
  }

 private:
  // The session bus with the notification signals subscribed; null without one.
  GDBusConnection* Bus() {
    // Connects once; a failed connection is remembered, so later balloons return at once instead
    // of retrying.
    if (!bus_ && !busFailed_) {
      bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
      busFailed_ = !bus_;
      if (bus_) {
        // Any sender and member on the notifications interface and path, so both ActionInvoked and
        // NotificationClosed reach OnSignal.
        subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), nullptr, kNotifications, nullptr,
                                                           kNotificationsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           OnSignal, this, nullptr);
      }
    }
    return bus_.get();
  }

  static void OnNotified(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      // Cancelled: the menus are gone. Otherwise there is no notification service.
      g_error_free(error);
      return;
    }
    auto* self = static_cast<GtkMenus*>(data);
    // The new id becomes the one signals are matched against, and the click flag starts afresh for
    // this balloon.
    g_variant_get(reply, "(u)", &self->balloonId_);
    self->clicked_ = false;
    g_variant_unref(reply);
  }

  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                       GVariant* parameters, gpointer data) {
    auto* self = static_cast<GtkMenus*>(data);
    guint32 id = 0;
    if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      // Id 0 never matches, since balloonId_ is 0 when no balloon is open; actions other than
      // "default" are ignored.
      if (id == 0 || id != self->balloonId_ || g_strcmp0(action, "default") != 0) return;
      self->clicked_ = true;
      if (MenuEvents* events = self->Events()) events->BalloonClicked();
    } else if (g_strcmp0(name, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      if (id == 0 || id != self->balloonId_) return;
      // A balloon clicked earlier is not a time-out, and the other close reasons count as neither.
      const bool timedOut = !self->clicked_ && (reason == 1 || reason == 2);  // expired, dismissed
      // Cleared so the next balloon is sent as a new notification.
      self->balloonId_ = 0;
      if (timedOut) {
        if (MenuEvents* events = self->Events()) events->BalloonTimedOut();
      }
    }
  }

  static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkMenus*>(data);
    // Only the change into the iconified state, while minimizeToTray_ is set, hides the window to
    // the tray.
    if (self->minimizeToTray_ && (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
        (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
      self->inTray_ = true;
      gtk_widget_hide(widget);
    }
    // FALSE lets other handlers still see the state change.
    return FALSE;
  }

  static void OnActiveChanged(GObject* object, GParamSpec*, gpointer) {
    // Clears the urgency Blink set once the window becomes active.
    if (gtk_window_is_active(GTK_WINDOW(object))) gtk_window_set_urgency_hint(GTK_WINDOW(object), FALSE);
  }

  void RestoreFromTray() {
    // Does nothing unless OnWindowState hid the window to the tray.
    if (!inTray_) return;
    inTray_ = false;
    // Not iconified first, or GTK maps it iconic again.
    gtk_window_deiconify(GTK_WINDOW(parts_.toplevel));
    gtk_widget_show(parts_.toplevel);
    window_.Present();
  }

  // The mapped dock windows (panels, taskbars, trays) among the screen's top-level
  // windows and the windows the window manager framed them in.
  static std::vector<::Window> DockWindows(Display* x) {
    // False for only_if_exists makes the atoms exist even if no client has used them yet.
    const Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
    auto isDock = [&](::Window w) {
      Atom actual = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* value = nullptr;
      bool found = false;
      // Up to 32 atoms of the window type are read; only a 32-bit atom list is searched.
      if (XGetWindowProperty(x, w, type, 0, 32, False, XA_ATOM, &actual, &format, &count, &after, &value) == Success &&
          value && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(value);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == dock;
      }
      if (value) XFree(value);
      XWindowAttributes attributes;
      return found && XGetWindowAttributes(x, w, &attributes) && attributes.map_state == IsViewable;
    };
    std::vector<::Window> docks;
    auto children = [&](::Window parent) {
      std::vector<::Window> list;
      ::Window root = 0, up = 0, *kids = nullptr;
      unsigned int n = 0;
      if (XQueryTree(x, parent, &root, &up, &kids, &n) && kids) list.assign(kids, kids + n);
      if (kids) XFree(kids);
      return list;
    };
    // Root's children are checked, and for those that are not docks, their children too, where a
    // reparenting window manager's frame holds the client.
    for (::Window top : children(DefaultRootWindow(x))) {
      if (isDock(top)) {
        docks.push_back(top);
        continue;
      }
      for (::Window inner : children(top)) {
        if (isDock(inner)) docks.push_back(inner);
      }
    }
    return docks;
  }

  MainWindow& window_;
  GtkWindowParts parts_;
  MenuActions actions_;
  GtkWidget* menuBar_ = nullptr;
  WidgetPtr contextMenu_;
  std::vector<GtkWidget*> statusBars_;
  GObjectPtr<GtkCssProvider> style_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  bool busFailed_ = false;
  guint subscription_ = 0;
  // 0 means no balloon open.
  guint32 balloonId_ = 0;
  // Set when the open balloon's default action fires, so its later close is not reported as a
  // time-out.
  bool clicked_ = false;
  bool minimizeToTray_ = false;
  bool inTray_ = false;
  // The docks this object unmapped, mapped again by SetPanelsHidden(false) or the destructor.
  std::vector<::Window> hiddenPanels_;
};

}  // namespace

std::unique_ptr<Menus> MakeGtkMenus(MainWindow& window) { return std::make_unique<GtkMenus>(window); }

}  // namespace quorvane::platform
