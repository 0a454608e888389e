// The in-process window fixture.
#include "app_fixture.h"

#include <algorithm>

#include "tests/support/file_bytes.h"

// Drives the window through Tcl commands: the helpers go through tcl(), which calls app(), so the
// first one a test uses builds the window on the temporary program directory. SetUp has written
// the language file by then, and a test may replace it before or after that. The helpers that pick
// or type finish with Tk's update, so a test can check the result at once.
const char* const kLanguageFile = R"(<?xml version="1.0" encoding="utf-8"?>
<LanGage>
  <Francais ChoixServeur="Choix du serveur :" ChoixKadrion="Serveur Kadrion" ChoixPersonnel="Serveur personnel" Login="Identifiant :" Password="Mot de passe :"/>
  <English ChoixServeur="Server choice:" ChoixKadrion="Kadrion server" ChoixPersonnel="Personal server" Login="Login:" Password="Password:"/>
</LanGage>
)";

void AppTest::SetUp() {
  std::filesystem::create_directory(dir_ / "stylist");
  write_language_file(kLanguageFile);
}

void AppTest::TearDown() { app_.reset(); }

void AppTest::write_language_file(const std::string& text) { test_support::write_bytes(language_file(), text); }

std::string AppTest::language_file() const { return (dir_ / "stylist" / "LanGage.xml").string(); }

window::App& AppTest::app() {
  if (!app_) {
    app_ = std::make_unique<window::App>(std::make_unique<tk::Interp>((dir_ / "server").string()), dir_.string());
    app_->interp().eval({"update"});
  }
  return *app_;
}

std::string AppTest::tcl(std::initializer_list<std::string_view> words) { return app().interp().eval(words); }

std::vector<std::string> AppTest::list(const std::string& tcl_list) {
  std::vector<std::string> items;
  // Tcl's own llength and lindex take the list apart, so an element with spaces, such as "Serveur
  // personnel", comes back whole and without its braces.
  const int n = std::stoi(tcl({"llength", tcl_list}));
  for (int i = 0; i < n; ++i) items.push_back(tcl({"lindex", tcl_list, std::to_string(i)}));
  return items;
}

std::vector<std::string> AppTest::cell(int column, int row) {
  return list(tcl({"grid", "slaves", ".", "-column", std::to_string(column), "-row", std::to_string(row)}));
}

std::string AppTest::top(int column, int row) {
  const auto widgets = cell(column, row);
  // An empty cell gives the empty string; front() needs at least one element.
  return widgets.empty() ? std::string() : widgets.front();
}

std::string AppTest::text_of(const std::string& widget) { return tcl({widget, "cget", "-text"}); }

void AppTest::pick(int column, int row, int index) {
  tcl({top(column, row) + ".menu", "invoke", std::to_string(index)});
  tcl({"update"});
}

std::vector<std::string> AppTest::menu_labels(int column, int row) {
  const std::string menu = top(column, row) + ".menu";
  std::vector<std::string> labels;
  // "end" gives the last index, not a count, hence the <= below: two entries give 1, and entries 0
  // and 1 are read. An empty menu has no number here, and stoi throws.
  const int last = std::stoi(tcl({menu, "index", "end"}));
  for (int i = 0; i <= last; ++i) labels.push_back(tcl({menu, "entrycget", std::to_string(i), "-label"}));
  return labels;
}

void AppTest::type_into(const std::string& entry, const std::string& text) {
  // Tk delivers key events to the widget with the focus; -force takes it even when another
  // program's window has it.
  tcl({"focus", "-force", entry});
  tcl({"update"});
  // The cast matters where char is signed: the byte 0xF0 would be negative there and pass as
  // ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    tcl({entry, "insert", "insert", text});
  } else {
    // A letter or digit is its own keysym name. A space or punctuation mark has a longer one, so
    // text for this branch must keep to letters and digits.
    for (char c : text) tcl({"event", "generate", entry, "<KeyPress>", "-keysym", std::string(1, c)});
  }
  tcl({"update"});
}

std::string AppTest::widget_on_top_at(const std::string& widget) {
  // Other tests' windows share the display; ours is raised until no foreign window covers it.
  std::string found;
  for (int attempt = 0; attempt < 20 && found.empty(); ++attempt) {
    tcl({"raise", "."});
    tcl({"update"});
    // Screen coordinates of the middle: a left edge at 100 and a width of 80 give 140.
    const int x = std::stoi(tcl({"winfo", "rootx", widget})) + std::stoi(tcl({"winfo", "width", widget})) / 2;
    const int y = std::stoi(tcl({"winfo", "rooty", widget})) + std::stoi(tcl({"winfo", "height", widget})) / 2;
    // The answer is empty when no window of this application is on top at that point, which keeps
    // the loop going; after 20 attempts the empty text is returned.
    found = tcl({"winfo", "containing", std::to_string(x), std::to_string(y)});
  }
  return found;
}

std::vector<std::string> AppTest::children() { return list(tcl({"winfo", "children", "."})); }
