// The real `server` with label texts too wide for X, whose drawing the X server refuses: the
// program reports each kind of refusal once on standard error and runs on until it is closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "e2e/harness.h"

using namespace e2e;
using namespace test_support;
using testing::HasSubstr;

namespace {

TEST(WideLabels, RefusedDrawingIsReportedOnceAndTheProgramRunsUntilClosed) {
  VirtualDisplay display;
  ProgramDir dir;
  // Far wider than the 32,767 pixels that X allows a pixmap.
  const std::string wide(2400, 'W');
  write_bytes(dir / "stylist" / "LanGage.xml", R"(<L><Francais ChoixServeur=")" + wide +
                                                   R"(" ChoixKadrion=")" + wide + R"(" ChoixPersonnel=")" +
                                                   wide + R"(" Login=")" + wide + R"(" Password="p"/></L>)");
  Process server({dir.server().string()}, display.environment());
  Screen screen(display);
  const Widget window = screen.find_toplevel(window_title);
  screen.choose(Grid(screen.wait_for_widget_count(window, 3), {0, 1}, {0, 1}).at(1, 0), 0, 2);
  // The server row, drawn (or refused) and still running.
  screen.wait_for_widget_count(window, 6);
  EXPECT_EQ(server.wait_for(milliseconds(0)), std::nullopt);

  screen.close(window);
  EXPECT_EQ(server.wait_for(exit_timeout), std::optional<int>(0));
  // The program waits for the X server's last answers before it ends, so the report is there.
  const std::string report = server.standard_error();
  EXPECT_THAT(report, HasSubstr("server: failure in X_CreatePixmap: X error: BadAlloc"));
  std::istringstream in(report);
  std::set<std::string> seen;
  for (std::string line; std::getline(in, line);) {
    EXPECT_THAT(line, HasSubstr(": X error: "));
    EXPECT_TRUE(seen.insert(line).second) << "repeated: " << line;
  }
  EXPECT_EQ(server.standard_output(), "");
}

}  // namespace
