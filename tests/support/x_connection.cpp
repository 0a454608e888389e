// Xlib calls behind XConnection.
#include "tests/support/x_connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace test_support {
namespace {

// Xlib ignores the returned value; the failed call reports through its own result.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool has_instance(Display* display, Window window, const std::string& instance) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  // Compares the instance name, not the class name, which the same hint carries.
  const bool match = hint.res_name && instance == hint.res_name;
  // Xlib allocated both strings, and the caller has to free them.
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// Tk puts each toplevel in a wrapper under the root, so two levels below the root are searched.
Window search(Display* display, Window window, const std::string& instance, int depth) {
  if (has_instance(display, window, instance)) return window;
  if (depth == 0) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i)
    found = search(display, children[i], instance, depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

XConnection::XConnection(const std::string& display_name)
    : display_(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str())) {
  if (!display_)
    throw std::runtime_error("cannot open the display " + (display_name.empty() ? "$DISPLAY" : display_name));
  // Xlib's default handler would end the test process over a window that has just gone.
  XSetErrorHandler(ignore_x_error);
}

XConnection::~XConnection() { XCloseDisplay(display_); }

std::string XConnection::title_of(XWindow window) const {
  char* name = nullptr;
  // A window without a name, or one already gone, gives an empty title.
  if (!XFetchName(display_, window, &name) || !name) return {};
  std::string title(name);
  XFree(name);
  return title;
}

XWindow XConnection::find_by_instance(const std::string& instance) const {
  // Depth 2 covers the root, its children and their children; 0 means that nothing matched.
  return search(display_, DefaultRootWindow(display_), instance, 2);
}

// Asks politely, as a window manager does: the program receives WM_DELETE_WINDOW and decides for
// itself what to do, so the window may still exist on return.
void XConnection::request_close(XWindow window) const {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  // Format 32 makes the data an array of longs, with the protocol atom first and the time second.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  if (!XSendEvent(display_, window, False, NoEventMask, &event))
    throw std::runtime_error("cannot send the close request");
  // XSendEvent only queues the request; without the flush it could sit in the buffer while the
  // test waits.
  XFlush(display_);
}

void XConnection::destroy(XWindow window) const {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

XWindow XConnection::parent_of(XWindow window) const {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

}  // namespace test_support
