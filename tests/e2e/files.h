// Small file helpers of the harness: temporary directories that are always removable, whole-file reads.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// Creates a fresh, empty directory under the system's temporary directory; throws
// std::runtime_error when it cannot.
std::filesystem::path make_temp_dir(const std::string& prefix);

// Removes a directory tree, first giving back the owner's write and search permission that a test
// may have taken away; never throws.
void remove_tree(const std::filesystem::path& dir) noexcept;

// Reads a whole file as bytes; throws std::runtime_error when it cannot be read.
std::string read_bytes(const std::filesystem::path& file);

}  // namespace e2e
