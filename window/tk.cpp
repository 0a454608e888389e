// The Tcl/Tk boundary: interpreter life, list evaluation, variables, our commands, string
// conversion between UTF-8 and Tcl's modified UTF-8, and the report of escaped failures.
#include "window/tk.h"

#include <cxxabi.h>
#include <tcl.h>
#include <tk.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <typeinfo>

namespace tk {

namespace {

// Tcl owns the string; a DString frees it whatever happens to the copy.
class DString {
 public:
  DString() { Tcl_DStringInit(&ds_); }
  ~DString() { Tcl_DStringFree(&ds_); }
  // A copy would share the original's buffer, and both destructors would then free it.
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  Tcl_DString* get() { return &ds_; }
  // The explicit length keeps zero bytes inside the text, which would otherwise cut it short.
  std::string str() { return std::string(Tcl_DStringValue(&ds_), Tcl_DStringLength(&ds_)); }

 private:
  Tcl_DString ds_;
};

// Tcl_FindExecutable sets state for the whole process and belongs before the first interpreter is
// created. Only the first argv0 counts; later interpreters skip the call.
void find_executable_once(const std::string& argv0) {
  static std::once_flag done;
  std::call_once(done, [&] { Tcl_FindExecutable(argv0.c_str()); });
}

}  // namespace

std::string kind_of(const std::exception& failure) {
  if (dynamic_cast<const TclError*>(&failure)) return "Tcl error";
  const char* mangled = typeid(failure).name();
  int status = 0;
  // __cxa_demangle returns malloc'd memory, hence std::free as the deleter. If it fails, the
  // mangled name is reported instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : mangled;
}

void report_handler_failure(std::string_view where, const std::exception& failure) {
  try {
    std::cerr << "server: failure in " << where << ": " << kind_of(failure) << ": " << failure.what() << '\n';
    if (auto* tcl = dynamic_cast<const TclError*>(&failure); tcl && !tcl->error_info().empty()) {
      std::cerr << tcl->error_info() << '\n';
    }
    std::cerr.flush();
  } catch (...) {
    // Nowhere left to report to.
  }
}

// The record Tcl keeps for one registered command. Tcl's C interface takes plain function
// pointers, so call and free are static and find their state through the client data.
struct Interp::CommandData {
  Interp* owner;
  std::string name;
  Command command;

  static int call(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* self = static_cast<CommandData*>(data);
    try {
      std::vector<std::string> args;
      args.reserve(objc > 0 ? objc - 1 : 0);
      // objv[0] is the command's own name, so the arguments start at 1: three words give two
      // arguments.
      for (int i = 1; i < objc; ++i) {
        int length = 0;
        const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
        args.push_back(self->owner->to_utf8(std::string_view(bytes, length)));
      }
      self->command(args);
    } catch (const std::exception& failure) {
      report_handler_failure(self->name, failure);
    } catch (...) {
      report_handler_failure(self->name, std::runtime_error("unknown failure"));
    }
    // Evaluations made by the handler may have left a result behind; clearing it gives the Tcl
    // caller an empty one. TCL_OK is returned after a failure too, as it has already been reported
    // and no exception may cross Tcl's C frames.
    Tcl_ResetResult(interp);
    return TCL_OK;
  }

