/*
 * Runs one HTTP GET with libcurl on a thread of its own, writing the body into a file replacement
 * or a memory string and handing progress and the end back to the main thread through the event
 * loop. Start makes the shared transfer and launches Work; libcurl calls OnBody, OnHeader and
 * OnProgress on that thread, and each checks abort_ to stop early. Work sorts the result into
 * outcome_ and posts Finish, which joins the thread, reports the last counts and then calls the
 * done callback. Posted tasks hold only a weak pointer, so they do nothing once the transfer has
 * been destroyed.
 */
#include "commands/net/HttpTransfer.h"

#include <curl/curl.h>

#include <optional>

#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/HttpDownload.h"

namespace quorvane::commands {

// Where the body goes: a file replacement, or memory up to the request's limit.
struct HttpTransfer::Sink {
  // Present only when the request names a file; otherwise the body collects in memory.
  std::optional<platform::FileReplacement> file;
  std::string memory;
  // Set when the sink refused data, so that Work can tell a write or size failure apart from an
  // abort, which also ends in a write error.
  bool failed = false;
};

HttpTransfer::HttpTransfer(platform::EventLoop& loop, HttpRequest request, ProgressFn progress,
                           DoneFn done)
    : loop_(loop),
      request_(std::move(request)),
      onProgress_(std::move(progress)),
      onDone_(std::move(done)),
      sink_(std::make_unique<Sink>()) {}

std::shared_ptr<HttpTransfer> HttpTransfer::Start(platform::EventLoop& loop, HttpRequest request,
                                                  ProgressFn progress, DoneFn done) {
  platform::InitCurl();
  auto transfer = std::make_shared<HttpTransfer>(loop, std::move(request), std::move(progress),
                                                 std::move(done));
  // Taken before the thread starts, so Snapshot's elapsed seconds count from the start call.
  transfer->startMs_ = loop.NowMs();
  // The thread holds a raw pointer; this is sound only because the destructor joins the thread
  // before the object goes away.
  transfer->thread_ = std::thread([t = transfer.get()] { t->Work(); });
  return transfer;
}

HttpTransfer::~HttpTransfer() {
  // Makes the next callback return failure so that curl_easy_perform ends and the join does not
  // wait for the whole download.
  abort_ = true;
  if (thread_.joinable()) thread_.join();
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t bytes = size * count;
  Sink& sink = *t->sink_;
  // Returning fewer bytes than given makes libcurl end with CURLE_WRITE_ERROR; failed stays false
  // here, so an abort is not reported as a file or size error.
  if (t->abort_) return 0;
  if (sink.file) {
    if (!sink.file->Write(std::string_view(data, bytes))) {
      sink.failed = true;
      return 0;
    }
  } else {
    // With the 64 MiB default and 64 MiB minus 10 bytes stored, a 16 KiB block fails the transfer
    // as "The response is too large".
    if (sink.memory.size() + bytes > t->request_.memoryLimit) {
      sink.failed = true;
      return 0;
    }
    sink.memory.append(data, bytes);
  }
  return bytes;
}

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  std::string_view line(data, size * count);
  // Redirects and interim responses each send a status line, so the last one is kept, trimmed of
  // CR and LF, for the error text.
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    t->statusLine_ = std::string(line);
  }
  return size * count;
}

int HttpTransfer::OnProgress(void* self, long long total, long long done, long long, long long) {
  auto* t = static_cast<HttpTransfer*>(self);
  // A nonzero return makes libcurl stop the transfer as aborted by the callback.
  if (t->abort_) return 1;
  t->QueueProgress(static_cast<uint64_t>(done), static_cast<uint64_t>(total));
  return 0;
}

void HttpTransfer::QueueProgress(uint64_t done, uint64_t total) {
  done_ = done;
  total_ = total;
  nowMs_ = loop_.NowMs();
  // When a report is already waiting, only the counts change and the waiting report reads them;
  // clearing the flag before delivery lets later counts queue a new report.
  if (progressQueued_.exchange(true)) return;
  loop_.Post([weak = weak_from_this()] {
    if (auto t = weak.lock()) {
      t->progressQueued_ = false;
      // Once Finish has run, a late report is dropped so that no progress arrives after the end.
      if (t->running_) t->DeliverProgress();
    }
  });
}

