// The themed option menu: a ttk::menubutton that shows a text variable, with a drop-down menu of
// one radio entry per text. Choosing an entry, also the one shown, sets the variable to the
// entry's text and then calls the callback command with that text as its one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "window/tk.h"

namespace window {

// Builds the option menu as the menubutton `button` (its menu is `button`.menu) on `variable`,
// with one entry per text in order, each calling the Tcl command `callback`; sets the variable to
// default_text unless that is empty, without calling the callback. Throws tk::TclError when Tk
// refuses a widget.
void build_option_menu(tk::Interp& interp, const std::string& button, const tk::TextVariable& variable,
                       std::string_view default_text, const std::vector<std::string>& texts,
                       const std::string& callback);

}  // namespace window
