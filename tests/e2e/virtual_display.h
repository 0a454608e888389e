// An X server of a test's own: one Xvfb per test, so that tests run side by side without sharing
// the pointer, the keyboard focus or the windows on screen. No window manager runs on it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace e2e {

class VirtualDisplay {
 public:
  // Starts Xvfb with a 1280x1024 screen and waits up to ten seconds for it to name its display;
  // throws std::runtime_error when it does not.
  VirtualDisplay();
  // Stops the server by its pid and reaps it.
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The display name, for instance ":7".
  const std::string& name() const { return name_; }
  pid_t pid() const { return server_->pid(); }

  // A program's whole environment on this display: DISPLAY, PATH and a UTF-8 locale, plus the
  // sanitizer options of the test run when it has any (their leak suppressions as a copy that
  // every user can read).
  std::vector<std::string> environment() const;

  // Saves the whole screen as a PNG image, for looking at what a test saw; throws
  // std::runtime_error when the capture tool fails.
  void capture(const std::filesystem::path& png) const;

 private:
  std::unique_ptr<test_support::Process> server_;
  std::string name_;
  test_support::TempDir shared_;
};

}  // namespace e2e