HttpProgress HttpTransfer::Snapshot() const {
  HttpProgress p;
  p.done = done_;
  p.total = total_;
  p.seconds = static_cast<double>(nowMs_ - startMs_) / 1000.0;
  return p;
}

void HttpTransfer::DeliverProgress() {
  HttpProgress p = Snapshot();
  // Unchanged byte counts are skipped; the UINT64_MAX start lets the first report through even at
  // 0 bytes.
  if (p.done == lastReported_) return;
  lastReported_ = p.done;
  if (onProgress_) onProgress_(p);
}

void HttpTransfer::Finish() {
  // Joining first makes every value Work wrote visible before it is read here.
  if (thread_.joinable()) thread_.join();
  // The final counts go out before running_ is cleared and before the done callback.
  DeliverProgress();
  running_ = false;
  outcome_.progress = Snapshot();
  if (onDone_) onDone_(outcome_);
}

void HttpTransfer::Work() {
  Sink& sink = *sink_;
  CURL* curl = curl_easy_init();
  std::string cannotWrite;
  // A file that cannot be created skips the request; its message is chosen before any libcurl
  // error.
  if (!request_.file.empty()) {
    sink.file.emplace(request_.file);
    if (!sink.file->ok()) cannotWrite = "Cannot create file " + request_.file;
  }
  curl_slist* headers = nullptr;
  for (const std::string& h : request_.headers) headers = curl_slist_append(headers, h.c_str());
  if (request_.noCache) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
  }
  CURLcode code = CURLE_FAILED_INIT;
  if (curl && cannotWrite.empty()) {
    curl_easy_setopt(curl, CURLOPT_URL, request_.url.c_str());
    // Only web addresses: a movie's URL never reads local files or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP status 400 and above ends as CURLE_HTTP_RETURNED_ERROR, which is reported with the
    // saved status line.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops sending ends the transfer instead of holding it for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // An empty name turns on libcurl's cookie engine without reading a file, so cookies set during
    // redirects are sent back.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    if (!request_.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request_.userAgent.c_str());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request_.http10) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (!request_.userName.empty()) {
      curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
      curl_easy_setopt(curl, CURLOPT_USERNAME, request_.userName.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, request_.password.c_str());
    }
    const HttpProxy& proxy = request_.proxy;
    // With systemProxy and no server the option stays unset, so libcurl takes the proxy from the
    // environment.
    if (!proxy.server.empty() || !request_.systemProxy) {
      curl_easy_setopt(curl, CURLOPT_PROXY, proxy.server.c_str());  // "": no proxy at all
    }
    if (!proxy.server.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
      if (proxy.port > 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
      if (proxy.basicAuthentication) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
      }
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    code = curl_easy_perform(curl);
    curl_off_t size = 0;
    // The size libcurl counted replaces the last progress value, so the final report shows every
    // byte received.
    if (curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size) == CURLE_OK) done_ = static_cast<uint64_t>(size);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statusCode_);
  }
  nowMs_ = loop_.NowMs();

  outcome_.aborted = abort_;
  // The checks go from the most specific cause to the most general; only a clean run whose file is
  // committed counts as ok.
  if (!cannotWrite.empty()) {
    outcome_.error = cannotWrite;
  } else if (code == CURLE_HTTP_RETURNED_ERROR) {
    outcome_.error = statusLine_.empty() ? "HTTP error " + std::to_string(statusCode_) : statusLine_;
  } else if (code == CURLE_WRITE_ERROR && sink.failed) {
    outcome_.error = sink.file ? "Cannot write file " + request_.file : "The response is too large";
  } else if (code != CURLE_OK) {
    outcome_.error = curl_easy_strerror(code);
  } else if (sink.file && sink.file->Commit(false) != platform::ReplaceResult::Written) {
    outcome_.error = "Cannot write file " + request_.file;
  } else {
    outcome_.ok = true;
    outcome_.body = std::move(sink.memory);
  }
  sink.file.reset();  // an unfinished file is removed here
  curl_slist_free_all(headers);
  if (curl) curl_easy_cleanup(curl);

  // Finish runs on the main thread, where the callbacks may write movie variables.
  loop_.Post([weak = weak_from_this()] {
    if (auto t = weak.lock()) t->Finish();
  });
}

}  // namespace quorvane::commands
