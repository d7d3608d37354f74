// HTTP downloads: the four downloader groups with their own progress reports, the
// eleven numbered slots, the blocking downloader's proxy, and opening an address
// with the desktop's default handler. Transfers run on worker threads; their
// progress and ends arrive on the main thread (HttpTransfer).

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/SessionControl.h"
#include "commands/ShellState.h"
#include "commands/net/NetState.h"
#include "commands/system/FileHelpers.h"
#include "platform/NetDesktop.h"
#include "platform/Services.h"

namespace quorvane::commands {

NetState& Net(Context& c) {
  if (!c.state.net) c.state.net = std::make_shared<NetState>(c);
  return *c.state.net;
}

namespace {

using bridge::Args;
using bridge::CommandError;

constexpr const char* kGrabberAgent = "TJvHttpGrabber Component";
constexpr const char* kIeAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Win32)";
constexpr const char* kBlockingAgent = "Mozilla/3.0 (compatible; )";

// Starts a transfer the state keeps until it has reported its end.
std::shared_ptr<HttpTransfer> StartTransfer(Context& c, HttpRequest request, HttpTransfer::ProgressFn progress,
                                            HttpTransfer::DoneFn done) {
  NetState& net = Net(c);
  auto holder = std::make_shared<std::weak_ptr<HttpTransfer>>();
  auto transfer = HttpTransfer::Start(
      *c.platform.loop, std::move(request), std::move(progress),
      [&net, holder, done = std::move(done)](const HttpOutcome& outcome) {
        if (done) done(outcome);
        std::erase_if(net.transfers, [&](const auto& t) { return t == holder->lock(); });
      });
  *holder = transfer;
  net.transfers.push_back(transfer);
  return transfer;
}

// position / total x 100 to the nearest integer, halves to the even neighbour.
__extension__ using Wide = unsigned __int128;

std::string Percentage(uint64_t done, uint64_t total) {
  const Wide scaled = static_cast<Wide>(done) * 100;
  uint64_t q = static_cast<uint64_t>(scaled / total);
  const Wide twiceRest = (scaled % total) * 2;
  if (twiceRest > total || (twiceRest == total && (q & 1))) ++q;
  return std::to_string(q);
}

// "quorvane.httpget": progress as a percentage of the total size (nothing while
// the size is unknown). A start while the grabber is busy only redirects progress.
void HttpGet(Context& c, Args& a) {
  NetState& net = Net(c);
  HttpRequest request;
  request.url = a.value(1);
  request.file = PathArgument(a.value(2));
  net.httpProgressVar = a.result(3);
  if (net.grabber && net.grabber->Running()) return;
  request.userAgent = kGrabberAgent;
  request.systemProxy = true;
  net.grabber = StartTransfer(
      c, std::move(request),
      [&c](const HttpProgress& p) {
        if (p.total > 0) c.movie.SetVariable(Net(c).httpProgressVar, Percentage(p.done, p.total));
      },
      nullptr);
}

std::string ClockText(uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  return text;
}

// The four progress values of "quorvane.httpget_adv": bytes, total, time left and
// speed; the two texts are empty once the data has stopped coming.
void WriteIeProgress(Context& c, const HttpProgress& p, bool downloading) {
  NetState& net = Net(c);
  std::string timeLeft, speed;
  if (downloading) {
    const double bytesPerSecond = p.seconds > 0 ? static_cast<double>(p.done) / p.seconds : 0;
    speed = std::to_string(static_cast<uint64_t>(bytesPerSecond / 1024)) + " kb/sec";
    if (p.total >= p.done && p.total > 0 && bytesPerSecond > 0) {
      timeLeft = ClockText(static_cast<uint64_t>(static_cast<double>(p.total - p.done) / bytesPerSecond + 0.5));
    }
  }
  c.movie.SetVariable(net.ieBytesVar, std::to_string(p.done));
  c.movie.SetVariable(net.ieTotalVar, std::to_string(p.total));
  c.movie.SetVariable(net.ieTimeLeftVar, timeLeft);
  c.movie.SetVariable(net.ieSpeedVar, speed);
}

void HttpGetAdv(Context& c, Args& a) {
  NetState& net = Net(c);
  HttpRequest request;
  request.url = a.value(1);
  request.userName = a.value(2);
  request.password = a.value(3);
  request.file = PathArgument(a.value(4));
  net.ieBytesVar = a.result(5);
  net.ieTimeLeftVar = a.result(6);
  net.ieSpeedVar = a.result(7);
  net.ieTotalVar = a.result(8);
  request.userAgent = kIeAgent;
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.noCache = true;
  request.systemProxy = true;
  StartTransfer(
      c, std::move(request), [&c](const HttpProgress& p) { WriteIeProgress(c, p, true); },
      [&c](const HttpOutcome& o) {
        if (o.ok) WriteIeProgress(c, o.progress, false);
      });
}

// The blocking downloader: fetches while the main loop keeps running, reports the
// byte counts and "OK" to the progress variable, then the file takes its name.
// HTTP and network errors are command errors, and no file is written.
void BlockingGet(Context& c, HttpRequest request) {
  NetState& net = Net(c);
  request.userAgent = kBlockingAgent;
  request.headers = {"Accept: text/html, */*", "Content-Type: text/html"};
  request.proxy = net.proxy;
  struct Wait {
    bool finished = false;
    HttpOutcome outcome;
  };
  auto wait = std::make_shared<Wait>();
  auto transfer = StartTransfer(
      c, std::move(request),
      [&c](const HttpProgress& p) { c.movie.SetVariable(Net(c).httpProgressVar, std::to_string(p.done)); },
      [wait](const HttpOutcome& o) {
        wait->outcome = o;
        wait->finished = true;
      });
  if (!c.platform.loop->RunUntil([&] { return wait->finished; }, INT_MAX)) {
    transfer->Abort();  // the run is ending
    return;
  }
  if (!wait->outcome.ok) throw CommandError(wait->outcome.error);
  c.movie.SetVariable(net.httpProgressVar, "OK");
}

void HttpGetAdv2(Context& c, Args& a) {
  NetState& net = Net(c);
  HttpRequest request;
  request.url = a.value(1);
  net.requestUserName = a.value(2);
  net.requestPassword = a.value(3);
  request.file = PathArgument(a.value(4));
  net.httpProgressVar = a.result(5);
  request.userName = net.requestUserName;
  request.password = net.requestPassword;
  BlockingGet(c, std::move(request));
}

void Http2SetProxy(Context& c, Args& a) {
  HttpProxy& proxy = Net(c).proxy;
  const std::string basic = a.value(1);
  if (basic == "1") proxy.basicAuthentication = true;
  if (basic == "0") proxy.basicAuthentication = false;
  proxy.server = a.value(2);
  proxy.port = a.strictInt(3);
  proxy.userName = a.value(4);
  proxy.password = a.value(5);
}

// The host argument names the server of an address given without one ("/file").
void Http2ProxyGet(Context& c, Args& a) {
  NetState& net = Net(c);
  const std::string host = a.value(1);
  HttpRequest request;
  request.url = a.value(2);
  if (request.url.find("://") == std::string::npos) {
    request.url = "http://" + host + (request.url.starts_with("/") ? "" : "/") + request.url;
  }
  request.file = PathArgument(a.value(3));
  net.httpProgressVar = a.result(4);
  request.userName = net.requestUserName;
  request.password = net.requestPassword;
  BlockingGet(c, std::move(request));
}

// The slot number of argument n; outside 0 to 10 is an error.
int SlotNumber(Args& a, int n) {
  const int slot = a.strictInt(n);
  if (slot < 0 || slot >= NetState::kSlots) {
    throw CommandError("Download slot " + std::to_string(slot) + " does not exist (slots are 0 to 10)");
  }
  return slot;
}

SlotDownloader& OpenSlot(Context& c, int slot) {
  const auto& d = Net(c).slots[static_cast<size_t>(slot)];
  if (!d) throw CommandError("Download slot " + std::to_string(slot) + " is not open");
  return *d;
}

// A second open replaces the slot's downloader; a download the first one still runs
// goes on and keeps reporting to the slot.
void HttpOpen(Context& c, Args& a) {
  const int slot = a.strictInt(1);
  const std::string result = a.result(2);
  bool open = false;
  if (slot >= 0 && slot < NetState::kSlots) {
    auto d = std::make_shared<SlotDownloader>();
    d->tag = slot;
    d->agent = c.session.Title() + " HTTPget";
    Net(c).slots[static_cast<size_t>(slot)] = d;
    open = true;
  }
  c.movie.SetVariable(result, open ? "true" : "false");
}

// "quorvane.http_getfile" and "quorvane.http_getstr" (into memory; the text goes to
// the variable named by the optional sixth argument when the download ends).
void StartSlot(Context& c, Args& a, bool intoMemory) {
  const int slot = SlotNumber(a, 1);
  SlotDownloader& d = OpenSlot(c, slot);
  HttpRequest request;
  request.url = a.value(2);
  request.userName = a.value(3);
  request.password = a.value(4);
  const std::string file = a.value(5);
  std::string textVar;
  if (intoMemory && a.count() >= 6) textVar = a.result(6);
  if (!intoMemory) request.file = PathArgument(file);
  if (d.transfer && d.transfer->Running()) return;
  request.userAgent = d.agent;
  request.http10 = true;
  request.noCache = true;
  request.systemProxy = true;
  d.transfer = StartTransfer(
      c, std::move(request),
      [&c, slot](const HttpProgress& p) {
        Net(c).slotProgress[static_cast<size_t>(slot)] = std::to_string(p.done) + "," + std::to_string(p.total);
      },
      [&c, textVar](const HttpOutcome& o) {
        if (o.ok && !textVar.empty()) c.movie.SetVariable(textVar, o.body);
      });
}

void HttpGetFile(Context& c, Args& a) { StartSlot(c, a, false); }
void HttpGetStr(Context& c, Args& a) { StartSlot(c, a, true); }

void HttpProgressText(Context& c, Args& a) {
  const int slot = SlotNumber(a, 1);
  const std::string result = a.result(2);
  c.platform.loop->RunFor(100);
  c.movie.SetVariable(result, Net(c).slotProgress[static_cast<size_t>(slot)]);
}

void HttpAbort(Context& c, Args& a) {
  SlotDownloader& d = OpenSlot(c, SlotNumber(a, 1));
  if (d.transfer) d.transfer->Abort();
}

void HttpClose(Context& c, Args& a) {
  const int slot = SlotNumber(a, 1);
  auto& d = Net(c).slots[static_cast<size_t>(slot)];
  if (d && d->transfer) d->transfer->Abort();
  d.reset();
}

void GetUrl(Context& c, Args& a) { c.platform.netDesktop->OpenAddress(a.value(1)); }

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.geturl", GetUrl},
    {"quorvane.http2_proxyget", Http2ProxyGet},
    {"quorvane.http2_setproxy", Http2SetProxy},
    {"quorvane.http_abort", HttpAbort},
    {"quorvane.http_close", HttpClose},
    {"quorvane.http_getfile", HttpGetFile},
    {"quorvane.http_getstr", HttpGetStr},
    {"quorvane.http_open", HttpOpen},
    {"quorvane.http_progress", HttpProgressText},
    {"quorvane.httpget", HttpGet},
    {"quorvane.httpget_adv", HttpGetAdv},
    {"quorvane.httpget_adv2", HttpGetAdv2},
};

}  // namespace

std::span<const bridge::CommandDef> HttpCommands() { return kCommands; }

}  // namespace quorvane::commands
