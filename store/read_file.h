// Reading a whole file into memory in one call: the one way the program reads a file. Only a
// regular file is read, and nothing it meets at the path can make it wait.
#pragma once

#include <string>

namespace store {

// Returns the bytes of the regular file at path (symbolic links followed). Throws StoreError
// naming the path and the system's reason, or what else than a regular file stands there (a
// FIFO, a directory, a device, a socket), at once and without reading from it.
std::string read_file(const std::string& path);

}  // namespace store
