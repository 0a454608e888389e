// Seeing and driving a program's window through the X server alone, as a user does: windows found
// by their title and geometry, real pointer clicks and key presses (xdotool, through XTEST), and
// the close request a window manager would send, and the destruction another client may do.
// Nothing here calls into the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/virtual_display.h"
#include "tests/support/x_connection.h"

namespace e2e {

using std::chrono::milliseconds;
using test_support::XWindow;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// One X window: Tk gives every widget its own. Coordinates are relative to the parent's inside,
// `root` is the top-left corner on the screen.
struct Widget {
  XWindow window = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  Point root;

  Point center() const { return {root.x + width / 2, root.y + height / 2}; }
  bool operator==(const Widget&) const = default;
};

class Screen {
 public:
  // Connects to the display; throws std::runtime_error when it cannot.
  explicit Screen(const VirtualDisplay& display);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Waits up to `timeout` for a mapped top-level window with this title; returns it, throws
  // std::runtime_error when none appears in time.
  Widget find_toplevel(std::string_view title, milliseconds timeout = milliseconds(5000));

  // The mapped widgets inside a toplevel (the children of its content window), in stacking order
  // from bottom to top, so that of overlapping widgets the later one is drawn on top.
  std::vector<Widget> widgets(const Widget& toplevel);

  // Waits up to `timeout` until the toplevel's widgets satisfy `ready` and have stayed the same
  // over two looks in a row, so that a layout still being applied is not taken for the result;
  // returns them, throws std::runtime_error naming `what` when they never do.
  std::vector<Widget> wait_for_widgets(const Widget& toplevel,
                                       const std::function<bool(const std::vector<Widget>&)>& ready,
                                       std::string_view what, milliseconds timeout = milliseconds(5000));
  // The same, for a toplevel that holds exactly `count` widgets.
  std::vector<Widget> wait_for_widget_count(const Widget& toplevel, std::size_t count);

  // Moves the pointer to a point of the screen and clicks the first button there.
  void click(Point at);
  // Presses and releases keys named by their keysyms ("Return", "Down", "ctrl+a").
  void press_keys(const std::vector<std::string>& keysyms);
  // Types UTF-8 text into the widget that has the keyboard focus, characters outside the
  // keyboard map included.
  void type(std::string_view text);
  // Clicks into an entry field and types text into it.
  void type_into(const Widget& entry, std::string_view text);

  // Opens an option menu by clicking its menu button and clicks its entry `index` (from 0) of
  // `entry_count`; returns once the menu has closed again. Throws std::runtime_error when the
  // menu does not open or close in time.
  void choose(const Widget& menu_button, int index, int entry_count);

  // Asks the toplevel to close the way a window manager does: a WM_DELETE_WINDOW message of the
  // WM_PROTOCOLS protocol.
  void close(const Widget& toplevel);

  // Destroys the toplevel as another X client may (`xdotool windowclose` does this); returns once
  // the X server has destroyed it.
  void destroy(const Widget& toplevel);

 private:
  Widget describe(XWindow window);
  std::vector<XWindow> viewable_children(XWindow parent);
  std::vector<Widget> posted_menus();
  Widget wait_for_posted_menu(milliseconds timeout);
  void xdotool(std::vector<std::string> arguments);

  test_support::XConnection x_;
  std::vector<std::string> environment_;
};

}  // namespace e2e
