#pragma once
// The desktop hand-offs on Linux: addresses through GIO's default handler of their
// scheme or content type, mail through xdg-email (which picks the user's mail
// program). Neither needs a display of ours.

#include <memory>

#include "platform/NetDesktop.h"

namespace quorvane::platform {

std::unique_ptr<NetDesktop> MakeXdgNetDesktop();

}  // namespace quorvane::platform
