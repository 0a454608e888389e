// What the X server does to the window, in-process against a real Tk: requests it refuses, each
// kind reported once while the window goes on, and the main window destroyed by another client,
// which ends the event loop as a close does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tests/support/x_connection.h"
#include "window/tk.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Far wider than the 32,767 pixels that X allows a pixmap.
const std::string kWide(2400, 'W');

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A request that waits for the X server's reply: every error of the requests before it, and every
// event the X server sent before it, has then reached Tk's connection.
void round_trip(tk::Interp& interp) { interp.eval({"winfo", "pointerxy", "."}); }

TEST_F(AppTest, LabelsWiderThanXAreReportedOnceEachAndTheWindowGoesOn) {
  write_language_file(R"(<L><Francais ChoixServeur=")" + kWide + R"(" ChoixKadrion=")" + kWide +
                      R"(" ChoixPersonnel=")" + kWide + R"(" Login=")" + kWide + R"(" Password="p"/></L>)");
  app();
  testing::internal::CaptureStderr();
  pick_language(0);
  round_trip(app().interp());
  const auto first = lines_of(testing::internal::GetCapturedStderr());

  EXPECT_THAT(first, testing::Contains("server: failure in X_CreatePixmap: X error: BadAlloc (insufficient "
                                       "resources for operation)"));
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size()) << "a report repeated";
  for (const std::string& line : first) EXPECT_THAT(line, StartsWith("server: failure in ")) << line;
  EXPECT_EQ(text_of(top(0, 0)), kWide);
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{kWide, kWide}));

  // More wide labels fail in the same ways, redrawn or new: nothing more is reported, and the
  // handlers go on as usual.
  testing::internal::CaptureStderr();
  pick_language(0);
  pick_server(1);
  round_trip(app().interp());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cell(3, 0).size(), 2u);
  EXPECT_EQ(app().choix.get(), "ServerPerso");
  EXPECT_EQ(text_of(top(1, 1)), kWide);
}

struct DestroyedCase {
  const char* name;
  bool wrapper;  // the wrapper window around ".", which carries the title, or "."'s own window
};

TEST(TkDisplay, MainWindowDestroyedByAnotherClientEndsTheEventLoop) {
  const DestroyedCase cases[] = {{"the wrapper", true}, {"its own window", false}};
  test_support::XConnection other_client;
  for (const DestroyedCase& c : cases) {
    SCOPED_TRACE(c.name);
    tk::Interp interp("/tmp/prog");
    interp.init_tk();
    interp.eval({"ttk::label", ".l", "-text", "on screen"});
    interp.eval({"grid", ".l"});
    interp.eval({"update"});
    round_trip(interp);
    interp.eval({"update"});
    const test_support::XWindow own = std::stoul(interp.eval({"winfo", "id", "."}), nullptr, 16);
    const test_support::XWindow target = c.wrapper ? other_client.parent_of(own) : own;
    ASSERT_NE(target, 0u);

    testing::internal::CaptureStderr();
    other_client.destroy(target);
    round_trip(interp);
    interp.eval({"update"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Tk answers every command of a destroyed application with this error.
    try {
      interp.eval({"winfo", "exists", "."});
      ADD_FAILURE() << "\".\" still exists";
      continue;  // the event loop would never end
    } catch (const tk::TclError& failure) {
      EXPECT_THAT(failure.what(), HasSubstr("application has been destroyed"));
    }
    interp.main_loop();
  }
}

}  // namespace
