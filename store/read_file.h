// Reading a whole file into memory in one call.
#pragma once

#include <string>

namespace store {

// Returns the bytes of the file at path. Throws StoreError naming the path and the system's reason.
std::string read_file(const std::string& path);

}  // namespace store
