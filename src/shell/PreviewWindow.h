#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell/Resources.h"

namespace quorvane::shell {

// The host window of the preview from the arguments after the program path:
// "/P" and the window's id in decimal as the next argument ("/C:ID" names it in
// the first argument). Throws the conversion error for an id that is not a
// decimal number.
unsigned long PreviewHostId(const std::vector<std::string>& arguments);

}  // namespace quorvane::shell
