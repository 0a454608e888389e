// The harness proved on the reference program, which builds the configuration window's widgets
// straight through Tcl/Tk and prints its variables when it is closed.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "e2e/harness.h"

namespace fs = std::filesystem;
using namespace e2e;
using namespace test_support;

namespace {

const SpawnOptions as_unprivileged{.user = User::unprivileged};

// Splits each line at its first '=', so a value may hold further ones: "login=a=b" yields "a=b"
// under "login". Lines without '=' are dropped, and a repeated name keeps its last value.
std::map<std::string, std::string> parse_report(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Each test gets its own display with one program already running on it. Tests go through pick to
// build the widgets and close_and_report to end the program and read its variables; a test that
// needs another window calls start again.
class ReferenceProgram : public ::testing::Test {
 protected:
  void SetUp() override { start(false); }

  void start(bool unprivileged) {
    // The new process is created before the assignment destroys the old one. A caller must
    // therefore have ended the old program first, or two windows would carry the title searched
    // for below.
    program =
        std::make_unique<Process>(std::vector<std::string>{E2E_REFERENCE_PROGRAM}, display.environment(),
                                  SpawnOptions{.user = unprivileged ? User::unprivileged : User::current});
    window = screen.find_toplevel(window_title);
  }

  // Runs before the fixture's members are destroyed, so the display can still be captured and the
  // program's stderr still be read. A passing test leaves no output.
  void TearDown() override {
    if (!HasFailure()) return;
    fs::create_directories(E2E_CAPTURE_DIR);
    auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path png = fs::path(E2E_CAPTURE_DIR) / (std::string(test->name()) + ".png");
    // A failed capture is only reported, so that the program's stderr below is printed in either
    // case.
    try {
      display.capture(png);
      std::cerr << "screen saved in " << png << "\n";
    } catch (const std::exception& failure) {
      std::cerr << "no screen capture: " << failure.what() << "\n";
    }
    std::cerr << "stderr of the program:\n" << program->standard_error();
  }

  // Closes the window as a window manager would; returns what the program printed on exit.
  std::map<std::string, std::string> close_and_report() {
    screen.close(window);
    std::optional<int> status = program->wait_for(exit_timeout);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // the report is parsed even after a bad exit status.
    EXPECT_EQ(status, std::optional<int>(0)) << program->standard_error();
    return parse_report(program->standard_output());
  }

  // Picks a language, then a server: 6 widgets, then 7 (Save), or 11 with the credential rows.
  std::vector<Widget> pick(int language, int server) {
    // Needs a window in which nothing has been picked yet, as it starts by waiting for exactly 3
    // widgets. Each wait lets the program finish building a step before the grid is read, because
    // Grid throws when a named column or row is still missing.
    screen.choose(Grid(screen.wait_for_widget_count(window, 3), {0, 1}, {0, 1}).at(1, 0), language, 2);
    auto row = screen.wait_for_widget_count(window, 6);
    screen.choose(Grid(row, {0, 1, 3}, {0, 1}).at(3, 0), server, 2);
    return screen.wait_for_widget_count(window, server == 0 ? 7 : 11);
  }

  // Declared first and so destroyed last: the screen and the program go before the display they
  // use.
  VirtualDisplay display;
  Screen screen{display};
  std::unique_ptr<Process> program;
  Widget window;
};

TEST_F(ReferenceProgram, WindowIsFoundByTitleWithItsSizeAndLanguageRow) {
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 180);
  Grid cells(screen.wait_for_widget_count(window, 3), {0, 1}, {0, 1});
  EXPECT_EQ(cells.stack(0, 0).size(), 1u);
  EXPECT_EQ(cells.stack(1, 0).size(), 1u);
  EXPECT_EQ(cells.stack(0, 1).size(), 1u);
  EXPECT_LT(cells.at(0, 0).x, cells.at(1, 0).x);
}

TEST_F(ReferenceProgram, ClosingWithoutAnyPickExitsZeroWithTheStartValues) {
  auto report = close_and_report();
  EXPECT_EQ(report["language"], "Francais");
  EXPECT_EQ(report["server"], "");
  EXPECT_EQ(report["kind"], "");
  EXPECT_EQ(report["saves"], "0");
}

TEST_F(ReferenceProgram, ChoosingTheSecondLanguageBuildsTheServerRowOverTheFirst) {
  screen.choose(Grid(screen.wait_for_widget_count(window, 3), {0, 1}, {0, 1}).at(1, 0), 1, 2);
  Grid cells(screen.wait_for_widget_count(window, 6), {0, 1, 3}, {0, 1});
  // These three cells hold 2 + 1 + 2 of the six widgets. The one left must be in column 1, since
  // Grid's constructor accepts only a window in which each named column is occupied.
  EXPECT_EQ(cells.stack(0, 0).size(), 2u) << "server label over the language label";
  EXPECT_EQ(cells.stack(3, 0).size(), 1u);
  EXPECT_EQ(cells.stack(0, 1).size(), 2u) << "a second red label";
  auto report = close_and_report();
  EXPECT_EQ(report["language"], "English");
  EXPECT_EQ(report["server"], "Kadrion server");
  EXPECT_EQ(report["kind"], "") << "building the server row picks no server";
}

TEST_F(ReferenceProgram, ChoosingEachEntryOfBothMenus) {
  struct Case {
    const char* name;
    int language, server;
    const char *shown_language, *server_text, *kind;
  };
  // Each case needs its own window; the first one is this fixture's.
  const Case cases[] = {
      {"first language, first server", 0, 0, "Francais", "Serveur Kadrion", "ServerKadrion"},
      {"first language, second server", 0, 1, "Francais", "Serveur personnel", "ServerPerso"},
      {"second language, second server", 1, 1, "English", "Personal server", "ServerPerso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing addresses singles out the first case, which uses the window from SetUp. Later
    // cases start anew because pick expects the initial 3 widgets; the previous program has by
    // then been closed by close_and_report.
    if (&c != cases) start(false);
    pick(c.language, c.server);
    auto report = close_and_report();
    EXPECT_EQ(report["language"], c.shown_language);
    EXPECT_EQ(report["server"], c.server_text);
    EXPECT_EQ(report["kind"], c.kind);
  }
}

TEST_F(ReferenceProgram, TheSecondServerAddsSaveAndCredentialRowsInTheirCells) {
  Grid cells(pick(1, 1), {0, 1, 2, 3}, {0, 1, 2});
  // These five cells complete the 11 widgets that pick waited for: the other six were there since
  // the server row was built. Only the first pair spells out its type, which the braced ones then
  // take.
  for (auto [column, row] : {std::pair{3, 2}, {1, 1}, {2, 1}, {1, 2}, {2, 2}})
    EXPECT_EQ(cells.stack(column, row).size(), 1u) << column << "," << row;
  EXPECT_TRUE(cells.stack(0, 2).empty());
  EXPECT_TRUE(cells.stack(3, 1).empty());
}

TEST_F(ReferenceProgram, TypedTextReachesTheEntriesAsTyped) {
  Grid cells(pick(1, 1), {0, 1, 2, 3}, {0, 1, 2});
  // Holds markup characters, both kinds of quotes, spaces and a non-ASCII letter, so any escaping
  // or loss on the way to the entry would show in the report.
  const std::string login = "José & <Ana> \"q\" 'x'";
  const std::string password = "pässwörd€ü1";
  screen.type_into(cells.at(2, 1), login);
  screen.type_into(cells.at(2, 2), password);
  // Cell (3, 2) holds the Save button; two clicks must be counted as two saves.
  screen.click(cells.at(3, 2).center());
  screen.click(cells.at(3, 2).center());
  auto report = close_and_report();
  EXPECT_EQ(report["login"], login);
  EXPECT_EQ(report["password"], password);
  EXPECT_EQ(report["saves"], "2");
}

TEST_F(ReferenceProgram, AnUnprivilegedProgramShowsItsWindowAndCloses) {
  // The program from SetUp has to be gone first, because start finds the new window by the same
  // title.
  program->stop();
  start(true);
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(close_and_report()["language"], "Francais");
}

Widget widget_at(int x, int y, int width, int height) {
  Widget widget;
  widget.x = x;
  widget.y = y;
  widget.width = width;
  widget.height = height;
  return widget;
}

TEST(Grid, SortsWidgetsIntoTheNamedCellsByLeftEdgeAndCentre) {
  // Column 2 is empty, so column 3 is the third left edge; row 1's centres differ by a pixel.
  const std::vector<Widget> widgets{
      widget_at(5, 5, 60, 20),     // (0, 0), bottom
      widget_at(5, 7, 90, 16),     // (0, 0), top
      widget_at(100, 5, 80, 20),   // (1, 0)
      widget_at(200, 6, 70, 18),   // (3, 0)
      widget_at(5, 40, 10, 11),    // (0, 1): centre 45.5
      widget_at(100, 35, 80, 20),  // (1, 1): centre 45
  };
  // The doubled centres 2 * y + height are 30 for the first four widgets, then 91 and 90. Sorted,
  // 30 and 90 start bands, and 91 joins the second as it lies within the tolerance of 2. The left
  // edges 5, 100 and 200 take the names 0, 1 and 3 in that order.
  Grid cells(widgets, {0, 1, 3}, {0, 1});
  // Grid keeps the order of its input within a cell, which is what makes the last widget the
  // topmost.
  EXPECT_EQ(cells.stack(0, 0), (std::vector<Widget>{widgets[0], widgets[1]}));
  EXPECT_EQ(cells.at(0, 0), widgets[1]) << "the newest widget is on top";
  EXPECT_EQ(cells.at(3, 0), widgets[3]);
  EXPECT_EQ(cells.at(0, 1), widgets[4]);
  EXPECT_EQ(cells.at(1, 1), widgets[5]);
  EXPECT_TRUE(cells.stack(2, 0).empty());
  EXPECT_THROW(cells.at(3, 1), std::runtime_error);
  EXPECT_THROW(Grid(widgets, {0, 1}, {0, 1}), std::runtime_error) << "three columns, two named";
  EXPECT_THROW(Grid(widgets, {0, 1, 3}, {0, 1, 2}), std::runtime_error) << "two rows, three named";
}

TEST(Screen, FindingAWindowThatNeverAppearsGivesUpAtItsBound) {
  VirtualDisplay display;
  Screen screen(display);
  // Taken once the display is up, so its start-up time does not count towards the limit below.
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(screen.find_toplevel(window_title, milliseconds(300)), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
}

TEST(VirtualDisplay, EachTestHasItsOwnServerStoppedAtTheEnd) {
  pid_t first_pid;
  {
    VirtualDisplay first, second;
    EXPECT_NE(first.name(), second.name());
    EXPECT_NO_THROW(Screen{first});
    // Copied out because first is destroyed at the end of this block.
    first_pid = first.pid();
  }
  // Signal 0 only asks whether the process exists. A process that has ended but was not waited for
  // still counts as existing, so a failure here shows that it was reaped too.
  EXPECT_NE(kill(first_pid, 0), 0) << "Xvfb stopped and reaped";
}

TEST(ProgramDir, CopiesWhatIsDeliveredAndNothingLeftByARun) {
  fs::path built = make_temp_dir("e2e-built");
  write_bytes(built / "server", "binary");
  write_bytes(built / "stylist/LanGage.xml", "<L/>");
  write_bytes(built / "need/zero.vqd", std::string(32, '\x01'));
  // Stands for the output of an earlier run in the built directory; the copy must not contain it.
  write_bytes(built / "server.vqd", "left by make run");
  {
    ProgramDir dir(built);
    EXPECT_EQ(read_bytes(dir.server()), "binary");
    EXPECT_EQ(read_bytes(dir / "stylist/LanGage.xml"), "<L/>");
    EXPECT_EQ(read_bytes(dir / "need/zero.vqd"), std::string(32, '\x01'));
    EXPECT_FALSE(fs::exists(dir / "server.vqd"));
  }
  remove_tree(built);
}

TEST(ProgramDir, CopiesTheBuiltProgramAndIsRemovedWhateverTheTestBroke) {
  fs::path copy;
  {
    ProgramDir dir;
    // Kept outside the block so that the path can still be checked after dir is destroyed.
    copy = dir.path();
    EXPECT_TRUE(fs::exists(dir.server()));
    EXPECT_EQ(read_bytes(dir / "stylist/LanGage.xml"),
              read_bytes(fs::path(E2E_BUILT_PROGRAM_DIR) / "stylist/LanGage.xml"));

    // If the copy's stylist were a link to the built directory, this would delete the built file
    // as well.
    fs::remove(dir / "stylist/LanGage.xml");
    EXPECT_TRUE(fs::exists(fs::path(E2E_BUILT_PROGRAM_DIR) / "stylist/LanGage.xml"));
    // Deleting entries takes write and search permission on their directory, so for an ordinary
    // user the cleanup succeeds only after restoring the rights taken away here.
    fs::permissions(dir / "stylist", fs::perms::none);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(copy));
}

TEST(ProgramDir, CanBeHandedToTheUnprivilegedUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand files over";
  ProgramDir dir;
  dir.give_to_unprivileged_user();
  // The copy holds no server.vqd, so touch has to create it, which takes write permission on the
  // directory itself.
  Process touch({"touch", (dir / "server.vqd").string()}, std::vector<std::string>{"PATH=/usr/bin:/bin"},
                as_unprivileged);
  EXPECT_EQ(touch.wait_for(exit_timeout), std::optional<int>(0)) << touch.standard_error();
}

TEST(ProgramDir, IsNotWritableByTheUnprivilegedUserUntilHandedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  ProgramDir dir;
  Process touch({"touch", (dir / "server.vqd").string()}, std::vector<std::string>{"PATH=/usr/bin:/bin"},
                as_unprivileged);
  // The counterpart of the test above: without the handover touch cannot create the file and exits
  // with 1.
  EXPECT_EQ(touch.wait_for(exit_timeout), std::optional<int>(1));
}

}  // namespace
