// The window driven as a user drives it, checked through Tk itself: the start state, language
// picks, server picks, the credential rows, and failures that the event loop reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "app_fixture.h"
#include "tests/support/special_files.h"

namespace {

using testing::HasSubstr;

// Checks the window by asking Tk about its widgets and by reading the App's own variables. A
// language pick reads the language file and adds a server row; a server pick then sets choix and
// adds a Save button, with credential rows for the personal server. New widgets go into the same
// grid cells over the old ones, so the tests count a cell's widgets and look at the newest. The
// server menu exists only after a language pick that succeeded, so pick_server must follow
// pick_language.
const std::string kEmoji = "\xF0\x9F\x98\x80";

TEST_F(AppTest, StartShowsTheLanguageRowOnly) {
  EXPECT_EQ(tcl({"wm", "title", "."}), "Dastrel Web Server Configuration");
  EXPECT_EQ(tcl({"winfo", "width", "."}), "640");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "180");

  const auto widgets = children();
  // The two labels and the menu button; the menu is a child of the button and so not counted among
  // the children of ".".
  ASSERT_EQ(widgets.size(), 3u);
  EXPECT_EQ(tcl({"winfo", "class", top(0, 0)}), "TLabel");
  EXPECT_EQ(text_of(top(0, 0)), "Language:");
  EXPECT_EQ(tcl({"winfo", "class", top(1, 0)}), "TMenubutton");
  EXPECT_EQ(tcl({top(1, 0), "cget", "-textvariable"}), app().option_var.name());
  EXPECT_EQ(tcl({top(1, 0) + ".menu", "cget", "-tearoff"}), "0");
  EXPECT_EQ(menu_labels(1, 0), (std::vector<std::string>{"Francais", "English"}));
  EXPECT_EQ(tcl({top(0, 1), "cget", "-foreground"}), "red");
  EXPECT_EQ(text_of(top(0, 1)), "");
  EXPECT_EQ(app().output_label, top(0, 1));
  for (auto [column, row] : {std::pair{2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}) {
    EXPECT_TRUE(cell(column, row).empty()) << column << "," << row;
  }
  auto info = list(tcl({"grid", "info", top(1, 0)}));
  // grid info starts with -in and the containing widget; skipping these two leaves the options
  // compared here.
  EXPECT_EQ(std::vector<std::string>(info.begin() + 2, info.end()),
            (std::vector<std::string>{"-column", "1", "-row", "0", "-columnspan", "1", "-rowspan", "1", "-ipadx",
                                      "0", "-ipady", "0", "-padx", "5", "-pady", "5", "-sticky", "w"}));

  EXPECT_EQ(app().option_var.get(), "Francais");
  EXPECT_EQ(app().server_var.get(), "");
  EXPECT_EQ(app().login_var.get(), "");
  EXPECT_EQ(app().pass_var.get(), "");
  EXPECT_TRUE(app().server.empty());
  EXPECT_FALSE(app().Lib_ChoixServeur.is_set());
  EXPECT_FALSE(app().choix.is_set());
  // An attribute that was never set differs from an empty one: reading it throws, while the
  // variables above give the empty text.
  EXPECT_THROW(app().choix.get(), window::MissingAttribute);
}

struct LanguageCase {
  int index;
  const char* language;
  const char* server_label;
  const char* first;
  const char* second;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }

// AppTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FirstLanguagePick : public AppTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(FirstLanguagePick, ShowsTheServerRowWithThatLanguagesTexts) {
  const LanguageCase& c = GetParam();
  app();
  const auto before = children().size();
  pick_language(c.index);

