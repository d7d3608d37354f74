#pragma once
// What the network commands keep between calls: the progress variable names of the
// download groups, the proxy of the blocking downloader, the eleven download slots
// and the mail state. One per session (ShellState::net), made at the first network
// command; every transfer it started is stopped and waited for when it goes.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "commands/net/HttpTransfer.h"

namespace quorvane::commands {

struct Context;

// One slot downloader: its request settings and its running transfer.
struct SlotDownloader {
  int tag = 0;
  std::string agent;
  std::shared_ptr<HttpTransfer> transfer;
};

struct NetState {
  static constexpr int kSlots = 11;

  explicit NetState(Context& c) : context(c) {}
  Context& context;

  // Every transfer still running (kept here until it has reported its end).
  std::vector<std::shared_ptr<HttpTransfer>> transfers;

  // "quorvane.httpget", "quorvane.httpget_adv2", "quorvane.http2_proxyget".
  std::string httpProgressVar;
  std::shared_ptr<HttpTransfer> grabber;
  // "quorvane.httpget_adv".
  std::string ieBytesVar, ieTimeLeftVar, ieSpeedVar, ieTotalVar;
  // The blocking downloader's credentials and proxy.
  std::string requestUserName, requestPassword;
  HttpProxy proxy;
  // The slots 0 to 10.
  std::array<std::shared_ptr<SlotDownloader>, kSlots> slots;
  std::array<std::string, kSlots> slotProgress;

  // Mail.
  bool mailSending = false;
  std::string mailFrom, mailTo, mailSubject, mailBody, mailResultVar;
  std::vector<std::string> mailServers;
};

// The session's network state, made at its first use.
NetState& Net(Context& c);

}  // namespace quorvane::commands
