// The real `server` driven as a user drives it: pointer clicks and key presses through its own X
// server, the window closed as a window manager closes it, and server.vqd read back with the
// openssl command line. Nothing here calls into the program's code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "tests/support/small_filesystem.h"
#include "store/settings.h"

namespace fs = std::filesystem;
using namespace e2e;
using namespace test_support;

namespace {

// Widgets on screen after start-up, and after the first language pick.
constexpr std::size_t at_start = 3, with_server_row = 6;

std::string document_with(const std::string& kind, const std::string& login, const std::string& password) {
  return R"(<?xml version="1.0" encoding="utf-8"?><PrsP><PrsP ChoixServeur=")" + kind + R"(" Login=")" +
         login + R"(" Password=")" + password + R"("/></PrsP>)";
}

// Encrypts `text` with the file format's paddings as the openssl command line does it.
std::string encrypt_with_openssl(const std::string& text, const fs::path& scratch,
                                 std::string_view key = store::settings::key_text) {
  write_bytes(scratch, expected_plaintext(text));
  std::string cipher = openssl_encrypt_file(scratch, {.key = key});
  fs::remove(scratch);
  return cipher;
}

// A template of `size` bytes or a little more: many small entries inside the root element.
std::string large_template_text(std::size_t size) {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?><PrsP>)";
  while (text.size() < size)
    text += R"(<PrsP ChoixServeur="ServerPerso" Login="user)" + std::to_string(text.size()) +
            R"(" Password="pw"/>)";
  return text + "</PrsP>";
}

// Names in dir that a replacement of server.vqd would leave behind had it not cleaned up.
std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".server.vqd")) names.push_back(entry.path().filename());
  return names;
}

class SavingUser : public ::testing::Test {
 protected:
  void start(User user = User::current, const fs::path& program = {}) {
    program_ = std::make_unique<Process>(
        std::vector<std::string>{program.empty() ? dir.server().string() : program.string()},
        display.environment(), SpawnOptions{.user = user});
    window = screen.find_toplevel(window_title);
    screen.wait_for_widget_count(window, at_start);
  }

  void TearDown() override {
    if (HasFailure() && program_) std::cerr << "stderr of the program:\n" << program_->standard_error();
  }

  // The window's cells, with the columns and rows that the widgets so far occupy.
  Grid cells() {
    return Grid(screen.widgets(window),
                credentials_shown_ ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 1, 3}, {0, 1, 2});
  }

  // Picks a language and a server from their menus.
  void pick(int language, int server) {
    screen.choose(Grid(screen.widgets(window), {0, 1}, {0, 1}).at(1, 0), language, 2);
    auto row = screen.wait_for_widget_count(window, with_server_row);
    pick_server(Grid(row, {0, 1, 3}, {0, 1}), server);
  }
  void pick_server(const Grid& grid, int server) {
    std::size_t before = screen.widgets(window).size();
    screen.choose(grid.at(3, 0), server, 2);
    // The Save button, and for the personal server the login and password rows.
    screen.wait_for_widget_count(window, before + (server == 0 ? 1 : 5));
    if (server == 1) credentials_shown_ = true;
  }

  // Clicks the Save button and waits for its result label; returns the label.
  Widget save() {
    std::size_t before = screen.widgets(window).size();
    screen.click(cells().at(3, 2).center());
    screen.wait_for_widget_count(window, before + 1);
    return cells().at(3, 1);
  }

  // Clicks Save when it must fail before any label: waits for the report on standard error and
  // checks that no widget came.
  std::string save_reported() {
    std::size_t before = screen.widgets(window).size();
    std::size_t reported = program_->standard_error().size();
    screen.click(cells().at(3, 2).center());
    auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    while (program_->standard_error().size() == reported && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(screen.wait_for_widget_count(window, before).size(), before) << "no result label";
    return program_->standard_error().substr(reported);
  }

  // Closes the window; expects exit status 0 and nothing on standard output.
  void close() {
    screen.close(window);
    EXPECT_EQ(program_->wait_for(exit_timeout), std::optional<int>(0));
    EXPECT_EQ(program_->standard_output(), "");
  }
  std::string standard_error() const { return program_->standard_error(); }
  std::optional<int> wait_for_exit(milliseconds timeout) { return program_->wait_for(timeout); }

  std::string saved() { return openssl_decrypt_file(dir / "server.vqd"); }

  VirtualDisplay display;
  Screen screen{display};
  ProgramDir dir;
  Widget window;

 private:
  std::unique_ptr<Process> program_;
  bool credentials_shown_ = false;
};

