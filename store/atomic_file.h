// Replacing a file so that a failure, or a kill, leaves the old one. The new content goes into an
// unnamed file (O_TMPFILE) in the target's folder, is flushed to disk, given a name with linkat
// only once whole, and renamed over the target; then the folder is flushed. A symbolic link at the
// target is followed, the target's permissions and owner are kept, and only a regular file is
// ever replaced: a FIFO, a device, a socket or a directory at the target is refused untouched.
//
// What a kill can leave: while the content is written and flushed, nothing (the unnamed file
// goes with the process). Between linkat and renameat, two system calls apart (the last look at
// the target comes between them), a named temporary file ".<name>.XXXXXX" beside the target.
// Where the file system refuses unnamed files, the temporary file has that name from the start,
// and a kill at any point of the write leaves it, partly written; the target stays whole.
//
// The last look at the target is one system call before the rename: POSIX has no rename that
// refuses by the kind of node it replaces, so a node swapped in within that gap is replaced.
#pragma once

#include <string>
#include <string_view>

namespace store {

// Replaces the file at path with bytes. Throws StoreError naming the failed step and path, or what
// else than a regular file stands at the target; the file at path is then as it was, except when
// only the final flush of the directory failed, after the new content had already taken its place.
void replace_file(const std::string& path, std::string_view bytes);

}  // namespace store
