#pragma once
// A query's whole row set held in memory (the client-side result of both database
// families): field names and kinds, one cell per field and row (none for NULL), and
// the delimited text export the two families share. The cells' bytes lie end to end
// in one buffer, so a large result costs few allocations.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::commands::data {

// What a field holds, as far as its text form and a copy into SQLite need to know.
enum class FieldKind { Text, Integer, Real, Binary };

class ResultTable {
 public:
  std::vector<std::string> fieldNames;
  std::vector<FieldKind> fieldKinds;  // per field

  // Cells are added row by row, field by field.
  void AddCell(std::string_view bytes) {
    bytes_.append(bytes);
    ends_.push_back(bytes_.size());
    null_.push_back(false);
  }
  void AddNull() {
    ends_.push_back(bytes_.size());
    null_.push_back(true);
  }
  void Reserve(size_t cells) {
    ends_.reserve(cells);
    null_.reserve(cells);
  }

  size_t FieldCount() const { return fieldNames.size(); }
  size_t RowCount() const { return fieldNames.empty() ? 0 : ends_.size() / fieldNames.size(); }
  // The bytes of one cell (raw bytes for Binary fields); none is NULL.
  std::optional<std::string_view> Cell(size_t row, size_t field) const {
    const size_t i = row * fieldNames.size() + field;
    if (null_[i]) return std::nullopt;
    const size_t begin = i ? ends_[i - 1] : 0;
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  // The bytes of all cells together.
  size_t TextSize() const { return bytes_.size(); }
  // The index of a field by name (letter case ignored, as the data-access layers
  // match names), or none.
  std::optional<size_t> FieldIndex(const std::string& name) const;

 private:
  std::string bytes_;
  std::vector<size_t> ends_;  // where each cell's bytes end in bytes_
  std::vector<bool> null_;
};

// Every row's values joined by fieldDelimiter, the rows joined by rowDelimiter; no
// quoting, NULL as an empty value, nothing after the last value or row.
std::string DelimitedText(const ResultTable& table, const std::string& fieldDelimiter,
                          const std::string& rowDelimiter);

}  // namespace quorvane::commands::data
