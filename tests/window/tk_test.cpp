// The Tk layer: evaluation and its errors, text conversion at the boundary, our commands and the
// report of failures that escape them, and Tk started without reading any command line.
#include "window/tk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600 in real UTF-8

TEST(TkEval, ReturnsTheResultOrThrowsTheTclError) {
  tk::Interp interp("/tmp/prog");
  EXPECT_EQ(interp.eval({"string", "toupper", "abc"}), "ABC");
  try {
    interp.eval({"error", "boom"});
    FAIL() << "no TclError";
  } catch (const tk::TclError& failure) {
    EXPECT_STREQ(failure.what(), "boom");
    EXPECT_THAT(failure.error_info(), HasSubstr("error boom"));
  }
  // The interpreter is usable after an error.
  EXPECT_EQ(interp.eval({"expr", "1+2"}), "3");
}

// If a word were parsed as script, "[exit 3]" would end the test process, "$argv0" would be
// substituted and the unbalanced braces would be an error. The empty word must survive as an
// argument too.
TEST(TkEval, PassesEachWordLiterallyNeverAsScript) {
  tk::Interp interp("/tmp/prog");
  for (const std::string word : {"[exit 3]", "$argv0", "a } b { c", "\\", "x;y", ""}) {
    EXPECT_EQ(interp.eval({"string", "cat", word}), word);
  }
}

TEST(TkText, CrossesTheBoundaryAsRealUtf8BothWays) {
  tk::Interp interp("/tmp/prog");
  // The explicit length keeps the NUL and the b after it; built from the bare literal, the string
  // would end at "a".
  const std::string with_nul("a\0b", 3);
  for (const std::string& text : {kEmoji, std::string("é€ ") + kEmoji + "x", with_nul}) {
    interp.set_var("v", text);
    EXPECT_EQ(interp.get_var("v"), text);
    EXPECT_EQ(interp.eval({"set", "v"}), text);
  }
  // Tcl 8.6 holds a character beyond U+FFFF as a surrogate pair (its parser turns \U1F600 into
  // U+FFFD); written so in a script, it reaches us as the one 4-byte character.
  interp.eval_script("set w \\uD83D\\uDE00");
  EXPECT_EQ(interp.get_var("w"), kEmoji);
  // Tcl counts the two halves of the surrogate pair, so one emoji has length 2 here although it
  // crosses the boundary as a single 4-byte character.
  EXPECT_EQ(interp.eval({"string", "length", kEmoji}), "2");
  interp.set_var("n", with_nul);
  EXPECT_EQ(interp.eval({"string", "length", with_nul}), "3");
}

TEST(TkVariables, TextVariableStartsEmptyAndReadsMissingAsFailure) {
  tk::Interp interp("/tmp/prog");
  // The constructor has to create the Tcl variable, because reading one that was never set throws,
  // as the last check shows.
  tk::TextVariable var(interp, "some_var");
  EXPECT_EQ(var.get(), "");
  var.set(kEmoji);
  EXPECT_EQ(interp.eval_script("set some_var"), kEmoji);
  EXPECT_THROW(interp.get_var("never_set"), tk::TclError);
}

TEST(TkCommands, ReceiveTheirArgumentsAsWords) {
  tk::Interp interp("/tmp/prog");
  std::vector<std::string> seen;
  interp.create_command("record", "record", [&](const std::vector<std::string>& args) { seen = args; });
  interp.eval({"record", "[exit 3]", kEmoji, ""});
  EXPECT_EQ(seen, (std::vector<std::string>{"[exit 3]", kEmoji, ""}));
  // A call without arguments hands over an empty list, so the command's own name is not among the
  // words a handler receives.
  interp.eval_script("record");
  EXPECT_TRUE(seen.empty());
}

// The handler's exception must not become a Tcl error, which would stop the script at its first
// command; that the last command still yields "after" proves it. The second argument of
// create_command is the name used in the report.
TEST(TkCommands, AFailureEscapingOneIsReportedAndTheCallerGoesOn) {
  tk::Interp interp("/tmp/prog");
  interp.create_command("cpp_fails", "cpp handler", [](const std::vector<std::string>&) {
    throw std::invalid_argument("bad thing");
  });
  interp.create_command("tcl_fails", "tcl handler", [&](const std::vector<std::string>&) {
    interp.eval({"error", "tcl trouble"});
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp.eval_script("cpp_fails; tcl_fails; string cat after"), "after");
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, HasSubstr("server: failure in cpp handler: std::invalid_argument: bad thing"));
  EXPECT_THAT(report, HasSubstr("server: failure in tcl handler: Tcl error: tcl trouble"));
  // This phrase comes from Tcl's own stack trace, so the report has to include the error info and
  // not just the message.
  EXPECT_THAT(report, HasSubstr("while executing"));
}

TEST(TkCommands, RegisteringANameAgainReplacesTheCommand) {
  tk::Interp interp("/tmp/prog");
  int which = 0;
  interp.create_command("cmd", "cmd", [&](const std::vector<std::string>&) { which = 1; });
  interp.create_command("cmd", "cmd", [&](const std::vector<std::string>&) { which = 2; });
  interp.eval({"cmd"});
  EXPECT_EQ(which, 2);
}

// Tk takes options such as -geometry from argv when it starts, so argv must be empty by then. The
// program path given to the constructor shows up only as argv0.
TEST(TkStart, ReadsNoCommandLineAndKnowsTheProgramPath) {
  tk::Interp interp("/opt/dastrel/server");
  interp.init_tk();
  EXPECT_EQ(interp.get_var("argv"), "");
  EXPECT_EQ(interp.get_var("argc"), "0");
  EXPECT_EQ(interp.get_var("argv0"), "/opt/dastrel/server");
  EXPECT_EQ(interp.eval({"winfo", "exists", "."}), "1");
  EXPECT_EQ(interp.eval({"package", "present", "Ttk"}).empty(), false);
}

TEST(TkStart, BackgroundErrorsAreReportedWithoutTksDialog) {
  tk::Interp interp("/tmp/prog");
  interp.init_tk();
  testing::internal::CaptureStderr();
  // The script runs from the event loop during update, with no caller to receive its error, so the
  // error goes to Tcl's background error handler.
  interp.eval({"after", "0", "error {late trouble}"});
  interp.eval({"update"});
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, HasSubstr("server: failure in a background event: Tcl error: late trouble"));
  // Tk's standard error dialog would be a child of the main window, so an empty list shows that
  // none was opened.
  EXPECT_EQ(interp.eval({"winfo", "children", "."}), "");
}

}  // namespace
