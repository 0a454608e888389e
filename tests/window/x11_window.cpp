// Finding and closing windows with Xlib.
#include "x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace x11 {

namespace {

// Windows of other processes come and go while we look; a vanished one is simply no match.
int ignore_errors(Display*, XErrorEvent*) { return 0; }


// Lets the smart pointer close the connection on every return path, early ones included.
struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// Xlib's default error handler ends the process, so ours is installed before any request is made.
// It applies to the whole process and stays in place. The pointer is empty when no display can be
// opened.
DisplayPtr open_display() {
  XSetErrorHandler(ignore_errors);
  return DisplayPtr(XOpenDisplay(nullptr));
}

// Xlib allocates both strings and the caller must free them, so the comparison is done before the
// XFree calls. Either may be null.
bool has_instance(Display* display, Window window, const std::string& instance) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  const bool match = hint.res_name && instance == hint.res_name;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// Searches depth first, testing the window itself before its children, and stops at the first
// match. A depth of 2 from the root reaches grandchildren, which is where a program's window sits
// once a window manager has put a frame around it. 0 means no match.
Window search(Display* display, Window window, const std::string& instance, int depth) {
  if (has_instance(display, window, instance)) return window;
  if (depth == 0) return 0;
  Window root_return = 0, parent = 0, *kids = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root_return, &parent, &kids, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = search(display, kids[i], instance, depth - 1);
  if (kids) XFree(kids);
  return found;
}

}  // namespace

unsigned long find_window(const std::string& instance) {
  DisplayPtr display = open_display();
  if (!display) return 0;
  return search(display.get(), DefaultRootWindow(display.get()), instance, 2);
}

std::string title_of(unsigned long window) {
  DisplayPtr display = open_display();
  if (!display) return "";
  char* name = nullptr;
  std::string title;
  if (XFetchName(display.get(), window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// True says only that the request was sent: the receiving program decides whether and when to
// close.
bool request_close(unsigned long window) {
  DisplayPtr display = open_display();
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
  return true;
}

}  // namespace x11
