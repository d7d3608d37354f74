/*
 * Turns a movie's fetch request into a platform HTTP download capped at 64 MB and 30 seconds,
 * blocks until it finishes, and returns its body, or nothing when the download cannot start or
 * fails.
 */
#include "app/MovieHttp.h"

#include <utility>

#include "platform/HttpDownload.h"
#include "shell/MovieDownloads.h"

namespace quorvane::app {

std::optional<std::vector<uint8_t>> FetchOverHttp(const movie::avm1::FetchRequest& request) {
  platform::HttpDownloadRequest r = shell::HttpRequestFor(request);
  r.limit = uint64_t{64} << 20;
  r.timeoutSeconds = 30;
  auto download = platform::StartHttpDownload(std::move(r));
  if (!download) return std::nullopt;
  download->Wait();
  if (download->Failed()) return std::nullopt;
  std::vector<uint8_t> bytes;
  download->Take(bytes);
  return bytes;
}

}  // namespace quorvane::app
