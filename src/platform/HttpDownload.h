#pragma once
// One HTTP or HTTPS download the movie asked for (a sound it loads), run on a
// worker thread of its own while the movie plays; the player takes what has
// arrived between frames. Only http: and https: are fetched, redirects too.
//
//   auto d = platform::StartHttpDownload(url);
//   d->Take(bytes);  if (d->Finished()) ...

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::platform {

class HttpDownload {
 public:
  virtual ~HttpDownload() = default;  // stops the transfer and waits for its thread
  // Appends the bytes that arrived since the last call to out.
  virtual void Take(std::vector<uint8_t>& out) = 0;
  virtual uint64_t Total() const = 0;  // the Content-Length; 0 when unknown
  virtual bool Finished() const = 0;   // all arrived, or failed
  virtual bool Failed() const = 0;     // a network error, an HTTP error status, or too large
};

// Starts the download; bodies larger than limit bytes fail.
std::unique_ptr<HttpDownload> StartHttpDownload(const std::string& url, uint64_t limit = uint64_t{256} << 20);

}  // namespace quorvane::platform