TEST_F(SavingUser, FirstServerWithoutCredentialRowsSavesEmptyValues) {
  start();
  pick(0, 0);
  save();
  EXPECT_EQ(cells().stack(3, 1).size(), 1u);
  close();
  EXPECT_EQ(standard_error(), "");
  const std::string text = document_with("ServerKadrion", "", "");
  EXPECT_EQ(text.size(), 108u);
  EXPECT_EQ(read_bytes(dir / "server.vqd").size(), 128u);
  EXPECT_EQ(saved(), expected_plaintext(text));
}

TEST_F(SavingUser, PersonalServerStoresTypedValuesEscaped) {
  start();
  pick(1, 1);
  screen.type_into(cells().at(2, 1), "José & <Ana> \"q\" 'x'");
  screen.type_into(cells().at(2, 2), "pässwörd€<>&\"1");
  save();
  close();
  EXPECT_EQ(standard_error(), "");
  EXPECT_EQ(saved(),
            expected_plaintext(document_with("ServerPerso", "José &amp; &lt;Ana&gt; &quot;q&quot; 'x'",
                                             "pässwörd€&lt;&gt;&amp;&quot;1")));
}

TEST_F(SavingUser, PersonalThenFirstServerStoresTheTypedValuesWithTheFirstServer) {
  start();
  pick(1, 1);
  screen.type_into(cells().at(2, 1), "alice");
  screen.type_into(cells().at(2, 2), "s3cret");
  pick_server(cells(), 0);
  save();
  close();
  EXPECT_EQ(saved(), expected_plaintext(document_with("ServerKadrion", "alice", "s3cret")));
}

TEST_F(SavingUser, ThreeSavesStackThreeLabelsAndWriteOneEntry) {
  start();
  pick(1, 1);
  screen.type_into(cells().at(2, 1), "bob");
  const Widget first = save();
  save();
  const Widget third = save();
  const auto stack = cells().stack(3, 1);
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_EQ(stack.back(), third) << "the newest label lies on top";
  EXPECT_EQ(third.width, first.width) << "the same result text, config saved";
  close();
  EXPECT_EQ(standard_error(), "");
  EXPECT_EQ(saved(), expected_plaintext(document_with("ServerPerso", "bob", "")));
}

TEST_F(SavingUser, MissingTemplateIsReportedAndTheNextSaveAfterItsReturnWorks) {
  start();
  pick(0, 0);
  const fs::path template_file = dir / "need" / "zero.vqd";
  const std::string delivered = read_bytes(template_file);
  fs::remove(template_file);
  EXPECT_NE(save_reported().find("zero.vqd"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "server.vqd"));

  write_bytes(template_file, delivered);
  save();
  EXPECT_EQ(cells().stack(3, 1).size(), 1u);
  close();
  EXPECT_EQ(saved(), expected_plaintext(document_with("ServerKadrion", "", "")));
}

TEST_F(SavingUser, TemplateUnderAnotherKeyIsReportedWithoutLabelOrFile) {
  const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>)"
                           "\n<PrsP></PrsP>\n";
  write_bytes(dir / "need" / "zero.vqd",
              encrypt_with_openssl(text, dir / "plain", "ZZZZZZZZZZZZZZZZZZZZZZZZ"));
  start();
  pick(0, 0);
  const std::string report = save_reported();
  EXPECT_NE(report.find("server: failure in handler saveconfig"), std::string::npos) << report;
  close();
  EXPECT_FALSE(fs::exists(dir / "server.vqd"));
}

