#pragma once
// A query's whole row set held in memory (the client-side result of both database
// families): field names, one cell per field and row (none for NULL), and the
// delimited text export the two families share.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::commands::data {

// What a field holds, as far as its text form and a copy into SQLite need to know.
enum class FieldKind { Text, Integer, Real, Binary };

struct ResultTable {
  std::vector<std::string> fieldNames;
  std::vector<FieldKind> fieldKinds;               // per field
  std::vector<std::optional<std::string>> cells;  // row-major, raw bytes for Binary; none is NULL

  size_t FieldCount() const { return fieldNames.size(); }
  size_t RowCount() const { return fieldNames.empty() ? 0 : cells.size() / fieldNames.size(); }
  const std::optional<std::string>& Cell(size_t row, size_t field) const {
    return cells[row * fieldNames.size() + field];
  }
  // The index of a field by name (letter case ignored, as the data-access layers
  // match names), or none.
  std::optional<size_t> FieldIndex(const std::string& name) const;
};

// Every row's values joined by fieldDelimiter, the rows joined by rowDelimiter; no
// quoting, NULL as an empty value, nothing after the last value or row.
std::string DelimitedText(const ResultTable& table, const std::string& fieldDelimiter,
                          const std::string& rowDelimiter);

}  // namespace quorvane::commands::data
