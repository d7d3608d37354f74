/*
 * Hands addresses and mail drafts to the desktop's default programs through GIO and xdg-email. An
 * address without a URI scheme is taken as a file path, made absolute against the working
 * directory and turned into a file URI. A mail draft becomes one xdg-email command line, and its
 * exit status maps to a message. ComposeMail blocks its caller until xdg-email exits but keeps the
 * default main context running.
 */
#include "platform/linux/XdgNetDesktop.h"

#include <gio/gio.h>


namespace quorvane::platform {
namespace {

std::string AbsolutePath(const std::string& path) {
  // With no base directory given, the path is resolved against the current directory; . and .. are
  // removed without touching the file system, so a missing file still gets a path.
  char* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  std::string result = absolute;
  g_free(absolute);
  return result;
}

// xdg-email's exit statuses.
std::string ComposerError(int status) {
  switch (status) {
    case 1: return "The mail composer refused its arguments";
    case 2: return "An attachment does not exist";
    case 3: return "No mail program is set up";
    case 5: return "An attachment cannot be read";
    default: return "The mail composer could not be opened";
  }
}

class XdgNetDesktop : public NetDesktop {
 public:
  void OpenAddress(const std::string& address) override {
    std::string uri = address;
    if (!g_uri_peek_scheme(address.c_str())) {
      char* fileUri = g_filename_to_uri(AbsolutePath(address).c_str(), nullptr, nullptr);
      if (!fileUri) return;
      uri = fileUri;
      g_free(fileUri);
    }
    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
  }

  std::string ComposeMail(const MailDraft& draft) override {
    std::vector<std::string> args = {"xdg-email", "--utf8", "--subject", draft.subject, "--body", draft.body};
    for (const std::string& file : draft.attachments) {
      args.push_back("--attach");
      args.push_back(AbsolutePath(file));
    }
    // The recipient goes last as xdg-email's positional argument and is left out when empty.
    if (!draft.to.empty()) args.push_back(draft.to);
    std::vector<const char*> argv;
    // argv points into args, which is not changed afterwards, so the pointers stay valid through
    // the call.
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDIN_INHERIT, &error);
    if (!process) {
      std::string message = error ? error->message : "xdg-email cannot be started";
      g_clear_error(&error);
      return "No mail program is set up (" + message + ")";
    }
    // The composer may take a while to hand over; the main loop keeps running meanwhile.
    bool done = false;
    g_subprocess_wait_async(
        process, nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    // A composer ended by a signal gets status 4, which ComposerError maps to its general message;
    // status 0 returns an empty string for success.
    const int status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : 4;
    g_object_unref(process);
    return status == 0 ? std::string() : ComposerError(status);
  }
};

}  // namespace

std::unique_ptr<NetDesktop> MakeXdgNetDesktop() { return std::make_unique<XdgNetDesktop>(); }

}  // namespace quorvane::platform
