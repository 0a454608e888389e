// Window finding through Xlib and input through xdotool, which sends real events with XTEST.
#include "e2e/screen.h"

#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/process.h"

namespace e2e {
namespace {

const milliseconds poll_interval(10);
const milliseconds tool_timeout(10000);

template <typename Found>
auto wait_until(milliseconds timeout, std::string_view what, Found found) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto result = found()) return *result;
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("timed out waiting for " + std::string(what));
    std::this_thread::sleep_for(poll_interval);
  }
}

bool override_redirect(Display* display, XWindow window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.override_redirect;
}

}  // namespace

Screen::Screen(const VirtualDisplay& display) : x_(display.name()), environment_(display.environment()) {}

Screen::~Screen() = default;

Widget Screen::describe(XWindow window) {
  Widget widget;
  widget.window = window;
  XWindow root, child;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(x_.display(), window, &root, &widget.x, &widget.y, &width, &height, &border, &depth);
  widget.width = static_cast<int>(width);
  widget.height = static_cast<int>(height);
  XTranslateCoordinates(x_.display(), window, root, 0, 0, &widget.root.x, &widget.root.y, &child);
  return widget;
}

std::vector<XWindow> Screen::viewable_children(XWindow parent) {
  XWindow root, parent_of;
  XWindow* children = nullptr;
  unsigned count = 0;
  std::vector<XWindow> viewable;
  if (!XQueryTree(x_.display(), parent, &root, &parent_of, &children, &count)) return viewable;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x_.display(), children[i], &attributes) && attributes.map_state == IsViewable)
      viewable.push_back(children[i]);
  }
  if (children) XFree(children);
  return viewable;
}

Widget Screen::find_toplevel(std::string_view title, milliseconds timeout) {
  return wait_until(timeout, "a window titled \"" + std::string(title) + "\"",
                    [&]() -> std::optional<Widget> {
                      for (XWindow window : viewable_children(DefaultRootWindow(x_.display())))
                        if (x_.title_of(window) == title) return describe(window);
                      return std::nullopt;
                    });
}

std::vector<Widget> Screen::widgets(const Widget& toplevel) {
  // Tk wraps each toplevel's own window in a wrapper window, which carries the title.
  std::vector<Widget> found;
  for (XWindow content : viewable_children(toplevel.window))
    for (XWindow child : viewable_children(content)) found.push_back(describe(child));
  return found;
}

std::vector<Widget> Screen::wait_for_widgets(const Widget& toplevel,
                                             const std::function<bool(const std::vector<Widget>&)>& ready,
                                             std::string_view what, milliseconds timeout) {
  std::vector<Widget> before;
  return wait_until(timeout, what, [&]() -> std::optional<std::vector<Widget>> {
    std::vector<Widget> now = widgets(toplevel);
    bool settled = ready(now) && now == before;
    before = std::move(now);
    if (settled) return before;
    return std::nullopt;
  });
}

std::vector<Widget> Screen::wait_for_widget_count(const Widget& toplevel, std::size_t count) {
  return wait_for_widgets(
      toplevel, [count](const std::vector<Widget>& now) { return now.size() == count; },
      std::to_string(count) + " widgets");
}

void Screen::xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  test_support::run_tool(std::move(arguments), environment_, tool_timeout);
}

void Screen::click(Point at) {
  xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
}

void Screen::press_keys(const std::vector<std::string>& keysyms) {
  std::vector<std::string> arguments{"key", "--delay", "20"};
  arguments.insert(arguments.end(), keysyms.begin(), keysyms.end());
  xdotool(std::move(arguments));
}

void Screen::type(std::string_view text) {
  // A character outside the keyboard map is typed by mapping it onto a spare key code for one
  // key press, and a program reads that mapping only when it handles the key: a slow program
  // (under the sanitizers, on a busy machine) may find it gone already. Such characters go one by
  // one with a long pause; runs of ASCII, which are always mapped, go quickly.
  while (!text.empty()) {
    const bool ascii = static_cast<unsigned char>(text.front()) < 0x80;
    std::size_t length = 1;
    if (ascii) {
      while (length < text.size() && static_cast<unsigned char>(text[length]) < 0x80) ++length;
    } else {
      while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    }
    xdotool({"type", "--delay", ascii ? "40" : "250", "--", std::string(text.substr(0, length))});
    text.remove_prefix(length);
  }
}

void Screen::type_into(const Widget& entry, std::string_view text) {
  click(entry.center());
  type(text);
}

std::vector<Widget> Screen::posted_menus() {
  // A posted Tk menu is an override-redirect window straight under the root.
  std::vector<Widget> menus;
  for (XWindow window : viewable_children(DefaultRootWindow(x_.display())))
    if (override_redirect(x_.display(), window)) menus.push_back(describe(window));
  return menus;
}

Widget Screen::wait_for_posted_menu(milliseconds timeout) {
  return wait_until(timeout, "the menu to open", [&]() -> std::optional<Widget> {
    std::vector<Widget> menus = posted_menus();
    if (menus.size() == 1) return menus.front();
    return std::nullopt;
  });
}

void Screen::choose(const Widget& menu_button, int index, int entry_count) {
  if (index < 0 || index >= entry_count) throw std::out_of_range("no such menu entry");
  click(menu_button.center());
  Widget menu = wait_for_posted_menu(milliseconds(5000));
  // The entries of a menu without a tear-off entry share its height equally.
  int entry_height = menu.height / entry_count;
  click({menu.center().x, menu.root.y + entry_height * index + entry_height / 2});
  wait_until(milliseconds(5000), "the menu to close", [&]() -> std::optional<bool> {
    if (posted_menus().empty()) return true;
    return std::nullopt;
  });
}

void Screen::close(const Widget& toplevel) { x_.request_close(toplevel.window); }

void Screen::destroy(const Widget& toplevel) { x_.destroy(toplevel.window); }

}  // namespace e2e
