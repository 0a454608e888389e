// The program directory: the directory of the program path the process was started with, made
// absolute against the working directory and normalised on its text alone (no link is resolved).
#pragma once

#include <string>

namespace window {

// Returns the program directory for the program path argv0 started from the working directory
// cwd: an absolute path without a trailing separator, or the root itself. Never throws but
// std::bad_alloc.
std::string main_dir_of(const std::string& argv0, const std::string& cwd);

// Returns the program directory for argv0 and the process's working directory. Throws
// std::system_error when argv0 is relative and the working directory cannot be determined.
std::string get_main_dir(const std::string& argv0);

}  // namespace window
