// The store reads and replaces regular files only. A FIFO would block an open or a read for good,
// a device would give endless or harmful bytes, and a rename would put a file in a node's place;
// each is refused with a failure that says which kind of node stands at the path.
#pragma once

#include <sys/stat.h>

#include <string>

namespace store {

// Returns when status is that of a regular file. Throws StoreError "cannot <step> <path>: not a
// regular file: <kind>" otherwise, the kind in words: "a FIFO", "a directory", "a character
// device", "a block device", "a socket", "a symbolic link" or "a node of unknown kind".
void require_regular_file(const struct stat& status, const std::string& step, const std::string& path);

}  // namespace store
