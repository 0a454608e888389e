// Replacing a file so that a failure leaves the old one: the new content goes into a temporary file
// beside the target (created exclusively), is flushed to disk and renamed over the target, and the
// directory is flushed. A symbolic link at the target is followed, the target's permissions are
// kept, and no temporary file survives a failure.
#pragma once

#include <string>
#include <string_view>

namespace store {

// Replaces the file at path with bytes. Throws StoreError naming the failed step and path; the file
// at path is then as it was, except when only the final flush of the directory failed, after the
// new content had already taken its place.
void replace_file(const std::string& path, std::string_view bytes);

}  // namespace store