  EXPECT_EQ(app().option_var.get(), c.language);
  // The three are a server label over the language label, the server menu button and a second
  // output label: 3 widgets become 6.
  EXPECT_EQ(children().size(), before + 3);
  EXPECT_EQ(text_of(top(0, 0)), c.server_label);
  EXPECT_EQ(cell(0, 0).size(), 2u);
  EXPECT_EQ(tcl({"winfo", "class", top(3, 0)}), "TMenubutton");
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{c.first, c.second}));
  EXPECT_EQ(app().server_var.get(), c.first);
  EXPECT_EQ(tcl({top(3, 0), "cget", "-text"}), c.first);
  EXPECT_EQ(app().server, (std::vector<std::string>{c.first, c.second}));
  EXPECT_EQ(app().output_label, top(0, 1));
  EXPECT_EQ(cell(0, 1).size(), 2u);
  // The pick fills in the first server's text but does not count as a server pick: choix stays
  // unset and no Save button appears.
  EXPECT_FALSE(app().choix.is_set());
  EXPECT_TRUE(cell(3, 2).empty());
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FirstLanguagePick,
                         testing::Values(LanguageCase{0, "Francais", "Choix du serveur :", "Serveur Kadrion",
                                                      "Serveur personnel"},
                                         LanguageCase{1, "English", "Server choice:", "Kadrion server",
                                                      "Personal server"}),
                         [](const auto& param_info) { return std::string(param_info.param.language); });

TEST_F(AppTest, RepeatedPickRereadsTheFileAndStacksTheNewRowOnTop) {
  pick_language(1);
  const std::string first_menu = top(3, 0);
  write_language_file(R"(<L><English ChoixServeur="Edited:" ChoixKadrion="K2" ChoixPersonnel="P2"/></L>)");
  pick_language(1);

  EXPECT_EQ(cell(3, 0).size(), 2u);
  EXPECT_NE(top(3, 0), first_menu);
  EXPECT_EQ(text_of(top(0, 0)), "Edited:");
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{"K2", "P2"}));
  // A reread replaces all the texts together: the new element has no Login, so the earlier
  // "Login:" gives way to the empty text.
  EXPECT_EQ(app().Lib_Login.get(), "");
  // What the screen shows at each cell is the newest widget.
  EXPECT_EQ(widget_on_top_at(top(3, 0)), top(3, 0));
  EXPECT_EQ(widget_on_top_at(top(0, 0)), top(0, 0));
}

TEST_F(AppTest, MissingLanguageElementBeforeAnyPickIsReportedAndShowsNoServerRow) {
  write_language_file(R"(<L><Francais ChoixServeur="Choix" ChoixKadrion="K" ChoixPersonnel="P"/></L>)");
  app();
  // A failure in a handler does not reach the test as an exception; it is written to standard
  // error, so that is captured around the pick alone, after the window is built.
  testing::internal::CaptureStderr();
  pick_language(1);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, HasSubstr("server: failure in handler option_changed"));
  EXPECT_THAT(report, HasSubstr("App has no attribute Lib_ChoixKadrion"));
  EXPECT_TRUE(cell(3, 0).empty());
  EXPECT_TRUE(app().server.empty());
  // The menu entry sets its variable before it runs the handler, so the choice stays even though
  // the handler failed.
  EXPECT_EQ(app().option_var.get(), "English");

  // The window goes on: French works, and English then keeps the French texts.
  pick_language(0);
  EXPECT_EQ(text_of(top(0, 0)), "Choix");
  testing::internal::CaptureStderr();
  // There is still no English element, but the label attributes are now set from the French pick,
  // so the handler finds them and adds a second row.
  pick_language(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cell(3, 0).size(), 2u);
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{"K", "P"}));
}

TEST_F(AppTest, UnreadableLanguageFileIsReportedAndChangesNothing) {
  pick_language(0);
  const auto before = children();
  // The first round writes a file with mismatched tags, the second removes the file.
  for (const char* broken : {"<L><Francais></L>", ""}) {
    if (*broken) {
      write_language_file(broken);
    } else {
      std::filesystem::remove(language_file());
    }
    testing::internal::CaptureStderr();
    pick_language(1);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("server: failure in handler option_changed: store::StoreError"));
    EXPECT_THAT(report, HasSubstr("LanGage.xml"));
    // The file is read before any widget is made or any text replaced, so a failed read leaves the
    // window and the French texts as they were.
    EXPECT_EQ(children(), before);
    EXPECT_EQ(app().Lib_ChoixServeur.get(), "Choix du serveur :");
  }
  write_language_file(kLanguageFile);
  pick_language(1);
  EXPECT_EQ(text_of(top(0, 0)), "Server choice:");
}

