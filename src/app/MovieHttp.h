#pragma once
// How a projector answers a movie's requests for http and https addresses
// (loadVariables, LoadVars, XML, loadMovie, NetConnection calls): the
// platform's HTTP client, GET or POST with the request's body and MIME type.
// FetchOverHttp waits for the answer: one other than 2xx, a failed transfer
// or one past the limits (30 seconds, 64 MB) is a failed load.
//
//   player.SetFetcher(app::FetchOverHttp);

#include <cstdint>
#include <optional>
#include <vector>

#include "movie/avm1/Runtime.h"

namespace quorvane::app {

std::optional<std::vector<uint8_t>> FetchOverHttp(const movie::avm1::FetchRequest& request);

}  // namespace quorvane::app
