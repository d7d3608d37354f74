#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "shell/Resources.h"

namespace quorvane::shell {

// The option list: the text of INIRES split into lines, addressed from 0.
class ProjectorOptions {
 public:
  ProjectorOptions() = default;
  explicit ProjectorOptions(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  bool Has(size_t index) const { return index < lines_.size(); }
  // The line, or the empty text when the list is shorter.
  const std::string& Line(size_t index) const;
  size_t size() const { return lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Lines end at CR LF, a lone CR or a lone LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Reads INIRES afresh through the file "pkgopts.ini" in the temporary folder:
// written, read back whole, split into lines, deleted. No INIRES gives an empty list.
ProjectorOptions ReadProjectorOptions(const Resources& resources, const std::string& tempFolder);

// The option list authoring writes by default, with the given title on line 2.
std::string DefaultOptionList(std::string_view title);

// A clear reason when a text cannot be an option list (binary data), else empty.
std::string OptionListProblem(std::string_view text);

}  // namespace quorvane::shell