// A FIFO without a writer once froze the window for good at the pick; now every node that is not a
// regular file is refused at once, and the window goes on.
TEST_F(AppTest, LanguageFileThatIsNotARegularFileIsReportedAndChangesNothing) {
  pick_language(0);
  const auto before = children();
  for (const auto& kind : test_support::unreadable_files()) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove(language_file());
    kind.make(language_file());
    testing::internal::CaptureStderr();
    pick_language(1);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("server: failure in handler option_changed: store::StoreError"));
    EXPECT_THAT(report, HasSubstr(language_file() + ": " + kind.described));
    EXPECT_EQ(children(), before);
    EXPECT_EQ(app().Lib_ChoixServeur.get(), "Choix du serveur :");
  }
  std::filesystem::remove(language_file());
  write_language_file(kLanguageFile);
  pick_language(1);
  EXPECT_EQ(text_of(top(0, 0)), "Server choice:");
}

TEST_F(AppTest, LanguageTextsAreShownLiterallyAndNeverEvaluated) {
  // Each text holds Tcl syntax: a command in brackets, a variable, unbalanced braces, a quote and
  // a semicolon. Were one evaluated as a script, exit would end the whole test process; passing
  // the texts as separate words keeps them data.
  write_language_file(R"(<L><English ChoixServeur="[exit 3]" ChoixKadrion="$argv0" )"
                      R"(ChoixPersonnel="a } b { [set x]" Login="&quot; ; exit 4" Password="{"/></L>)");
  pick_language(1);
  EXPECT_EQ(text_of(top(0, 0)), "[exit 3]");
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{"$argv0", "a } b { [set x]"}));
  EXPECT_EQ(app().server_var.get(), "$argv0");
  pick_server(1);
  EXPECT_EQ(app().choix.get(), "ServerPerso");
  // The XML reader has turned &quot; into a plain quote, so the label starts with one.
  EXPECT_EQ(text_of(top(1, 1)), "\" ; exit 4");
  EXPECT_EQ(text_of(top(1, 2)), "{");
  pick_server(0);
  EXPECT_EQ(app().choix.get(), "ServerKadrion");
}

TEST_F(AppTest, KadrionPickAddsOnlyASaveButton) {
  pick_language(1);
  pick_server(0);
  EXPECT_EQ(app().choix.get(), "ServerKadrion");
  ASSERT_EQ(cell(3, 2).size(), 1u);
  EXPECT_EQ(tcl({"winfo", "class", top(3, 2)}), "TButton");
  EXPECT_EQ(text_of(top(3, 2)), "Save");
  for (auto [column, row] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) EXPECT_TRUE(cell(column, row).empty());
  pick_server(0);
  // A repeated pick does not reuse the button; it puts another one in the same cell.
  EXPECT_EQ(cell(3, 2).size(), 2u);
}

TEST_F(AppTest, PersonalPickAddsTheCredentialRows) {
  pick_language(1);
  pick_server(1);
  EXPECT_EQ(app().choix.get(), "ServerPerso");
  EXPECT_EQ(text_of(top(3, 2)), "Save");
  EXPECT_EQ(text_of(top(1, 1)), "Login:");
  EXPECT_EQ(text_of(top(1, 2)), "Password:");
  const std::string login = top(2, 1), password = top(2, 2);
  EXPECT_EQ(tcl({"winfo", "class", login}), "TEntry");
  EXPECT_EQ(tcl({login, "cget", "-textvariable"}), app().login_var.name());
  EXPECT_EQ(tcl({login, "cget", "-width"}), "18");
  EXPECT_EQ(tcl({login, "cget", "-show"}), "");
  EXPECT_EQ(tcl({password, "cget", "-textvariable"}), app().pass_var.name());
  EXPECT_EQ(tcl({password, "cget", "-width"}), "18");
  // The entry shows a 0 for each character typed, while pass_var receives the real text, as
  // checked below.
  EXPECT_EQ(tcl({password, "cget", "-show"}), "0");

  type_into(login, "alice");
  type_into(password, "s3cret");
  EXPECT_EQ(app().login_var.get(), "alice");
  EXPECT_EQ(app().pass_var.get(), "s3cret");

  // Again: a second set over the first, showing what was typed.
  pick_server(1);
  EXPECT_EQ(cell(2, 1).size(), 2u);
  EXPECT_NE(top(2, 1), login);
  // The new entries are tied to the same variables as the old, so they show the typed text without
  // any copying.
  EXPECT_EQ(tcl({top(2, 1), "get"}), "alice");
  EXPECT_EQ(tcl({top(2, 2), "get"}), "s3cret");
  EXPECT_EQ(widget_on_top_at(top(2, 2)), top(2, 2));

  // Kadrion afterwards: the rows stay and keep their values.
  pick_server(0);
  EXPECT_EQ(app().choix.get(), "ServerKadrion");
  EXPECT_EQ(cell(2, 1).size(), 2u);
  EXPECT_EQ(app().pass_var.get(), "s3cret");
  // Each server pick adds one Save button: two personal picks and one Kadrion pick make three.
  EXPECT_EQ(cell(3, 2).size(), 3u);
}

