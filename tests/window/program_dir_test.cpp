// The program directory computed from the program path and the working directory.
#include "window/program_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "tests/support/temp_dir.h"

namespace {

// Checks the program directory first as pure path text and then against the real process.
// main_dir_of puts a relative argv0 after cwd, normalises the result and drops its last component;
// the table runs through one parameterised test. The get_main_dir tests use the process's actual
// working directory, which one of them changes and must restore.
struct Case {
  const char* name;
  const char* argv0;
  const char* cwd;
  const char* expected;
};

// Failures name the case and its paths rather than printing raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << " (argv0 \"" << c.argv0 << "\", cwd \"" << c.cwd << "\")";
}

// For example, "a/./b/../c" in /w becomes /w/a/c, whose directory is /w/a. An empty argv0 leaves
// cwd itself, so its parent is the answer. Dot-dot is resolved in the text alone, without
// following links on disk.
const Case kCases[] = {
    {"relative_subfolder", "./bin/prog", "/home/u", "/home/u/bin"},
    {"bare_name_is_working_directory", "prog", "/home/u", "/home/u"},
    {"parent_then_sibling", "../x/prog", "/home/u/y", "/home/u/x"},
    {"absolute_ignores_cwd", "/opt/dastrel/server", "/home/u", "/opt/dastrel"},
    {"program_in_root", "/prog", "/home/u", "/"},
    {"empty_is_parent_of_cwd", "", "/home/u", "/home"},
    {"empty_in_root_is_root", "", "/", "/"},
    {"relative_from_root_cwd", "prog", "/", "/"},
    {"two_leading_separators_kept", "//x/prog", "/", "//x"},
    {"program_under_double_root", "//prog", "/", "//"},
    {"three_leading_separators_become_one", "///x/prog", "/", "/x"},
    {"dot_and_dotdot", "a/./b/../c", "/w", "/w/a"},
    {"repeated_separators", "/a//b///prog", "/", "/a/b"},
    {"dotdot_under_root_dropped", "/../../a/prog", "/", "/a"},
    {"dotdot_past_cwd", "../../../../prog", "/a/b", "/"},
    {"trailing_separator_goes", "/a/b/", "/", "/a"},
    {"cwd_with_trailing_separator", "prog", "/w/", "/w"},
    {"symbolic_link_text_kept", "/links/../real/prog", "/", "/real"},
};

class MainDirOf : public testing::TestWithParam<Case> {};

TEST_P(MainDirOf, GivesTheDirectoryOfTheNormalisedPath) {
  const Case& c = GetParam();
  EXPECT_EQ(window::main_dir_of(c.argv0, c.cwd), c.expected) << "argv0 '" << c.argv0 << "' cwd '" << c.cwd << "'";
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, MainDirOf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

TEST(GetMainDir, UsesTheWorkingDirectoryForARelativePath) {
  EXPECT_EQ(window::get_main_dir("sub/prog"), std::filesystem::current_path().string() + "/sub");
}

TEST(GetMainDir, FailsForARelativePathWhenTheWorkingDirectoryIsGone) {
  const auto before = std::filesystem::current_path();
  const auto gone = test_support::make_temp_dir("gone-cwd");
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Linux lets a process's current directory be removed; asking for its path fails from then on.
  std::filesystem::remove(gone);
  EXPECT_THROW(window::get_main_dir("prog"), std::system_error);
  // An absolute path needs no working directory, so it still succeeds.
  EXPECT_EQ(window::get_main_dir("/abs/prog"), "/abs");
  // Later tests in this process need a working directory that exists.
  ASSERT_EQ(chdir(before.c_str()), 0);
}

}  // namespace
