// The Save button in-process, against a real Tk: what server.vqd holds once the openssl command
// line decrypts it, the result labels in their cell, and the failures that leave the file alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app_fixture.h"
#include "tests/support/expected_plaintext.h"
#include "tests/support/file_bytes.h"
#include "tests/support/openssl_cli.h"
#include "tests/support/special_files.h"

namespace fs = std::filesystem;
using test_support::expected_plaintext;
using test_support::read_bytes;
using test_support::write_bytes;
using testing::HasSubstr;

namespace {

constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Puts the entry inside the root element with no white space between the tags, because the tests
// compare the decrypted text exactly. The attributes go in verbatim, so a caller has to pass
// values already escaped for XML.
std::string document_with(const std::string& entry_attributes) {
  return std::string(kDeclaration) + "<PrsP><PrsP " + entry_attributes + "/></PrsP>";
}

// Runs the enclosed code with the effective user and group of nobody, so that permission bits
// hold even when the tests run as root.
class AsNobody {
 public:
  // The group is changed first: once the effective user is no longer root, the process may not
  // change its group to nobody's. For a caller who is not root, nothing changes and active_ stays
  // false.
  AsNobody() {
    if (geteuid() != 0) return;
    active_ = setegid(65534) == 0 && seteuid(65534) == 0;
  }
  // Goes back in the reverse order, because only root may set the group to 0. A destructor cannot
  // report failure to the test, and later tests run as the wrong user would give false results,
  // hence the abort.
  ~AsNobody() {
    if (!active_) return;
    if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  bool active_ = false;
};

class SaveTest : public AppTest {
 protected:
  // The base class goes first, since dir_ has to be there before the folder need can be created in
  // it. Each test gets its own copy of the template, which it may delete or overwrite.
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directory(dir_ / "need");
    fs::copy_file(DASTREL_TEST_TEMPLATE_VQD, template_file());
  }

  fs::path template_file() const { return dir_ / "need" / "zero.vqd"; }
  fs::path config_file() const { return dir_ / "server.vqd"; }

  // Presses the newest Save button, as a click on it does.
  void press_save() {
    // Column 3, row 2 is where App::server_changed puts the button, so a server has to be picked
    // first. The update afterwards lets Tk lay out the new result label before a test looks at it.
    tcl({top(3, 2), "invoke"});
    tcl({"update"});
  }

  // The texts of the result labels, the newest first.
  std::vector<std::string> result_texts() {
    std::vector<std::string> texts;
    for (const auto& label : cell(3, 1)) texts.push_back(text_of(label));
    return texts;
  }

  std::string decrypted_config() { return test_support::openssl_decrypt_file(config_file()); }

  // The order matters: the language pick fills the server list that the server pick chooses from.
  // Index 1 of that list is the personal server, which makes choix "ServerPerso". The credentials
  // are set through the variables the entry fields are bound to, so no typing is simulated.
  void choose_personal_server(const std::string& login, const std::string& password) {
    pick_language(1);
    pick_server(1);
    app().login_var.set(login);
    app().pass_var.set(password);
  }
};

TEST_F(SaveTest, KadrionWithoutCredentialRowsSavesTheTemplateWithOneEmptyEntry) {
  pick_language(0);
  pick_server(0);
  testing::internal::CaptureStderr();
  press_save();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const std::string text = document_with(R"(ChoixServeur="ServerKadrion" Login="" Password="")");
  // The 108 characters are 38 for the declaration, 13 for the outer tags and 57 for the entry with
  // its two empty values.
  ASSERT_EQ(text.size(), 108u);
  EXPECT_EQ(read_bytes(config_file()).size(), 128u);
  EXPECT_EQ(decrypted_config(), expected_plaintext(text));

  ASSERT_EQ(result_texts(), (std::vector<std::string>{"config saved"}));
  const std::string label = top(3, 1);
  EXPECT_EQ(tcl({"winfo", "class", label}), "TLabel");
  // An empty foreground means the label has no colour of its own, unlike the red labels that
  // App::add_red_label places.
  EXPECT_EQ(tcl({label, "cget", "-foreground"}), "");
  // The first two elements, -in and the parent window, are skipped; the rest must match what
  // App::place passes to grid plus grid's own defaults.
  auto info = list(tcl({"grid", "info", label}));
  EXPECT_EQ(std::vector<std::string>(info.begin() + 2, info.end()),
            (std::vector<std::string>{"-column", "3", "-row", "1", "-columnspan", "1", "-rowspan", "1", "-ipadx",
                                      "0", "-ipady", "0", "-padx", "5", "-pady", "5", "-sticky", "w"}));
  EXPECT_EQ(app().savelabel.get(), "config saved");
}

TEST_F(SaveTest, TypedValuesAreStoredEscapedOrRefused) {
  struct Case {
    const char* name;
    std::string login, password;
    const char* stored_login;     // nullptr: the save is refused
    const char* stored_password;
  };
  // An ampersand is escaped even where it already begins an entity, so a typed &lt; is stored as
  // &amp;lt; and reads back as typed. Tab and line breaks become character references because an
  // XML parser turns literal ones in an attribute into spaces. The bell character is not allowed
  // in XML 1.0 in any form, so that save must be refused.
  const Case cases[] = {
      {"markup characters", "a&b<c>\"d\"", "&lt;", "a&amp;b&lt;c&gt;&quot;d&quot;", "&amp;lt;"},
      {"apostrophe and non-ASCII", "José O'Brien", "pässwörd€\xF0\x9F\x98\x80", "José O'Brien",
       "pässwörd€\xF0\x9F\x98\x80"},
      {"white space controls come back as typed", "a\tb", "c\nd\re", "a&#9;b", "c&#10;d&#13;e"},
      {"control character XML cannot hold", "bell\x07", "x", nullptr, nullptr},
      {"Tcl syntax stays text", "[exit 3]", "$argv0 {", "[exit 3]", "$argv0 {"},
  };
  // A first save with empty credentials makes sure that a file exists for a refused case to be
  // compared with.
  choose_personal_server("", "");
  press_save();
  std::string previous = read_bytes(config_file());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().login_var.set(c.login);
    app().pass_var.set(c.password);
    press_save();
    if (c.stored_login) {
      EXPECT_EQ(text_of(top(3, 1)), "config saved");
      EXPECT_EQ(decrypted_config(),
                expected_plaintext(document_with(std::string(R"(ChoixServeur="ServerPerso" Login=")") +
                                                      c.stored_login + "\" Password=\"" + c.stored_password +
                                                      "\"")));
    } else {
      // The lower-case text is the one TSave returns, so the refusal comes while the document is
      // being written; "Save Error" would mean that building the entry had failed.
      EXPECT_EQ(text_of(top(3, 1)), "save error");
      EXPECT_EQ(read_bytes(config_file()), previous) << "the previous file stays byte for byte";
    }
    previous = read_bytes(config_file());
  }
}

