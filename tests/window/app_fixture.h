// A window built in-process on a temporary program directory, and the ways a user drives it:
// picking menu entries as a click does, typing into entries, and looking at what lies in a cell.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "window/app.h"

class AppTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes stylist/LanGage.xml of the program directory.
  void write_language_file(const std::string& text);
  std::string language_file() const;

  // The window, built at the first call.
  window::App& app();
  std::string tcl(std::initializer_list<std::string_view> words);

  // The widgets of a cell, the newest first, and the newest alone.
  std::vector<std::string> cell(int column, int row);
  std::string top(int column, int row);
  std::string text_of(const std::string& widget);

  // Picks the entry at index of the newest menu in a cell, as a click on it does.
  void pick(int column, int row, int index);
  void pick_language(int index) { pick(1, 0, index); }
  void pick_server(int index) { pick(3, 0, index); }
  std::vector<std::string> menu_labels(int column, int row);

  // Types text into a widget: key presses for ASCII, the entry's insert otherwise.
  void type_into(const std::string& entry, const std::string& text);

  // The widget on top at the middle of widget's area, as the screen shows it.
  std::string widget_on_top_at(const std::string& widget);

  // Every widget of the window, in creation order.
  std::vector<std::string> children();

  std::vector<std::string> list(const std::string& tcl_list);

  test_support::TempDir temp_{"dastrel-app"};
  const std::filesystem::path& dir_ = temp_.path();

 private:
  std::unique_ptr<window::App> app_;
};

// French and English texts as delivered, used unless a test writes its own file.
extern const char* const kLanguageFile;
