// Bytes into files and out of them, without going through the code under test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Writes bytes to file, replacing what it held and creating its missing parent directories;
// throws std::runtime_error or std::filesystem::filesystem_error when it cannot.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);

// Returns the whole content of file; throws std::runtime_error when it cannot be read.
std::string read_bytes(const std::filesystem::path& file);

// Returns the names in directory, sorted, hidden ones included; throws
// std::filesystem::filesystem_error when it cannot be listed.
std::vector<std::string> names_in(const std::filesystem::path& directory);

}  // namespace test_support