TEST_F(SavingUser, ReadOnlyProgramDirectoryShowsSaveErrorUntilItIsWritable) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  start(User::unprivileged);  // the copy belongs to root: the program may not write into it
  pick(0, 0);
  const Widget refused = save();
  EXPECT_FALSE(fs::exists(dir / "server.vqd"));
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});

  dir.give_to_unprivileged_user();
  const Widget written = save();
  EXPECT_LT(refused.width, written.width) << "\"save error\" is shorter than \"config saved\"";
  close();
  EXPECT_EQ(standard_error(), "");
  EXPECT_EQ(saved(), expected_plaintext(document_with("ServerKadrion", "", "")));
}

TEST_F(SavingUser, ReadOnlyConfigurationFileShowsSaveErrorAndKeepsItsBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  dir.give_to_unprivileged_user();
  start(User::unprivileged);
  pick(1, 1);
  const Widget written = save();
  const std::string previous = read_bytes(dir / "server.vqd");
  fs::permissions(dir / "server.vqd", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  screen.type_into(cells().at(2, 1), "changed");
  const Widget refused = save();
  EXPECT_LT(refused.width, written.width) << "\"save error\" is shorter than \"config saved\"";
  close();
  EXPECT_EQ(standard_error(), "");
  EXPECT_EQ(read_bytes(dir / "server.vqd"), previous);
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

TEST_F(SavingUser, FullDiskKeepsThePreviousFileByteForByte) {
  // A template of 2 MiB on a filesystem that has room for it and the previous server.vqd, but
  // not for the new one beside them.
  const std::string large_template = encrypt_with_openssl(large_template_text(2u << 20), dir / "plain");
  const std::string previous =
      encrypt_with_openssl(document_with("ServerPerso", "old", "old"), dir / "plain");

  const fs::path small = dir / "small";
  SmallFilesystem disk(small, large_template.size() + (256u << 10));
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs was refused: " << disk.failure();
  fs::copy(dir / "stylist", small / "stylist", fs::copy_options::recursive);
  fs::create_directory(small / "need");
  write_bytes(small / "need" / "zero.vqd", large_template);
  write_bytes(small / "server.vqd", previous);
  fs::create_symlink(dir.server(), small / "server");  // the program directory is the link's

  start(User::current, small / "server");
  pick(0, 0);
  save();
  close();
  EXPECT_EQ(standard_error(), "");
  EXPECT_TRUE(read_bytes(small / "server.vqd") == previous) << "the previous file, byte for byte";
  EXPECT_EQ(temporary_files(small), std::vector<std::string>{});
}

TEST_F(SavingUser, WindowDestroyedByAnotherClientDuringASaveEndsOnceTheSaveIsWritten) {
  // Tens of MiB: the Save lasts long enough for the window to go while it runs.
  const std::string text = large_template_text(24u << 20);
  write_bytes(dir / "need" / "zero.vqd", encrypt_with_openssl(text, dir / "plain"));
  start();
  pick(0, 0);
  // The X server has taken the click before it destroys the window, so the program sees the
  // click first and the Save runs before it hears of the destruction, however loaded the machine.
  screen.click(cells().at(3, 2).center());
  screen.destroy(window);
  const bool written_before = fs::exists(dir / "server.vqd");

  EXPECT_EQ(wait_for_exit(milliseconds(50000)), std::optional<int>(0));
  EXPECT_FALSE(written_before) << "the Save had ended before the window went, not while it ran";
  EXPECT_EQ(standard_error(), "");
  const std::string entry = R"(<PrsP ChoixServeur="ServerKadrion" Login="" Password=""/>)";
  EXPECT_TRUE(saved() == expected_plaintext(text.substr(0, text.rfind("</PrsP>")) + entry + "</PrsP>"))
      << "the template with the new entry, whole";
  EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

}  // namespace
