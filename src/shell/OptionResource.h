#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "commands/ProjectorOptions.h"
#include "shell/Resources.h"

namespace quorvane::shell {

// Reads INIRES afresh through the file "pkgopts.ini" in the temporary folder:
// written, read back whole, split into lines and parsed, deleted. No INIRES gives
// an empty list.
commands::ProjectorOptions ReadProjectorOptions(const Resources& resources, const std::string& tempFolder);

// The option list authoring writes by default, with the given title on line 2.
std::string DefaultOptionList(std::string_view title);

// A clear reason when a text cannot be an option list (binary data), else empty.
std::string OptionListProblem(std::string_view text);

}  // namespace quorvane::shell
