// A scratch directory for one test, removed with everything in it when the test ends, and small
// helpers to put bytes into files and take them out without going through the code under test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void write_bytes(const std::string& path, std::string_view bytes);
std::string read_bytes(const std::string& path);
// The names in directory, sorted, hidden ones included.
std::vector<std::string> names_in(const std::filesystem::path& directory);

}  // namespace test_support
