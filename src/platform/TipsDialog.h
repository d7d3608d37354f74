// The tips-of-the-day dialog: "Tips and Tricks", the heading "Did you know...",
// one tip at a time with "&Next Tip" (wrapping round) and "&Close", and the check
// box "&Show Tips on startup".
#pragma once
#include <string>
#include <vector>

namespace quorvane::platform {

class TipsDialog {
 public:
  virtual ~TipsDialog() = default;
  // Shows the tips modally, starting with tips[first], the check box as given;
  // returns the check box's state when the dialog ends. tips is not empty.
  virtual bool Show(const std::vector<std::string>& tips, size_t first, bool showOnStartup) = 0;
};

}  // namespace quorvane::platform