// The second server pick replaces choix only. Nothing clears login_var and pass_var, so the
// credentials typed for the personal server are saved along with Kadrion.
TEST_F(SaveTest, PersonalThenKadrionStoresTheTypedValuesWithKadrion) {
  choose_personal_server("alice", "s3cret");
  pick_server(0);
  press_save();
  EXPECT_EQ(decrypted_config(), expected_plaintext(document_with(
                                    R"(ChoixServeur="ServerKadrion" Login="alice" Password="s3cret")")));
}

TEST_F(SaveTest, SaveBeforeAnyServerPickShowsSaveErrorAndWritesNothing) {
  pick_language(1);
  testing::internal::CaptureStderr();
  // No Save button exists before a server pick, so the command is called by name. choix is unset
  // and its get() throws inside saveconfig's try block; TSave is never reached, which is why
  // savelabel stays unset.
  tcl({"::dastrel::saveconfig"});
  tcl({"update"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(result_texts(), (std::vector<std::string>{"Save Error"}));
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_FALSE(app().savelabel.is_set());
}

// The template is loaded outside saveconfig's try block, so the failure leaves the handler and is
// reported on stderr by the Tk layer instead of in a label.
TEST_F(SaveTest, TemplateThatCannotBeLoadedIsReportedWithoutLabelOrFile) {
  struct Case {
    const char* name;
    const char* template_bytes;  // nullptr: no template at all
    const char* report;
  };
  const Case cases[] = {
      {"missing", nullptr, "zero.vqd"},
      {"not encrypted under our key", "0123456789abcdef0123456789abcdef", "zero.vqd"},
      {"empty", "", "zero.vqd"},
  };
  pick_language(1);
  pick_server(0);
  const std::string delivered = read_bytes(template_file());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(template_file());
    if (c.template_bytes) write_bytes(template_file(), c.template_bytes);
    testing::internal::CaptureStderr();
    press_save();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("server: failure in handler saveconfig: store::StoreError"));
    EXPECT_THAT(report, HasSubstr(c.report));
    EXPECT_TRUE(cell(3, 1).empty());
    EXPECT_FALSE(fs::exists(config_file()));
  }
  // With the template back, the same window saves normally. The single label also proves that the
  // three failed saves added none.
  write_bytes(template_file(), delivered);
  press_save();
  EXPECT_EQ(result_texts(), (std::vector<std::string>{"config saved"}));
  EXPECT_TRUE(fs::exists(config_file()));
}

