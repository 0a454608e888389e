// The program directory, computed on the text of the program path.
#include "window/program_dir.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace window {

namespace {

std::string absolute(const std::string& path, const std::string& cwd) {
  if (!path.empty() && path.front() == '/') return path;
  if (!cwd.empty() && cwd.back() == '/') return cwd + path;
  return cwd + "/" + path;
}

// Exactly two leading separators name an implementation-defined root that POSIX lets differ
// from "/", so they are kept; one or three and more mean "/".
std::string leading_separators(std::string_view path) {
  if (path.starts_with("//") && !path.starts_with("///")) return "//";
  return path.starts_with('/') ? "/" : "";
}

std::string normalise(std::string_view path) {
  std::string root = leading_separators(path);
  std::vector<std::string_view> parts;
  // start may equal the text's length, after a trailing separator or for empty text. substr
  // accepts that position and yields an empty part, which is dropped like the ones between doubled
  // separators.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // With a root, "/a/../../b" pops "a", drops the second ".." because nothing lies above the
      // root, and gives "/b". Without one, leading ".." parts are kept, and a later ".." must not
      // cancel them.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string directory_part(const std::string& path) {
  std::string head = path.substr(0, path.rfind('/') + 1);
  // A head of separators only is the root, so stripping it would leave nothing: "/run" gives "/",
  // while "/opt/app/run" goes through "/opt/app/" to "/opt/app".
  if (head.find_first_not_of('/') == std::string::npos) return head;
  head.erase(head.find_last_not_of('/') + 1);
  return head;
}

std::string working_directory() {
  // getcwd reports ERANGE when the buffer is too small, so the size doubles from 256 until the
  // path fits. Any other error ends the search.
  for (size_t size = 256;; size *= 2) {
    auto buffer = std::make_unique<char[]>(size);
    if (getcwd(buffer.get(), size)) return buffer.get();
    if (errno != ERANGE) {
      throw std::system_error(errno, std::generic_category(), "the working directory cannot be determined");
    }
  }
}

}  // namespace

std::string main_dir_of(const std::string& argv0, const std::string& cwd) {
  // Joining comes first so that ".." can climb out of cwd: "../bin/app" from "/home/u" becomes
  // "/home/bin/app", hence "/home/bin".
  return directory_part(normalise(absolute(argv0, cwd)));
}

std::string get_main_dir(const std::string& argv0) {
  // An absolute argv0 never uses cwd, so "/" merely fills the parameter and a failing getcwd
  // cannot matter.
  if (!argv0.empty() && argv0.front() == '/') return main_dir_of(argv0, "/");
  return main_dir_of(argv0, working_directory());
}

}  // namespace window
