// Mail: through the desktop's mail composer, by direct delivery to the recipient
// domain's mail servers (our own MX query, retries), and through an SMTP server the
// movie names. Network work runs on worker threads while the main loop goes on.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/ShellState.h"
#include "commands/net/NetState.h"
#include "commands/net/SmtpSend.h"
#include "commands/net/WhileLooping.h"
#include "commands/system/FileHelpers.h"
#include "platform/NetDesktop.h"
#include "platform/Network.h"
#include "platform/Services.h"
#include "platform/System.h"

namespace quorvane::commands {
namespace {

using bridge::Args;
using bridge::CommandError;

constexpr int kAttemptsPerServer = 20;
constexpr int kWaitAfterAttemptMs = 4000;

std::vector<std::string> AttachmentPaths(const std::string& list) {
  std::vector<std::string> files = SplitAttachments(list);
  for (std::string& file : files) file = file.empty() ? file : PathArgument(file);
  return files;
}

// The folder the command started in is the current folder again afterwards.
class KeepFolder {
 public:
  KeepFolder() : folder_(platform::CurrentDirectory()) {}
  bool Restore() const { return platform::ChangeDirectory(folder_); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

void SendMailClientSide(Context& c, Args& a) {
  const KeepFolder folder;
  platform::MailDraft draft;
  draft.to = a.value(1);
  draft.subject = a.value(2);
  draft.body = a.value(3);
  draft.attachments = AttachmentPaths(a.value(4));
  const std::string error = c.platform.netDesktop->ComposeMail(draft);
  if (!error.empty()) throw CommandError(error);
  if (!folder.Restore()) throw CommandError("Cannot change to the folder " + folder.folder());
}

// The port of direct delivery: 25, or QUORVANE_SMTP_PORT.
int DeliveryPort() {
  const char* port = std::getenv("QUORVANE_SMTP_PORT");
  const int value = port ? std::atoi(port) : 0;
  return value > 0 && value < 65536 ? value : 25;
}

// Direct delivery: up to 20 attempts per mail server in preference order, "true" or
// "false" after each, and four seconds after every attempt (the loop keeps running).
void SendMailDirect(Context& c, Args& a) {
  NetState& net = Net(c);
  net.mailFrom = a.value(1);
  net.mailTo = a.value(2);
  net.mailSubject = a.value(3);
  net.mailBody = a.value(4);
  net.mailResultVar = a.result(5);
  const size_t at = net.mailTo.find('@');
  const std::string domain = at == std::string::npos ? net.mailTo : net.mailTo.substr(at + 1);
  net.mailServers = RunWhileLooping(*c.platform.loop, [domain] { return platform::MailServersOf(domain); });

  MailMessage message;
  message.from = net.mailFrom;
  message.senderHeader = true;
  message.to = SplitRecipients(net.mailTo);
  message.subject = net.mailSubject;
  message.body = net.mailBody;
  message.port = DeliveryPort();
  const std::vector<std::string> servers = net.mailServers;
  for (const std::string& server : servers) {
    for (int attempt = 0; attempt < kAttemptsPerServer; ++attempt) {
      message.host = server;
      const std::string error = RunWhileLooping(*c.platform.loop, [message] { return SendMail(message); });
      c.movie.SetVariable(Net(c).mailResultVar, error.empty() ? "true" : "false");
      c.platform.loop->RunFor(kWaitAfterAttemptMs);
      if (c.platform.loop->Quitting()) return;
      if (error.empty()) return;
    }
  }
  Net(c).mailServers.clear();
}

// The advanced sends; a second one while one is sending is ignored. Send errors
// give the movie no result; they are written to standard error (the projector's log).
void SendThroughServer(Context& c, MailMessage message) {
  NetState& net = Net(c);
  const KeepFolder folder;
  net.mailSending = true;
  const std::string error = RunWhileLooping(*c.platform.loop, [message] { return SendMail(message); });
  if (!error.empty()) {
    std::fprintf(stderr, "quorvane: mail through %s not sent: %s\n", message.host.c_str(), error.c_str());
  }
  folder.Restore();
  Net(c).mailSending = false;
}

void SendMailAdv(Context& c, Args& a) {
  if (Net(c).mailSending) return;
  MailMessage m;
  m.host = a.value(1);
  m.userName = a.value(2);
  m.password = a.value(3);
  m.from = a.value(4);
  m.to = SplitRecipients(a.value(5));
  m.bcc = SplitRecipients(a.value(6));
  m.subject = a.value(7);
  m.body = a.value(8);
  const std::string last = a.value(9);
  m.html = last == "html";
  if (!m.html) m.attachments = AttachmentPaths(last);
  SendThroughServer(c, std::move(m));
}

void SendMailAdvNoAuth(Context& c, Args& a) {
  if (Net(c).mailSending) return;
  MailMessage m;
  m.host = a.value(1);
  m.from = a.value(2);
  m.to = SplitRecipients(a.value(3));
  m.bcc = SplitRecipients(a.value(4));
  m.subject = a.value(5);
  m.body = a.value(6);
  m.attachments = AttachmentPaths(a.value(7));
  SendThroughServer(c, std::move(m));
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.sendmail", SendMailDirect},
    {"quorvane.sendmail_adv", SendMailAdv},
    {"quorvane.sendmail_adv_noauth", SendMailAdvNoAuth},
    {"quorvane.sendmail_clientside", SendMailClientSide},
};

}  // namespace

std::span<const bridge::CommandDef> MailCommands() { return kCommands; }

}  // namespace quorvane::commands
