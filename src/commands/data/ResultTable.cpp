#include "commands/data/ResultTable.h"

#include <strings.h>

namespace quorvane::commands::data {

std::optional<size_t> ResultTable::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    if (fieldNames[i].size() == name.size() && strcasecmp(fieldNames[i].c_str(), name.c_str()) == 0) return i;
  }
  return std::nullopt;
}

std::string DelimitedText(const ResultTable& table, const std::string& fieldDelimiter,
                          const std::string& rowDelimiter) {
  const size_t rows = table.RowCount(), fields = table.FieldCount();
  const size_t size = table.TextSize() + rows * fields * fieldDelimiter.size() + rows * rowDelimiter.size();
  std::string text;
  text.reserve(size);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t f = 0; f < fields; ++f) {
      if (const auto cell = table.Cell(r, f)) text += *cell;
      if (f + 1 < fields) text += fieldDelimiter;
    }
    if (r + 1 < rows) text += rowDelimiter;
  }
  return text;
}

}  // namespace quorvane::commands::data