  // Tcl calls this when the command is deleted or replaced, which makes it the one place where the
  // record is released.
  static void free(ClientData data) { delete static_cast<CommandData*>(data); }
};

Interp::Interp(const std::string& argv0) {
  find_executable_once(argv0);
  interp_ = Tcl_CreateInterp();
  utf8_ = Tcl_GetEncoding(interp_, "utf-8");
  try {
    // check throws for TCL_ERROR, taking its message from the interpreter's result. The encoding
    // must exist before the set_var calls below, which convert their text with it.
    if (!utf8_) check(TCL_ERROR);
    // The program takes no options: Tk must find none when it reads argv.
    Tcl_SetVar2Ex(interp_, "argv", nullptr, Tcl_NewListObj(0, nullptr), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp_, "argc", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    set_var("argv0", argv0);
    set_var("tcl_interactive", "0");
    check(Tcl_Init(interp_));
  } catch (...) {
    // The destructor does not run for a constructor that throws, so both resources are released
    // here.
    if (utf8_) Tcl_FreeEncoding(utf8_);
    Tcl_DeleteInterp(interp_);
    throw;
  }
}

Interp::~Interp() {
  Tcl_FreeEncoding(utf8_);
  Tcl_DeleteInterp(interp_);
}

void Interp::init_tk() {
  check(Tk_Init(interp_));
  // Background errors come to our report instead of Tk's error dialog. Tcl passes the message
  // and the options dictionary, which holds the stack trace.
  create_command("::dastrel_background_error", "a background event", [this](const std::vector<std::string>& args) {
    // The lambda holds this, which stays valid because an Interp cannot be copied or moved and its
    // commands end with its interpreter.
    std::string message = args.empty() ? std::string() : args[0];
    std::string trace;
    if (args.size() > 1) {
      try {
        trace = eval({"dict", "get", args[1], "-errorinfo"});
      } catch (const TclError&) {
        // No stack trace given: the message alone is reported.
      }
    }
    // Thrown to reach the catch in CommandData::call, so a background error is reported the same
    // way as a failing handler, with its trace.
    throw TclError(message, trace);
  });
  eval({"interp", "bgerror", "", "::dastrel_background_error"});
}

std::string Interp::eval(const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const auto& word : words) {
    std::string text = to_tcl(word);
    Tcl_Obj* obj = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
    // A new object has a reference count of zero. Our own reference keeps each word alive during
    // the evaluation, whatever the command does with it.
    Tcl_IncrRefCount(obj);
    objv.push_back(obj);
  }
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  // The references are dropped before check, which may throw. The result belongs to the
  // interpreter and is still there to be read afterwards.
  for (Tcl_Obj* obj : objv) Tcl_DecrRefCount(obj);
  check(code);
  return result();
}

std::string Interp::eval(std::initializer_list<std::string_view> words) {
  // Naming the vector type selects the other overload; passing the list on would call this one
  // again.
  return eval(std::vector<std::string>(words.begin(), words.end()));
}

std::string Interp::eval_script(std::string_view script) {
  std::string text = to_tcl(script);
  check(Tcl_EvalEx(interp_, text.data(), static_cast<int>(text.size()), TCL_EVAL_GLOBAL));
  return result();
}

void Interp::set_var(const std::string& name, std::string_view value) {
  std::string text = to_tcl(value);
  Tcl_Obj* obj = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
  // The variable takes over the new object, so no reference is counted here. TCL_LEAVE_ERR_MSG
  // puts the reason for a refusal into the result, where check finds it.
  if (!Tcl_SetVar2Ex(interp_, to_tcl(name).c_str(), nullptr, obj, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
    check(TCL_ERROR);
  }
}

std::string Interp::get_var(const std::string& name) {
  Tcl_Obj* obj = Tcl_GetVar2Ex(interp_, to_tcl(name).c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  // check does not return for TCL_ERROR, so obj is not null below.
  if (!obj) check(TCL_ERROR);
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return to_utf8(std::string_view(bytes, length));
}

void Interp::create_command(const std::string& name, const std::string& where, Command command) {
  // From here on Tcl owns the record and releases it through CommandData::free.
  auto* data = new CommandData{this, where, std::move(command)};
  Tcl_CreateObjCommand(interp_, to_tcl(name).c_str(), &CommandData::call, data, &CommandData::free);
}

void Interp::main_loop() { Tk_MainLoop(); }

// Tcl stores a zero character as the two bytes C0 80, so "a", zero, "b" takes four bytes there and
// three here.
std::string Interp::to_utf8(std::string_view tcl_text) const {
  DString out;
  Tcl_UtfToExternalDString(utf8_, tcl_text.data(), static_cast<int>(tcl_text.size()), out.get());
  return out.str();
}

// The reverse conversion leaves no zero byte inside the text, which is why names can be passed on
// with c_str().
std::string Interp::to_tcl(std::string_view utf8_text) const {
  DString out;
  Tcl_ExternalToUtfDString(utf8_, utf8_text.data(), static_cast<int>(utf8_text.size()), out.get());
  return out.str();
}

std::string Interp::result() const {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(Tcl_GetObjResult(interp_), &length);
  return to_utf8(std::string_view(bytes, length));
}

// The message and trace are copied before the reset, since resetting discards the result. The
// reset keeps an old error text from being taken for a later command's result.
void Interp::check(int code) {
  if (code == TCL_OK) return;
  std::string message = result();
  Tcl_Obj* info = Tcl_GetVar2Ex(interp_, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
  std::string error_info;
  if (info) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(info, &length);
    error_info = to_utf8(std::string_view(bytes, length));
  }
  Tcl_ResetResult(interp_);
  throw TclError(message, error_info);
}

// Setting the variable at once makes it exist, so get works before any widget or caller has
// written to it. Only a pointer to interp is kept, so the Interp must outlive this object.
TextVariable::TextVariable(Interp& interp, std::string name) : interp_(&interp), name_(std::move(name)) {
  set("");
}

}  // namespace tk
