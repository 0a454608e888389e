// The window class App: construction, the row builders, the handlers of the two menus and Save.
#include "window/app.h"

#include "store/codec.h"
#include "store/document_writer.h"
#include "store/settings.h"
#include "store/template_loader.h"
#include "window/label_texts.h"
#include "window/option_menu.h"

namespace window {

namespace {

// The same names are registered with the interpreter and handed to the widgets as their commands,
// so both uses have to agree.
constexpr const char* kOptionChanged = "::dastrel::option_changed";
constexpr const char* kServerChanged = "::dastrel::server_changed";
constexpr const char* kSaveconfig = "::dastrel::saveconfig";

// Tk's main window comes first, before any variable or widget of the window.
std::unique_ptr<tk::Interp> with_tk(std::unique_ptr<tk::Interp> interp) {
  interp->init_tk();
  return interp;
}

}  // namespace

// Members are initialised in the order the class declares them, so interp_ must stay declared
// before the text variables, which are built on it. The namespace has to exist before commands are
// created in it, and the commands before the language row that refers to them. The handlers
// capture this, so the App must not move while they are registered.
App::App(std::unique_ptr<tk::Interp> interp, std::string osdir)
    : interp_(with_tk(std::move(interp))),
      osdir_(std::move(osdir)),
      languages{"Francais", "English"},
      option_var(*interp_, "option_var"),
      server_var(*interp_, "server_var"),
      login_var(*interp_, "login_var"),
      pass_var(*interp_, "pass_var") {
  interp_->eval({"wm", "geometry", ".", "640x180"});
  interp_->eval({"wm", "title", ".", "Dastrel Web Server Configuration"});
  login_var.set("");
  pass_var.set("");
  interp_->eval_script("namespace eval ::dastrel {}");
  interp_->create_command(kOptionChanged, "handler option_changed", [this](const Args& args) { option_changed(args); });
  interp_->create_command(kServerChanged, "handler server_changed", [this](const Args& args) { server_changed(args); });
  interp_->create_command(kSaveconfig, "handler saveconfig", [this](const Args& args) { saveconfig(args); });
  ask_for_language();
}

// The counter only goes up, so a name is never reused and a new widget cannot clash with one still
// on screen.
std::string App::new_widget_name() { return ".w" + std::to_string(++widget_count_); }

void App::place(const std::string& widget, int column, int row) {
  interp_->eval({"grid", widget, "-column", std::to_string(column), "-row", std::to_string(row), "-sticky", "w",
                 "-padx", "5", "-pady", "5"});
}

// The label starts without text. output_label keeps the name of the newest one, while the older
// ones stay in the same cell.
void App::add_red_label() {
  const std::string label = new_widget_name();
  interp_->eval({"ttk::label", label, "-foreground", "red"});
  output_label = label;
  place(label, 0, 1);
}

void App::ask_for_language() {
  const std::string label = new_widget_name();
  interp_->eval({"ttk::label", label, "-text", "Language:"});
  place(label, 0, 0);
  const std::string option_menu = new_widget_name();
  build_option_menu(*interp_, option_menu, option_var, languages.at(0), languages, kOptionChanged);
  place(option_menu, 1, 0);
  add_red_label();
}

// Needs the texts and the server list that option_changed fills: get() throws on a missing text
// and at(0) on an empty list. The new label goes into column 0, row 0 and covers "Language:".
void App::ask_for_server() {
  const std::string label = new_widget_name();
  interp_->eval({"ttk::label", label, "-text", Lib_ChoixServeur.get()});
  place(label, 0, 0);
  const std::string option_menu = new_widget_name();
  build_option_menu(*interp_, option_menu, server_var, server.at(0), server, kServerChanged);
  place(option_menu, 3, 0);
  add_red_label();
}

// The entries are bound to the variables by name, so typed text is in login_var and pass_var by
// the time Save reads them, with no handler in between. Each password character is displayed as a
// 0.
void App::ask_for_user() {
  const std::string labellogin = new_widget_name();
  interp_->eval({"ttk::label", labellogin, "-text", Lib_Login.get()});
  place(labellogin, 1, 1);
  const std::string entrylogin = new_widget_name();
  interp_->eval({"ttk::entry", entrylogin, "-textvariable", login_var.name(), "-width", "18"});
  place(entrylogin, 2, 1);
  const std::string labelpass = new_widget_name();
  interp_->eval({"ttk::label", labelpass, "-text", Lib_Password.get()});
  place(labelpass, 1, 2);
  const std::string entrypass = new_widget_name();
  interp_->eval({"ttk::entry", entrypass, "-textvariable", pass_var.name(), "-width", "18", "-show", "0"});
  place(entrypass, 2, 2);
}

void App::option_changed(const Args&) {
  const std::string chemFS = osdir_ + "/" + "stylist" + "/" + "LanGage.xml";
  // When the file has no element for the picked language, the texts of the last successful pick
  // stay in use. If there was none, the first get() below throws and no server row is built.
  if (auto texts = read_label_texts(chemFS, option_var.get())) {
    Lib_ChoixServeur.set(std::move(texts->ChoixServeur));
    Lib_ChoixKadrion.set(std::move(texts->ChoixKadrion));
    Lib_ChoixPersonnel.set(std::move(texts->ChoixPersonnel));
    Lib_Login.set(std::move(texts->Login));
    Lib_Password.set(std::move(texts->Password));
  }
  server = {Lib_ChoixKadrion.get(), Lib_ChoixPersonnel.get()};
  ask_for_server();
}

void App::server_changed(const Args&) {
  const std::string save = new_widget_name();
  interp_->eval({"ttk::button", save, "-command", kSaveconfig, "-text", "Save"});
  place(save, 3, 2);
  // The menu yields the displayed text, so the choice is recognised by comparing it with the
  // current labels. Were both labels the same, both tests would hold and "ServerPerso" would win.
  // Picking Kadrion after the personal server leaves the login and password rows on screen.
  if (server_var.get() == Lib_ChoixKadrion.get()) choix.set("ServerKadrion");
  if (server_var.get() == Lib_ChoixPersonnel.get()) {
    choix.set("ServerPerso");
    ask_for_user();
  }
}

std::string App::ElBrassoR() {
  ElChaloR = std::string(store::settings::key_text);
  return ElChaloR;
}

void App::add_result_label(const std::string& text) {
  const std::string label = new_widget_name();
  interp_->eval({"ttk::label", label, "-text", text});
  place(label, 3, 1);
}

void App::saveconfig(const Args&) {
  // A template that cannot be loaded is the event loop's to report: no label, nothing written.
  ElBrassoR();
  // ElChaloR is empty until ElBrassoR has run, so that call must come before the key is made.
  const store::CipherKey template_key{store::key_bytes(ElChaloR), store::configured_iv()};
  store::Document XTstring = store::startX(osdir_, template_key);
  try {
    store::Element& racine = XTstring.documentElement();
    store::Element& element = XTstring.createElement("PrsP");
    // Throws when no server has been picked yet; the catch block then shows "Save Error" before
    // anything is written.
    element.setAttribute("ChoixServeur", choix.get());
    element.setAttribute("Login", login_var.get());
    element.setAttribute("Password", pass_var.get());
    racine.appendChild(element);
    // TSave turns its own failures into a text, so a failed write appears as "save error" through
    // the normal path. The catch block below covers building the entry and showing the label.
    savelabel.set(TSave(XTstring));
    add_result_label(savelabel.get());
  } catch (...) {
    add_result_label("Save Error");
  }
}

// Sets the key text again itself, so it does not depend on saveconfig having done so. The key and
// path are made inside the try block, so failures there also come back as the error text.
std::string App::TSave(const store::Document& XTstring) {
  try {
    ElBrassoR();
    const store::CipherKey key{store::key_bytes(ElChaloR), store::configured_iv()};
    const std::string rept = osdir_ + "/" + "server.vqd";
    return std::string(store::write_config(XTstring, rept, key));
  } catch (...) {
    return std::string(store::save_error);
  }
}

void App::mainloop() { interp_->main_loop(); }

}  // namespace window
