/*
 * Connects the movie player to the platform's HTTP downloads: UseHttpDownloads installs a
 * downloader that turns each movie fetch request into a platform request through HttpRequestFor,
 * starts it, and wraps the transfer in MovieDownload, whose methods forward to the platform
 * transfer it owns.
 */
#include "shell/MovieDownloads.h"

#include "movie/player.h"
#include "platform/HttpDownload.h"

namespace quorvane::shell {

namespace {

// The movie's view of a platform download.
class MovieDownload : public movie::avm1::Download {
 public:
  explicit MovieDownload(std::unique_ptr<platform::HttpDownload> d) : d_(std::move(d)) {}
  void Take(std::vector<uint8_t>& out) override { d_->Take(out); }
  uint64_t Total() const override { return d_->Total(); }
  bool Finished() const override { return d_->Finished(); }
  bool Failed() const override { return d_->Failed(); }
  int Status() const override { return d_->Status(); }

 private:
  std::unique_ptr<platform::HttpDownload> d_;
};

}  // namespace

platform::HttpDownloadRequest HttpRequestFor(const movie::avm1::FetchRequest& request) {
  platform::HttpDownloadRequest r;
  r.url = request.url;
  // Only the exact text "POST" keeps POST; any other method, including "post" or empty, becomes
  // GET, and only POST carries the body and MIME type.
  r.method = request.method == "POST" ? "POST" : "GET";
  if (r.method == "POST") {
    r.body = request.body;
    r.mimeType = request.mimeType;
  }
  return r;
}

void UseHttpDownloads(movie::Player& player) {
  player.SetDownloader([](const movie::avm1::FetchRequest& request) -> std::unique_ptr<movie::avm1::Download> {
    auto d = platform::StartHttpDownload(HttpRequestFor(request));
    if (!d) return nullptr;
    return std::make_unique<MovieDownload>(std::move(d));
  });
}

}  // namespace quorvane::shell
