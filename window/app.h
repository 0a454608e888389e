// The window class App: Tk's main window "." with the values every event handler shares, the
// rows of widgets (language, server, login and password) and the handlers that build them.
//
// Widgets are themed Tk widgets named .w1, .w2, ... in the order of creation, placed with grid
// and never destroyed or moved: a later widget lies over the earlier ones of its cell. The
// attributes are public, as the handlers of every row and the save action read them.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/document.h"
#include "window/tk.h"

namespace window {

// Reading a window attribute before any event has set it.
class MissingAttribute : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A window attribute that does not exist until some event sets it. Reading it before then throws
// MissingAttribute naming it.
template <class T>
class Unset {
 public:
  explicit Unset(std::string name) : name_(std::move(name)) {}
  const T& get() const {
    if (!value_) throw MissingAttribute("App has no attribute " + name_);
    return *value_;
  }
  void set(T value) { value_ = std::move(value); }
  bool is_set() const { return value_.has_value(); }

 private:
  std::string name_;
  std::optional<T> value_;
};

class App {
 public:
  using Args = std::vector<std::string>;

  // Makes interp's Tk ready and builds the window, 640x180 with its title and the language row,
  // reading its data files from the program directory osdir. Throws tk::TclError when Tk cannot
  // start (no display, no Tk library) or refuses a widget.
  App(std::unique_ptr<tk::Interp> interp, std::string osdir);
  // The commands registered with Tcl call back into this object, so it never moves.
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  App(App&&) = delete;
  App& operator=(App&&) = delete;

  // Row builders. Each throws what Tk or a missing attribute throws, with the widgets it has
  // already placed left on screen.
  void ask_for_language();
  void ask_for_server();
  void ask_for_user();

  // The language menu's handler: reads the picked language's texts from stylist/LanGage.xml and
  // builds a new server row. Throws store::StoreError when the file cannot be read or parsed, and
  // MissingAttribute when no pick has ever found the language's element.
  void option_changed(const Args& args = {});

  // The server menu's handler: adds a Save button, records choix and, for the personal server,
  // builds the login and password rows. Throws what Tk throws.
  void server_changed(const Args& args = {});

  // Returns the cipher key text and keeps it in ElChaloR. Never throws.
  std::string ElBrassoR();

  // The Save button's command: loads the template afresh, appends one PrsP entry with choix,
  // login_var and pass_var, has TSave write server.vqd and shows the result text at column 3,
  // row 1, or "Save Error" when building the entry, writing or showing the result fails. Throws
  // store::StoreError when the template cannot be loaded (no label is added, server.vqd is not
  // touched), and tk::TclError when even the "Save Error" label cannot be shown.
  void saveconfig(const Args& args = {});

  // Writes XTstring encrypted to server.vqd of the program directory. Returns "config saved", or
  // "save error" after any failure; never throws.
  std::string TSave(const store::Document& XTstring);

  // Runs the event loop until the window is closed. Never throws.
  void mainloop();

  tk::Interp& interp() { return *interp_; }
  const std::string& osdir() const { return osdir_; }

 private:
  std::string new_widget_name();
  void place(const std::string& widget, int column, int row);
  void add_red_label();
  void add_result_label(const std::string& text);

  std::unique_ptr<tk::Interp> interp_;
  std::string osdir_;
  int widget_count_ = 0;

 public:
  std::vector<std::string> languages;
  std::vector<std::string> server;
  tk::TextVariable option_var;
  tk::TextVariable server_var;
  tk::TextVariable login_var;
  tk::TextVariable pass_var;
  std::string output_label;
  Unset<std::string> Lib_ChoixServeur{"Lib_ChoixServeur"};
  Unset<std::string> Lib_ChoixKadrion{"Lib_ChoixKadrion"};
  Unset<std::string> Lib_ChoixPersonnel{"Lib_ChoixPersonnel"};
  Unset<std::string> Lib_Login{"Lib_Login"};
  Unset<std::string> Lib_Password{"Lib_Password"};
  Unset<std::string> choix{"choix"};
  Unset<std::string> savelabel{"savelabel"};
  std::string ElChaloR;
};

}  // namespace window