TEST_F(AppTest, LanguagePickAfterServerPickKeepsChoixAndTheOldCredentialLabels) {
  pick_language(0);
  pick_server(1);
  pick_language(1);
  EXPECT_EQ(app().choix.get(), "ServerPerso");
  // The language pick writes the first server's new text into server_var without running the
  // server handler, so the menu shows the Kadrion text while choix still says ServerPerso.
  EXPECT_EQ(app().server_var.get(), "Kadrion server");
  EXPECT_EQ(text_of(top(1, 1)), "Identifiant :");
  EXPECT_EQ(cell(3, 2).size(), 1u);
  pick_server(1);
  // Credential labels take their text when they are made, so only the next personal pick shows the
  // English one, over the French.
  EXPECT_EQ(text_of(top(1, 1)), "Login:");
}

TEST_F(AppTest, EqualEmptyServerTextsChooseThePersonalServer) {
  write_language_file(R"(<L><English ChoixServeur="Server:" Login="L"/></L>)");
  pick_language(1);
  EXPECT_EQ(app().server_var.get(), "");
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{"", ""}));
  // The handler goes by the text in server_var, not by the index picked. Here both entries have
  // the same text, and then the personal server wins, even for index 0.
  for (int index : {0, 1}) {
    pick_server(index);
    EXPECT_EQ(app().choix.get(), "ServerPerso");
  }
  EXPECT_EQ(cell(2, 1).size(), 2u);
  EXPECT_EQ(text_of(top(1, 1)), "L");
}

TEST_F(AppTest, EmptyFirstServerTextLeavesTheShownValue) {
  pick_language(1);
  write_language_file(R"(<L><English ChoixServeur="S" ChoixPersonnel="P"/></L>)");
  pick_language(1);
  // An empty first text is not copied into server_var, so the value from the earlier pick stays,
  // although the new menu no longer offers it.
  EXPECT_EQ(app().server_var.get(), "Kadrion server");
  EXPECT_EQ(menu_labels(3, 0), (std::vector<std::string>{"", "P"}));
}

TEST_F(AppTest, LoginWithAnEmojiReachesUsAsRealUtf8) {
  pick_language(1);
  pick_server(1);
  // The emoji takes four bytes in UTF-8. Typing it checks the way from the entry to login_var, and
  // setting pass_var checks the way back into an entry.
  type_into(top(2, 1), "me" + kEmoji);
  EXPECT_EQ(app().login_var.get(), "me" + kEmoji);
  app().pass_var.set(kEmoji);
  EXPECT_EQ(tcl({top(2, 2), "get"}), kEmoji);
}

TEST_F(AppTest, HandlersIgnoreExtraArguments) {
  pick_language(1);
  testing::internal::CaptureStderr();
  tcl({"::dastrel::option_changed"});
  tcl({"::dastrel::option_changed", "Francais", "more"});
  // The handler reads its choice from this variable; the arguments "x", "y" and "z" play no part
  // in it.
  app().server_var.set("Personal server");
  tcl({"::dastrel::server_changed", "x", "y", "z"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One row from the pick and one from each of the two direct calls.
  EXPECT_EQ(cell(3, 0).size(), 3u);
  EXPECT_EQ(app().choix.get(), "ServerPerso");
}

TEST_F(AppTest, KeyTextComesFromTheSettings) {
  EXPECT_EQ(app().ElBrassoR(), app().ElChaloR);
  // Pins only the length in bytes, so the text itself need not be written here.
  EXPECT_EQ(app().ElChaloR.size(), 24u);
}

}  // namespace
