// Mounting and unmounting a tmpfs with mount(2); this needs root or a user namespace.
#include "tests/support/small_filesystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace test_support {

SmallFilesystem::SmallFilesystem(const std::filesystem::path& at, std::size_t bytes) : at_(at) {
  std::filesystem::create_directories(at_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) failure_ = std::strerror(errno);
}

SmallFilesystem::~SmallFilesystem() {
  if (mounted_) umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace test_support
