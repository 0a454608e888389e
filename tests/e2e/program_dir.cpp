// The per-test copy of the built program directory.
#include "e2e/program_dir.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Makes a private copy of the built program that lives as long as its object. The copy is opened
// to every user for reading, and its ownership can be handed over later.
const fs::perms readable_by_all = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;

void change_owner(const fs::path& path) {
    // lchown acts on a symbolic link itself, so a link in the copy leaves its target's owner
    // alone.
    if (lchown(path.c_str(), 65534, 65534) != 0)
        throw fs::filesystem_error("cannot hand over", path,
                                   std::error_code(errno, std::generic_category()));
}

}  // namespace

ProgramDir::ProgramDir(const fs::path& built) : path_(test_support::make_temp_dir("e2e-program")) {
    try {
        fs::permissions(path_, readable_by_all);
        for (const char* delivered : {"server", "stylist", "need"})
            if (fs::exists(built / delivered))
                fs::copy(built / delivered, path_ / delivered, fs::copy_options::recursive);
    } catch (...) {
        // The destructor does not run when the constructor throws, so a half-made copy is removed
        // here.
        test_support::remove_tree(path_);
        throw;
    }
}

ProgramDir::~ProgramDir() { test_support::remove_tree(path_); }

void ProgramDir::give_to_unprivileged_user() const {
    // The iterator below does not visit its own starting directory, which is therefore changed
    // separately.
    change_owner(path_);
    for (const auto& entry : fs::recursive_directory_iterator(path_)) change_owner(entry.path());
}

}  // namespace e2e
