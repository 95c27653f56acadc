// Whole files as strings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The bytes of the file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes `text` as the whole file (made anew or truncated); false when it cannot be written.
bool writeFile(const std::filesystem::path& path, std::string_view text);

}  // namespace testsupport
