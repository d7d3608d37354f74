#pragma once
// One HTTP GET on a worker thread of its own (libcurl). Its progress and its end are
// handed to the main thread through the event loop, so the callbacks run where movie
// variables may be written. Progress is coalesced: while one report waits on the
// loop no second is queued, and the report carries the newest counts when it runs
// (the final counts are always reported). A body for a file goes to a new file
// beside it and takes the file's name only when the transfer succeeded.
//
//   auto t = HttpTransfer::Start(*c.platform.loop, request,
//       [](const HttpProgress& p) { ... }, [](const HttpOutcome& o) { ... });

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::platform {
class EventLoop;
}

namespace quorvane::commands {

struct HttpProxy {
  std::string server;  // empty: no proxy
  int port = 0;
  std::string userName, password;
  bool basicAuthentication = false;  // send the user name and password to the proxy
};

struct HttpRequest {
  std::string url;
  std::string userName, password;  // basic authentication when a name is given
  std::string userAgent;
  std::vector<std::string> headers;  // extra "Name: value" lines
  bool http10 = false;
  bool noCache = false;  // ask every cache on the way for a fresh copy
  HttpProxy proxy;
  bool systemProxy = false;  // without a proxy server: the environment's (http_proxy, no_proxy)
  std::string file;  // the body goes here; empty: into memory
  size_t memoryLimit = size_t{64} << 20;
};

struct HttpProgress {
  uint64_t done = 0;
  uint64_t total = 0;  // 0 when the server did not say
  double seconds = 0;  // since the start
};

struct HttpOutcome {
  bool ok = false;
  bool aborted = false;
  std::string error;  // "HTTP/1.1 404 Not Found", or the network error
  std::string body;   // downloads into memory
  HttpProgress progress;
};

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
 public:
  using ProgressFn = std::function<void(const HttpProgress&)>;
  using DoneFn = std::function<void(const HttpOutcome&)>;

  static std::shared_ptr<HttpTransfer> Start(platform::EventLoop& loop, HttpRequest request,
                                             ProgressFn progress, DoneFn done);
  // Stops the transfer and waits for its thread; the end is not reported.
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Asks the transfer to stop; it ends at its next check (between blocks) and
  // reports its end as aborted.
  void Abort() { abort_ = true; }
  // True until the end has been handed to the main thread.
  bool Running() const { return running_; }

  HttpTransfer(platform::EventLoop& loop, HttpRequest request, ProgressFn progress, DoneFn done);

 private:
  void Work();                                          // the transfer's thread
  void QueueProgress(uint64_t done, uint64_t total);    // the transfer's thread
  void DeliverProgress();                               // the main thread
  HttpProgress Snapshot() const;
  void Finish();                                        // the main thread
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, long long total, long long done, long long, long long);

  platform::EventLoop& loop_;
  HttpRequest request_;
  ProgressFn onProgress_;
  DoneFn onDone_;
  std::thread thread_;
  std::atomic<bool> abort_{false};
  std::atomic<bool> progressQueued_{false};
  std::atomic<uint64_t> done_{0}, total_{0};
  std::atomic<long long> startMs_{0}, nowMs_{0};
  uint64_t lastReported_ = UINT64_MAX;  // main thread only
  bool running_ = true;                 // main thread only
  // The transfer's thread alone, until it reports its end:
  HttpOutcome outcome_;
  std::string statusLine_;
  long statusCode_ = 0;
  struct Sink;
  std::unique_ptr<Sink> sink_;
};

}  // namespace quorvane::commands
