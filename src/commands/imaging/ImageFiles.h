#pragma once
// Whole-file reads and writes for the image commands, with the run time's messages.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::commands::imaging {

// The whole regular file; throws bridge::CommandError "Cannot open file PATH" when
// it cannot be read (missing, a folder, a pipe or device, no permission).
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Replaces or creates the file in one step (platform::ReplaceFile: a write that
// fails leaves the old file whole); throws bridge::CommandError "Cannot create file
// PATH" when the file cannot be made or is refused and "Cannot write file PATH"
// when the bytes do not all reach it (a full disk).
void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// The same without errors; false when the file could not be written.
bool TryWriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// The path with the file name's extension (from its last dot, dot included)
// replaced by extension; a name without a dot gets extension appended.
std::string ReplaceExtension(const std::string& path, std::string_view extension);

}  // namespace quorvane::commands::imaging
