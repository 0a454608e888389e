// Temporary directories and whole-file reads for the harness.
#include "e2e/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace e2e {

fs::path make_temp_dir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's inside pattern itself, so the string returned below is the
    // name really created.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a directory " + pattern + ": " + std::strerror(errno));
    return pattern;
}

void remove_tree(const fs::path& dir) noexcept {
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(dir, ignored))) return;
    // The root needs its rights back before the iterator below opens it.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // Runs before increment descends into the entry, so a locked subdirectory is opened up in
        // time. Links are skipped because permissions would follow them out of the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir, ignored);
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream bytes;
    // For an empty file this sets failbit on bytes, yet str() still returns the empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace e2e