// A template that is not a regular file: a FIFO once froze the window, a link to /dev/zero grew
// without end. Now each is reported at once, and server.vqd stays as it was.
TEST_F(SaveTest, TemplateThatIsNotARegularFileIsReportedAndLeavesTheConfigurationAlone) {
  pick_language(1);
  pick_server(0);
  press_save();
  const std::string previous = read_bytes(config_file());
  const std::string delivered = read_bytes(template_file());
  for (const auto& kind : test_support::unreadable_files()) {
    SCOPED_TRACE(kind.name);
    fs::remove(template_file());
    kind.make(template_file());
    testing::internal::CaptureStderr();
    press_save();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("server: failure in handler saveconfig: store::StoreError"));
    EXPECT_THAT(report, HasSubstr(template_file().string() + ": " + kind.described));
    EXPECT_EQ(result_texts(), (std::vector<std::string>{"config saved"}));
    EXPECT_EQ(read_bytes(config_file()), previous);
  }
  fs::remove(template_file());
  write_bytes(template_file(), delivered);
  press_save();
  EXPECT_EQ(result_texts(), (std::vector<std::string>(2, "config saved")));
}

// server.vqd, its links followed, names a FIFO or a device node: once replaced by a regular file
// with "config saved", it now stays the very same node, with "save error".
TEST_F(SaveTest, ConfigurationThatIsNotARegularFileShowsSaveErrorAndStaysTheSameNode) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"link to a FIFO", test_support::make_fifo},
      {"link to a character device", test_support::make_null_device},
  };
  choose_personal_server("bob", "pw");
  fs::create_directory(dir_ / "nodes");
  std::vector<std::string> nodes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.make == test_support::make_null_device && geteuid() != 0) continue;  // mknod needs root
    const fs::path node = dir_ / "nodes" / c.name;
    c.make(node);
    nodes.push_back(c.name);
    fs::remove(config_file());
    fs::create_symlink(node, config_file());
    const auto before = test_support::identity_of(node);
    press_save();
    EXPECT_EQ(text_of(top(3, 1)), "save error");
    EXPECT_EQ(test_support::identity_of(node), before);
    EXPECT_TRUE(fs::is_symlink(config_file()));
    EXPECT_EQ(test_support::names_in(dir_ / "nodes"), nodes) << "something was written beside the node";
  }
  fs::remove(config_file());
  press_save();
  EXPECT_EQ(text_of(top(3, 1)), "config saved");
}

// Each save starts from a freshly loaded template, so entries do not pile up in the file although
// the labels do in their cell.
TEST_F(SaveTest, ThreeSavesStackThreeLabelsAndWriteOneEntry) {
  choose_personal_server("bob", "pw");
  for (int i = 0; i < 3; ++i) press_save();
  EXPECT_EQ(result_texts(), (std::vector<std::string>(3, "config saved")));
  EXPECT_EQ(widget_on_top_at(top(3, 1)), top(3, 1));
  EXPECT_EQ(decrypted_config(), expected_plaintext(document_with(
                                    R"(ChoixServeur="ServerPerso" Login="bob" Password="pw")")));
}

TEST_F(SaveTest, ExtraArgumentsAreIgnored) {
  choose_personal_server("bob", "pw");
  press_save();
  const std::string without = read_bytes(config_file());
  // Removing the file forces the second save to create it again; equal bytes then show that the
  // extra words changed nothing and that the same input encrypts to the same output.
  fs::remove(config_file());
  tcl({"::dastrel::saveconfig", "extra", "more"});
  EXPECT_EQ(result_texts(), (std::vector<std::string>(2, "config saved")));
  EXPECT_EQ(read_bytes(config_file()), without);
}

TEST_F(SaveTest, UnwritableTargetShowsSaveErrorAndKeepsTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as nobody";
  choose_personal_server("bob", "pw");
  // Others need read and execute permission here so that nobody can still reach the template.
  // Otherwise loading it would fail first and no label would appear.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  {
    AsNobody nobody;  // the folder belongs to root: nobody may not create server.vqd in it
    press_save();
  }
  EXPECT_EQ(text_of(top(3, 1)), "save error");
  EXPECT_FALSE(fs::exists(config_file()));

  press_save();
  const std::string previous = read_bytes(config_file());
  // With the folder in nobody's hands, creating and renaming files there is permitted, so only the
  // read-only mode of server.vqd is left to stop the save.
  ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(config_file().c_str(), 65534, 65534), 0);
  fs::permissions(config_file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A different login changes the plaintext, so an overwritten file could not pass the byte
  // comparison below.
  app().login_var.set("changed");
  {
    AsNobody nobody;  // nobody owns the folder now, but the file is read-only
    press_save();
  }
  // Newest first: the refused overwrite, the save as root, then the refused creation.
  EXPECT_EQ(result_texts(), (std::vector<std::string>{"save error", "config saved", "save error"}));
  EXPECT_EQ(read_bytes(config_file()), previous);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".server.vqd")) << "temporary file left";
  }
}

}  // namespace
