/*
 * Runs one HTTP request with libcurl on a worker thread that the constructor starts; the caller
 * polls Take, Total, Finished, Failed and Status, or blocks in Wait. The write callback appends
 * body bytes to arrived_ under mutex_, and Take moves them out. Counters and flags cross threads
 * as atomics. Cancel or destruction sets abort_, which the write and progress callbacks turn into
 * a failed transfer, and the destructor joins the thread so no callback outlives the object.
 */
#include "platform/HttpDownload.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvane::platform {

bool InitCurl() {  // declared in HttpDownload.h
  // A function-local static: curl_global_init runs once, even with concurrent callers, and a
  // failure is cached and not retried.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

namespace {

class CurlDownload : public HttpDownload {
 public:
  explicit CurlDownload(HttpDownloadRequest request) : request_(std::move(request)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~CurlDownload() override {
    // The next write or progress callback ends the transfer, so join does not wait for the whole
    // download to finish.
    abort_ = true;
    thread_.join();
  }
  void Take(std::vector<uint8_t>& out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Appends to what the caller already holds, then clears, so each byte is handed over exactly
    // once.
    out.insert(out.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
  }
  uint64_t Total() const override { return total_; }
  bool Finished() const override { return finished_; }
  bool Failed() const override { return failed_; }
  int Status() const override { return status_; }
  void Cancel() override { abort_ = true; }
  void Wait() override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Run sets finished_ under this same mutex before notifying, so the wake-up cannot fall
    // between the predicate check and the wait.
    ended_.wait(lock, [this] { return finished_.load(); });
  }

 private:
  static size_t Write(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<CurlDownload*>(self);
    const size_t n = size * count;
    // received_ counts refused bytes too. With limit 1000 and two 600-byte chunks, the second
    // chunk makes 1200, returns 0, and only the first 600 bytes reach arrived_.
    d->received_ += n;
    // Any return value other than n makes libcurl stop with a write error.
    if (d->received_ > d->request_.limit || d->abort_) return 0;  // ends the transfer as failed
    std::lock_guard<std::mutex> lock(d->mutex_);
    d->arrived_.insert(d->arrived_.end(), data, data + n);
    return n;
  }
  static int Progress(void* self, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* d = static_cast<CurlDownload*>(self);
    // libcurl reports 0 while the length is unknown, so the last known total is kept.
    if (total > 0) d->total_ = static_cast<uint64_t>(total);
    // A nonzero return aborts the transfer.
    return d->abort_ ? 1 : 0;
  }
  void Run() {
    CURL* curl = curl_easy_init();
    CURLcode rc = CURLE_FAILED_INIT;
    long status = 0;
    curl_slist* headers = nullptr;
    if (curl) {
      curl_easy_setopt(curl, CURLOPT_URL, request_.url.c_str());
      // Web addresses only, also where a redirect leads.
      for (CURLoption o : {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}) curl_easy_setopt(curl, o, "http,https");
      // Redirects followed, an HTTP error status a failure, no signals from a
      // worker thread, and a server that stops sending for a minute ends it.
      static const std::pair<CURLoption, long> kSettings[] = {
          {CURLOPT_FOLLOWLOCATION, 1L}, {CURLOPT_MAXREDIRS, 10L},      {CURLOPT_FAILONERROR, 1L},
          {CURLOPT_NOSIGNAL, 1L},       {CURLOPT_CONNECTTIMEOUT, 30L}, {CURLOPT_NOPROGRESS, 0L},
          {CURLOPT_LOW_SPEED_LIMIT, 1L}, {CURLOPT_LOW_SPEED_TIME, 60L}};
      // NOPROGRESS 0 is what makes libcurl call Progress, which lets Cancel act even while no data
      // arrives. Below 1 byte/s for 60 s aborts the transfer.
      for (const auto& [option, value] : kSettings) curl_easy_setopt(curl, option, value);
      // Without a positive timeout the transfer has no overall time limit.
      if (request_.timeoutSeconds > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, request_.timeoutSeconds);
      for (const std::string& h : request_.headers) headers = curl_slist_append(headers, h.c_str());
      // Any other method string leaves libcurl's default, a GET.
      if (request_.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
        // POSTFIELDS points into request_.body without copying it; request_ is const and outlives
        // curl_easy_perform.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request_.body.data());
        // Appended after the caller's headers.
        headers = curl_slist_append(headers, ("Content-Type: " + request_.mimeType).c_str());
      }
      if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlDownload::Write);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlDownload::Progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
      rc = curl_easy_perform(curl);
      // status stays 0 when no response arrived.
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      curl_easy_cleanup(curl);
    }
    // The list is freed only after cleanup, since the handle referred to it until then; a nullptr
    // list is allowed.
    curl_slist_free_all(headers);
    status_ = static_cast<int>(status);
    // A redirect that was not followed or an informational answer is no success either.
    failed_ = rc != CURLE_OK || status < 200 || status > 299;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // failed_ and status_ are stored before finished_, so a caller that sees Finished also reads
      // their final values.
      finished_ = true;
    }
    ended_.notify_all();
  }

  const HttpDownloadRequest request_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<uint8_t> arrived_;
  uint64_t received_ = 0;  // worker thread only
  std::atomic<uint64_t> total_{0};
  std::atomic<int> status_{0};
  std::atomic<bool> abort_{false}, finished_{false}, failed_{false};
};

}  // namespace

// Returns nullptr when libcurl's global set-up failed; otherwise the transfer starts at once.
std::unique_ptr<HttpDownload> StartHttpDownload(HttpDownloadRequest request) {
  // libcurl's process-wide set-up happens here, on the caller's thread, before any worker uses it.
  if (!InitCurl()) return nullptr;
  return std::make_unique<CurlDownload>(std::move(request));
}

}  // namespace quorvane::platform
