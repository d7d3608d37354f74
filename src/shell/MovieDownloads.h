#pragma once
// Lets a movie reach addresses of the network (http:, https:): the transfers
// that run while it plays (loadSound, FileReference) and its loads
// (app::FetchOverHttp) all go through platform::StartHttpDownload.

#include "movie/avm1/Runtime.h"
#include "platform/HttpDownload.h"

namespace quorvane::movie {
class Player;
}

namespace quorvane::shell {

// The platform request for a movie's request: its method, body and MIME type.
platform::HttpDownloadRequest HttpRequestFor(const movie::avm1::FetchRequest& request);

void UseHttpDownloads(movie::Player& player);

}  // namespace quorvane::shell
