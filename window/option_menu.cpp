// Building the themed option menu out of Tk's menubutton and menu.
#include "window/option_menu.h"

namespace window {

void build_option_menu(tk::Interp& interp, const std::string& button, const tk::TextVariable& variable,
                       std::string_view default_text, const std::vector<std::string>& texts,
                       const std::string& callback) {
  const std::string menu = button + ".menu";
  interp.eval({"ttk::menubutton", button, "-textvariable", variable.name()});
  interp.eval({"menu", menu, "-tearoff", "0"});
  interp.eval({button, "configure", "-menu", menu});
  for (const std::string& text : texts) {
    // The entry's command is a Tcl list, so the text reaches the callback as one argument and
    // is never read as script. The radio entry sets the variable before it runs the command.
    const std::string command = interp.eval({"list", callback, text});
    interp.eval({menu, "add", "radiobutton", "-label", text, "-variable", variable.name(), "-value", text,
                 "-command", command});
  }
  if (!default_text.empty()) variable.set(default_text);
}

}  // namespace window
