#pragma once
// One mail handed to an SMTP server through libcurl: a MIME message with a plain
// or HTML body and file attachments, EHLO with the local host name (HELO when the
// server refuses EHLO), STARTTLS when the server offers it, and the user's
// credentials when given and the server offers authentication. Header texts never
// carry line breaks (no header can be added through them).

#include <string>
#include <vector>

namespace quorvane::commands {

struct MailMessage {
  std::string host;  // "name", "name:port" or "[v6-address]:port"
  int port = 25;     // when host names none
  std::string userName, password;
  std::string from;    // "Name <address>" or "address"
  bool senderHeader = false;  // a Sender header beside From
  std::vector<std::string> to, bcc;
  std::string subject, body;
  bool html = false;
  std::vector<std::string> attachments;  // file paths
};

// Sends the message; returns why it was not sent, empty when the server took it.
std::string SendMail(const MailMessage& message);

// A recipient list: ";" and "," both separate, spaces around addresses and empty
// entries are dropped.
std::vector<std::string> SplitRecipients(const std::string& list);

// An attachment list: split at ";", empty pieces kept but a trailing one dropped;
// an empty text gives none.
std::vector<std::string> SplitAttachments(const std::string& list);

}  // namespace quorvane::commands
