/*
 * Helpers for the dialogs that keep no state of their own. They name dialog kinds for the event
 * log, split a filter string into file types, add a default extension to a chosen path, and render
 * dialog settings and movie file choices as single log lines.
 */
#include "platform/Dialogs.h"

#include <sys/stat.h>

namespace quorvane::platform {

std::string_view DialogKindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message: return "message";
    case DialogKind::Information: return "information";
    case DialogKind::Warning: return "warning";
    case DialogKind::Error: return "error";
    case DialogKind::Confirmation: return "confirmation";
  }
  // Reached only when kind holds a value outside the enumerators.
  return "message";
}

// Splits on every '|', keeping empty fields, then pairs them. "Text|*.txt; *.log|Bad" gives fields
// Text, "*.txt; *.log" and Bad, which yields one filter with masks *.txt and *.log. The lone
// trailing Bad has no pattern, so it is dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = filter.find('|', start);
    fields.emplace_back(filter.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::vector<FileFilter> list;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    FileFilter f{fields[i], {}};
    std::string_view pattern = fields[i + 1];
    size_t at = 0;
    for (;;) {
      size_t semi = pattern.find(';', at);
      std::string_view mask = pattern.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
      while (!mask.empty() && mask.front() == ' ') mask.remove_prefix(1);
      while (!mask.empty() && mask.back() == ' ') mask.remove_suffix(1);
      if (!mask.empty()) f.masks.emplace_back(mask);
      if (semi == std::string_view::npos) break;
      at = semi + 1;
    }
    // A description whose pattern held only spaces or semicolons offers nothing, so it is left
    // out.
    if (!f.masks.empty()) list.push_back(std::move(f));
  }
  return list;
}

std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
  // A path ending in '/' names a folder and gets no extension.
  if (extension.empty() || path.empty() || path.back() == '/') return path;
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // A dot anywhere but the very start of the name counts as an extension, so ".profile" still gets
  // one but "a.b" does not.
  if (name.find('.') != std::string::npos && name.find_last_of('.') != 0) return path;
  const std::string extended = path + "." + std::string(extension);
  struct stat st;
  // This keeps an existing extensionless file the user picked, unless the extended name also
  // exists.
  if (stat(path.c_str(), &st) == 0 && stat(extended.c_str(), &st) != 0) return path;
  return extended;
}

std::string DescribeFileDialog(const FileDialogSettings& s) {
  return "title=" + s.title + "; folder=" + s.initialFolder + "; filter=" + s.filter +
         "; ext=" + s.defaultExtension + "; button=" + s.openCaption + "; label=" + s.filterCaption;
}

std::string DescribeFileChoice(const FileChoice& c) {
  std::string filter;
  for (const FileFilter& f : c.filters) {
    std::string masks;
    for (const std::string& m : f.masks) masks += (masks.empty() ? "" : ";") + m;
    filter += (filter.empty() ? "" : "|") + f.description + "|" + masks;
  }
  return std::string(c.save ? "save" : c.many ? "many" : "open") + "; name=" + c.defaultName + "; filter=" + filter;
}

}  // namespace quorvane::platform
