// The program's entry: the start-up sequence, the event loop and the exit status. Standard output
// carries only the toolkit line; every start-up failure is a report on standard error and exit
// status 1, before any window exists.
#include <clocale>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "store/locale_text.h"
#include "store/xml_reader.h"
#include "window/app.h"
#include "window/program_dir.h"
#include "window/tk.h"

namespace {

int fail_start_up(const std::string& where, const std::string& kind, const std::string& message) {
  std::cerr << "server: start-up failed " << where << ": " << kind << ": " << message << std::endl;
  return 1;
}

int fail_start_up(const std::string& where, const std::exception& failure) {
  return fail_start_up(where, tk::kind_of(failure), failure.what());
}

// The toolkit's message on one line: standard output carries exactly one line for it.
std::string one_line(std::string_view message) {
  std::string line;
  for (char c : message) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank)
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The file must exist and be well-formed; nothing is taken from it.
void read_encoding_file(const std::string& chemFS) { store::parse_document(store::read_locale_text(chemFS)); }

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::string argv0 = argc > 0 && argv[0] ? argv[0] : "";

  // Tcl is made ready here; Tk itself, which needs the display, starts with the window.
  std::unique_ptr<tk::Interp> interp;
  std::string toolkit_kind, toolkit_failure;
  try {
    interp = std::make_unique<tk::Interp>(argv0);
  } catch (const std::exception& failure) {
    toolkit_kind = tk::kind_of(failure);
    toolkit_failure = one_line(failure.what());
    std::cout << "Tk didn't import: " << toolkit_failure << std::endl;
  }

  std::string osdir;
  try {
    osdir = window::get_main_dir(argv0);
  } catch (const std::exception& failure) {
    return fail_start_up("finding the program directory", failure);
  }
  const std::string chemFS = osdir + "/" + "stylist" + "/" + "EncoDinG.xml";
  try {
    read_encoding_file(chemFS);
  } catch (const std::exception& failure) {
    return fail_start_up("reading " + chemFS, failure);
  }
  if (!interp)
    return fail_start_up("setting up the window", toolkit_kind, "Tk didn't import: " + toolkit_failure);

  std::unique_ptr<window::App> root;
  try {
    root = std::make_unique<window::App>(std::move(interp), osdir);
  } catch (const std::exception& failure) {
    return fail_start_up("building the window", failure);
  }
  root->mainloop();
  return 0;
}
