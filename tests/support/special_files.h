// Nodes that are not regular files, made at a path for a test: what the program must neither read
// nor replace, and what a failure calls each of them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

// Makes a FIFO at path. Throws std::runtime_error when it cannot.
void make_fifo(const std::filesystem::path& path);
// Makes a Unix socket bound at path (its descriptor closed; the node stays). Throws as above.
void make_socket(const std::filesystem::path& path);
// Makes a character device node at path with the numbers of /dev/null, as root can. Throws as
// above, also when we are not root.
void make_null_device(const std::filesystem::path& path);
// Makes a symbolic link at path to /dev/null. Throws as above.
void link_to_dev_null(const std::filesystem::path& path);
// Makes a directory at path. Throws as above.
void make_directory(const std::filesystem::path& path);

// One kind of node that a file the program reads may turn out to be.
struct SpecialFile {
  const char* name;                            // for the trace of a table
  void (*make)(const std::filesystem::path&);  // makes it at a path
  const char* described;                       // what a refusal says: "not a regular file: a FIFO"
};

// A FIFO, a directory and a link to a character device: the rows of every table of files read.
const std::vector<SpecialFile>& unreadable_files();

// What stands at path, its symbolic link not followed: type, device numbers and inode, so that a
// test sees whether the very node is still there. Throws std::runtime_error when nothing does.
struct NodeIdentity {
  mode_t type = 0;
  dev_t rdev = 0;
  ino_t inode = 0;
  bool operator==(const NodeIdentity&) const = default;
};
NodeIdentity identity_of(const std::filesystem::path& path);
// Shows an identity in a failure: its kind in words, its device numbers and inode.
void PrintTo(const NodeIdentity& identity, std::ostream* os);

}  // namespace test_support
