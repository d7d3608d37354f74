#pragma once
// Handing addresses and mail to the desktop's own programs: the default handler of
// an address (a browser for web addresses) and the user's mail composer.

#include <string>
#include <vector>

namespace quorvane::platform {

struct MailDraft {
  std::string to, subject, body;
  std::vector<std::string> attachments;  // file paths
};

class NetDesktop {
 public:
  virtual ~NetDesktop() = default;
  // Opens a web address, a mailto: link or a file with its default handler. A text
  // without a scheme is a file path. Failures are silent.
  virtual void OpenAddress(const std::string& address) = 0;
  // Shows the mail composer filled with the draft (the user sends or discards it
  // there). Returns why it could not be shown, empty when it was.
  virtual std::string ComposeMail(const MailDraft& draft) = 0;
};

}  // namespace quorvane::platform
