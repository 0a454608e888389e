// Reading the label texts of a language from a language file, without a window.
#include "window/label_texts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Feeds small XML documents to read_label_texts and checks its three outcomes: the texts of the
// language's element, no value when the file has no such element, and a StoreError when the file
// is absent or malformed. write() uses one file name in the test's temporary directory, so each
// call replaces the document before it, and returns the path to read.
class LabelTextsTest : public testing::Test {
 protected:
  std::string write(const std::string& text) {
    const auto path = dir_ / "LanGage.xml";
    test_support::write_bytes(path, text);
    return path.string();
  }

  test_support::TempDir temp_{"dastrel-labels"};
  // Refers into temp_, so it must be declared after it.
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(LabelTextsTest, TakesAllFiveAttributesOfTheLanguageElement) {
  const auto texts = window::read_label_texts(
      write(R"(<L><English ChoixServeur="S" ChoixKadrion="K" ChoixPersonnel="P" Login="L" Password="W"/>)"
            R"(<Francais ChoixServeur="s"/></L>)"),
      "English");
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->ChoixServeur, "S");
  EXPECT_EQ(texts->ChoixKadrion, "K");
  EXPECT_EQ(texts->ChoixPersonnel, "P");
  EXPECT_EQ(texts->Login, "L");
  EXPECT_EQ(texts->Password, "W");
}

// Elements are not merged: the second English has no Password, so the result is empty rather than
// "secret-label".
TEST_F(LabelTextsTest, TheLastElementDecidesAllFiveEvenWhereItLacksOne) {
  const auto texts = window::read_label_texts(
      write(R"(<L><English ChoixServeur="old" Login="old" Password="secret-label"/>)"
            R"(<English ChoixServeur="new" Login="new"/></L>)"),
      "English");
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->ChoixServeur, "new");
  EXPECT_EQ(texts->Login, "new");
  EXPECT_EQ(texts->Password, "");
  EXPECT_EQ(texts->ChoixKadrion, "");
}

TEST_F(LabelTextsTest, FindsNestedAndRootElementsButNotOtherCase) {
  struct Case {
    const char* file;
    bool found;
    const char* server_label;
  };
  // Elements are matched at any depth and by exact case. With one English inside another, the
  // inner one starts later and so decides.
  const Case cases[] = {
      {R"(<a><b><c><English ChoixServeur="deep"/></c></b></a>)", true, "deep"},
      {R"(<English ChoixServeur="root"><x/></English>)", true, "root"},
      {R"(<English ChoixServeur="outer"><English ChoixServeur="inner"/></English>)", true, "inner"},
      {R"(<a><english ChoixServeur="lower"/><ENGLISH/></a>)", false, ""},
      {R"(<a><Francais ChoixServeur="fr"/></a>)", false, ""},
  };
  for (const Case& c : cases) {
    const auto texts = window::read_label_texts(write(c.file), "English");
    EXPECT_EQ(texts.has_value(), c.found) << c.file;
    // EXPECT_EQ does not stop the test, so a missing result must not be dereferenced here.
    if (texts) {
      EXPECT_EQ(texts->ChoixServeur, c.server_label) << c.file;
    }
  }
}

TEST_F(LabelTextsTest, ResolvesCharacterAndEntityReferences) {
  const auto texts = window::read_label_texts(
      write("<L><English ChoixServeur=\"a &amp; b &lt;c&gt; &#233;&#x1F600; &quot;q&quot;\" Login=\"x\ty\"/></L>"),
      "English");
  ASSERT_TRUE(texts);
  // &#233; becomes the two bytes C3 A9 and &#x1F600; four bytes, all UTF-8.
  EXPECT_EQ(texts->ChoixServeur, "a & b <c> \xC3\xA9\xF0\x9F\x98\x80 \"q\"");
  // XML turns a literal tab inside an attribute value into a space.
  EXPECT_EQ(texts->Login, "x y");
}

TEST_F(LabelTextsTest, FailsOnAMissingOrMalformedFile) {
  EXPECT_THROW(window::read_label_texts((dir_ / "absent.xml").string(), "English"), store::StoreError);
  // In turn an empty file, mismatched tags, two root elements and plain text, none of which is a
  // well-formed document.
  for (const char* bad : {"", "<L><English></L>", "<L/><M/>", "not xml"}) {
    EXPECT_THROW(window::read_label_texts(write(bad), "English"), store::StoreError) << bad;
  }
}

}  // namespace
