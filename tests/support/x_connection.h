// A test's own connection to an X server, for finding top-level windows, asking them to close the
// way a window manager does and destroying them as another client may. Errors about windows that
// vanish while a test looks at them are ignored: other programs' windows come and go on a shared
// display.
#pragma once

#include <string>

struct _XDisplay;

namespace test_support {

using XWindow = unsigned long;

class XConnection {
 public:
  // Connects to display_name, or to $DISPLAY when it is empty; throws std::runtime_error when it
  // cannot.
  explicit XConnection(const std::string& display_name = {});
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // The Xlib connection itself, for the calls a caller makes on its own.
  _XDisplay* display() const { return display_; }

  // Returns the window's title (WM_NAME), or the empty text when it has none or is gone.
  std::string title_of(XWindow window) const;

  // Returns a top-level window whose WM_CLASS instance name is `instance`, or 0 when there is none.
  XWindow find_by_instance(const std::string& instance) const;

  // Sends window a WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol; throws
  // std::runtime_error when it cannot be sent.
  void request_close(XWindow window) const;

  // Destroys window, as `xdotool windowclose` does, and returns once the X server has done it.
  void destroy(XWindow window) const;

  // Returns the window's parent, or 0 when it has none or is gone.
  XWindow parent_of(XWindow window) const;

 private:
  _XDisplay* display_;
};

}  // namespace test_support
