#pragma once
// The projector's one HTTP client: a GET or POST to an http: or https:
// address, run on a worker thread of its own while the caller goes on.
// Redirects are followed within http and https. The caller takes what has
// arrived whenever it likes (a movie between frames), reads the progress,
// waits for the end or cancels. The movie's loads (loadVariables, LoadVars,
// XML, loadMovie, NetConnection), its streamed sounds and its FileReference
// transfers all go through it.
//
//   platform::HttpDownloadRequest r;
//   r.url = url;
//   auto d = platform::StartHttpDownload(std::move(r));
//   d->Take(bytes);  if (d->Finished()) ...

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::platform {

struct HttpDownloadRequest {
  std::string url;
  std::string method = "GET";        // "GET" or "POST"
  std::vector<uint8_t> body;         // sent with POST
  std::string mimeType;              // the body's Content-Type (POST)
  std::vector<std::string> headers;  // extra "Name: value" lines
  uint64_t limit = uint64_t{256} << 20;  // a larger answer fails
  long timeoutSeconds = 0;               // for the whole transfer; 0: none
};

class HttpDownload {
 public:
  virtual ~HttpDownload() = default;  // stops the transfer and waits for its thread
  // Appends the bytes that arrived since the last call to out.
  virtual void Take(std::vector<uint8_t>& out) = 0;
  virtual uint64_t Total() const = 0;  // the Content-Length; 0 when unknown
  virtual bool Finished() const = 0;   // all arrived, or failed
  // A network error, an answer other than 2xx, too large, too slow or cancelled.
  virtual bool Failed() const = 0;
  // The answer's HTTP status; 0 until the end, and when no answer came.
  virtual int Status() const = 0;
  // Ends the transfer at its next step; it finishes as failed.
  virtual void Cancel() = 0;
  // Blocks until the transfer has finished.
  virtual void Wait() = 0;
};

// Starts the transfer; null when the HTTP library cannot be set up.
std::unique_ptr<HttpDownload> StartHttpDownload(HttpDownloadRequest request);

// The HTTP library's process-wide set-up (libcurl), done once; every user of
// libcurl in the process (downloads, mail) calls it before its first transfer.
bool InitCurl();

}  // namespace quorvane::platform
