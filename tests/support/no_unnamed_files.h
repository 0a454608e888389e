// A process to which the kernel refuses unnamed files (O_TMPFILE), as a file system without them
// does: the real way, here, to take the road that code keeps for such file systems.
#pragma once

namespace test_support {

// From now on, every open of an unnamed file by this process fails with EOPNOTSUPP (and openat2,
// whose flags a filter cannot see, with ENOSYS). There is no way back: call it in a child. Throws
// std::runtime_error when the kernel does not take the filter.
void refuse_unnamed_files();

}  // namespace test_support
