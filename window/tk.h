// Our thin layer over the Tcl/Tk 8.6 C library, and the only code that includes its headers.
//
// An Interp owns one Tcl interpreter for its whole life. Commands are always built as lists of
// words and evaluated as such, so no text that reaches Tcl through this layer is ever parsed as a
// script. Strings cross the boundary as real UTF-8 on our side and as Tcl's own modified UTF-8 on
// its side, converted with Tcl's encoding functions. A failure that escapes a command of ours, a
// Tcl background error or an X protocol error is reported on standard error and the event loop
// goes on.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;
struct Tcl_Encoding_;

namespace tk {

// A Tcl error turned into a C++ exception: what() is the interpreter's result, error_info() the
// Tcl stack trace that came with it.
class TclError : public std::runtime_error {
 public:
  TclError(const std::string& result, std::string error_info)
      : std::runtime_error(result), error_info_(std::move(error_info)) {}
  const std::string& error_info() const { return error_info_; }

 private:
  std::string error_info_;
};

// A command of ours: it receives the words after the command's name.
using Command = std::function<void(const std::vector<std::string>& args)>;

// Returns the kind of a failure for a report: "Tcl error", or the exception's type name.
std::string kind_of(const std::exception& failure);

// Writes the report of a failure that escaped the handler named `where` to standard error: the
// kind of the failure, its message and, for a Tcl error, its stack trace. Never throws.
void report_handler_failure(std::string_view where, const std::exception& failure);

class Interp {
 public:
  // Makes Tcl ready: a new interpreter whose argv is empty and whose argv0 is argv0, with Tcl's
  // script library loaded. Throws TclError when the interpreter cannot be set up.
  explicit Interp(const std::string& argv0);
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Loads Tk into the interpreter: connects to the display, creates the main window "." and
  // routes background errors and X protocol errors to our report, each kind of X error once per
  // run. A main window that another X client destroys is destroyed in Tk as well, so that the
  // event loop ends as after a close. Throws TclError when Tk cannot start.
  void init_tk();

  // Evaluates one command made of these words and returns its result. Throws TclError when the
  // command fails.
  std::string eval(const std::vector<std::string>& words);
  std::string eval(std::initializer_list<std::string_view> words);

  // Evaluates a script of our own text (never one that holds outside input). Throws TclError.
  std::string eval_script(std::string_view script);

  // Sets, or returns, the global variable `name`. Throw TclError when Tcl refuses (for reading:
  // when the variable does not exist).
  void set_var(const std::string& name, std::string_view value);
  std::string get_var(const std::string& name);

  // Registers `name` as a Tcl command that calls `command`; a failure escaping it is reported
  // with report_handler_failure under `where` and the command returns normally. Registering a name
  // again replaces the earlier command; deleting the interpreter frees them all.
  void create_command(const std::string& name, const std::string& where, Command command);

  // Runs Tk's event loop until no main window is left. Never throws.
  void main_loop();

 private:
  struct CommandData;
  class DisplayGuard;

  std::string to_utf8(std::string_view tcl_text) const;
  std::string to_tcl(std::string_view utf8_text) const;
  std::string result() const;
  void check(int code);

  Tcl_Interp* interp_;
  Tcl_Encoding_* utf8_;
  std::unique_ptr<DisplayGuard> display_guard_;
};

// A global Tcl variable used as the text variable of widgets, read and written as UTF-8.
class TextVariable {
 public:
  // Creates the variable `name` in interp, holding the empty text. Throws TclError.
  TextVariable(Interp& interp, std::string name);

  // Returns the current value. Throws TclError when the variable has been unset from Tcl.
  std::string get() const { return interp_->get_var(name_); }
  // Replaces the value. Throws TclError.
  void set(std::string_view value) const { interp_->set_var(name_, value); }
  const std::string& name() const { return name_; }

 private:
  Interp* interp_;
  std::string name_;
};

}  // namespace tk
