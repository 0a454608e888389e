// Reading text in the locale's codeset: UTF-8 and the C locale as they are, checked strictly, and
// single-byte codesets converted, with locales built for the test when the system can build them.
#include "store/locale_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;
using test_support::write_bytes;

class LocaleText : public testing::Test {
 protected:
  void TearDown() override {
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }

  // Sets the locale of one of our own builds: name is e.g. "fr_FR.ISO-8859-1". False when the
  // system cannot build or load it.
  bool use_built_locale(const std::string& source, const std::string& charmap) {
    const std::string name = source + "." + charmap;
    test_support::Process localedef({"localedef", "-i", source, "-f", charmap, dir_.file(name)},
                                    test_support::current_environment());
    const std::optional<int> status = localedef.wait_for(std::chrono::seconds(30));
    if (!status) throw std::runtime_error("localedef ran longer than 30 seconds");
    if (*status > 1) return false;
    setenv("LOCPATH", dir_.path().c_str(), 1);
    return setlocale(LC_ALL, name.c_str()) != nullptr;
  }

  // Writes bytes to a file and returns what read_locale_text makes of it.
  std::string read_back(const std::string& bytes) {
    write_bytes(dir_.file("text.xml"), bytes);
    return store::read_locale_text(dir_.file("text.xml"));
  }

  // Expects read_locale_text to refuse bytes, naming the file and the offset.
  void expect_refused(const std::string& bytes, const std::string& where) {
    try {
      read_back(bytes);
      ADD_FAILURE() << "accepted an invalid sequence";
    } catch (const store::StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(dir_.file("text.xml")), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(where), std::string::npos) << error.what();
    }
  }

  TempDir dir_;
};

const std::string francais_utf8 = "<Fran\xC3\xA7" "ais \xC3\xA9t\xC3\xA9=\"\xE2\x82\xAC\"/>";

// The C locale's codeset is ASCII; its files are read as UTF-8, as under a UTF-8 locale.
TEST_F(LocaleText, Utf8AndCLocalesReadUtf8Strictly) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
    EXPECT_EQ(read_back(francais_utf8), francais_utf8);
    expect_refused("<a>\xC0\xAF</a>", "at byte 3");
    expect_refused("<a>\xED\xA0\x80</a>", "at byte 3");
  }
}

TEST_F(LocaleText, Latin1LocaleIsConvertedToUtf8) {
  if (!use_built_locale("fr_FR", "ISO-8859-1")) GTEST_SKIP() << "cannot build a Latin-1 locale";
  EXPECT_EQ(read_back("<Fran\xE7" "ais \xE9t\xE9=\"\xA4\"/>"), "<Fran\xC3\xA7" "ais \xC3\xA9t\xC3\xA9=\"\xC2\xA4\"/>");
}

// ISO-8859-7 leaves 0xD2 unassigned: such a byte is refused with its offset.
TEST_F(LocaleText, ByteThatTheCodesetLacksIsRefused) {
  if (!use_built_locale("el_GR", "ISO-8859-7")) GTEST_SKIP() << "cannot build a Greek locale";
  EXPECT_EQ(read_back("<\xE1/>"), "<\xCE\xB1/>");
  expect_refused("<a>\xD2</a>", "at byte 3");
}

}  // namespace
