// What the tests need of X itself: finding a program's top-level window and asking it to close
// the way a window manager does (a WM_DELETE_WINDOW client message).
#pragma once

#include <string>

namespace x11 {

// Returns the top-level window whose WM_CLASS instance name is `instance`, or 0 when there is
// none or no display can be opened.
unsigned long find_window(const std::string& instance);

// Returns the window's title (WM_NAME), or the empty text.
std::string title_of(unsigned long window);

// Sends the window manager's close request to window. Returns false when no display opens.
bool request_close(unsigned long window);

}  // namespace x11
