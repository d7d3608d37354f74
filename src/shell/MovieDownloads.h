#pragma once
// Lets a movie fetch addresses of the network (http:, https:), as loadSound
// does: the player's downloads run through platform::StartHttpDownload.

namespace quorvane::movie {
class Player;
}

namespace quorvane::shell {

void UseHttpDownloads(movie::Player& player);

}  // namespace quorvane::shell
