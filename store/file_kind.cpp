// Naming the kind of a node for the failures that refuse anything but a regular file.
#include "store/file_kind.h"

#include <string_view>

#include "store/error.h"

namespace store {
namespace {

std::string_view kind_of_node(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a node of unknown kind";
}

}  // namespace

void require_regular_file(const struct stat& status, const std::string& step, const std::string& path) {
  if (S_ISREG(status.st_mode)) return;
  throw StoreError("cannot " + step + " " + path +
                   ": not a regular file: " + std::string(kind_of_node(status.st_mode)));
}

}  // namespace store
