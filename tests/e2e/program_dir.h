// A test's own copy of the built program directory (the `server` binary, stylist/, need/), which
// the test may break on purpose: remove the template, make things read-only, replace files.
#pragma once

#include <filesystem>

namespace e2e {

class ProgramDir {
 public:
  // Copies what is delivered of a program directory (`server`, stylist/ and need/, those of them
  // that exist) into a fresh temporary directory that every user may enter and read; nothing else
  // comes along, such as a server.vqd left by an earlier run. Throws std::runtime_error or
  // std::filesystem::filesystem_error on failure.
  explicit ProgramDir(const std::filesystem::path& built = E2E_BUILT_PROGRAM_DIR);
  // Removes the copy, whatever the test did to its permissions.
  ~ProgramDir();
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }
  std::filesystem::path server() const { return path_ / "server"; }

  // Hands the whole copy to the unprivileged user (65534), so that a program run as that user
  // may write into it; throws std::filesystem::filesystem_error on failure.
  void give_to_unprivileged_user() const;

 private:
  std::filesystem::path path_;
};

}  // namespace e2e
