// Loading need/zero.vqd: the cut after the first "</PrsP>", what loads and what fails.
#include "store/template_loader.h"

#include <gtest/gtest.h>

#include <optional>

#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tree_dump.h"

namespace store {
namespace {

// Checks the template loader in two layers: the cut that ends the text at the root's end tag, and
// the whole load from an encrypted file to a document tree. The fixture encrypts a text with the
// configured key, stores it as need/zero.vqd in a temporary program directory and loads it from
// there. Results are compared as one-line dumps, and failures are expected as StoreError.
TEST(CutAfterRootEnd, KeepsTheTextUpToTheFirstEndTagOrAllOfIt) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view cut;
  };
  // The tag is matched as seven exact characters, so a blank or another case means no match, and
  // the text then comes back whole, padding included.
  const Case cases[] = {
      {"padding dropped", "<PrsP></PrsP>   \x10\x10", "<PrsP></PrsP>"},
      {"first occurrence wins", "<PrsP></PrsP></PrsP>", "<PrsP></PrsP>"},
      {"blank before the bracket is not the tag", "<PrsP></PrsP >  ", "<PrsP></PrsP >  "},
      {"case counts", "<PrsP></prsp>", "<PrsP></prsp>"},
      {"tag at the very end", "x</PrsP>", "x</PrsP>"},
      {"six characters are not seven", "</PrsP", "</PrsP"},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_after_root_end(c.text), c.cut) << c.name;
}

class TemplateLoader : public ::testing::Test {
 protected:
  // Tests that need a damaged file or another key skip this and hand their own bytes to
  // install_bytes.
  void install(std::string_view text) { install_bytes(encrypt_text(text, key)); }
  void install_bytes(std::string_view bytes) { test_support::write_bytes(dir / "need/zero.vqd", bytes); }
  Document load() { return startX(dir.path().string(), key); }

  test_support::TempDir dir;
  // Both install and load use this key, so a load fails on decryption only when a test encrypts
  // with a different one.
  CipherKey key = configured_key();
};

struct LoadCase {
  const char* name;
  std::string text;
  std::optional<std::string> tree;  // none: the load fails
};

// The cut goes by text, not by structure. "<PrsP><PrsP></PrsP></PrsP>" is cut to
// "<PrsP><PrsP></PrsP>", which leaves the root open and fails. Where the tag is not found, the
// control characters of the padding stay behind the root and the parser refuses them.
TEST_F(TemplateLoader, LoadsWhatEndsAtTheFirstEndTagAndNothingElse) {
  const LoadCase cases[] = {
      {"declaration and root; the padding is cut away",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PrsP></PrsP>", "PrsP"},
      {"inner entries as empty-element tags are kept",
       "<PrsP>\n<PrsP Login='a'/><PrsP Login='b'/></PrsP>", "PrsP{'\n',PrsP[Login=a],PrsP[Login=b]}"},
      {"text after the root is dropped", "<PrsP></PrsP>\n<!--note--><other/>trailing", "PrsP"},
      {"another declared encoding is still read as UTF-8",
       "<?xml version='1.0' encoding='ISO-8859-1'?><PrsP v='\xc3\xa9'></PrsP>",
       "PrsP[v=\xc3\xa9]"},
      {"an inner entry with an end tag leaves the root open", "<PrsP><PrsP></PrsP></PrsP>",
       std::nullopt},
      {"the end tag inside a comment cuts the comment", "<PrsP><!-- </PrsP> --></PrsP>",
       std::nullopt},
      {"end tag with a blank: not found, the padding is parsed", "<PrsP></PrsP >", std::nullopt},
      {"end tag in other case: not found", "<PrsP></prsp>", std::nullopt},
      {"root as an empty-element tag: the padding is parsed", "<PrsP/>", std::nullopt},
      {"another root element: the padding is parsed", "<Other></Other>", std::nullopt},
      {"the empty text holds no element", "", std::nullopt},
  };
  for (const LoadCase& c : cases) {
    install(c.text);
    try {
      const Document document = load();
      // An empty optional equals no string, so a load that succeeds where a failure was expected
      // is reported here.
      EXPECT_EQ(c.tree, store_test::dump(document)) << c.name;
    } catch (const StoreError& error) {
      EXPECT_FALSE(c.tree) << c.name << ": " << error.what();
    }
  }
}

TEST_F(TemplateLoader, AnEmptyFileFailsToParse) {
  // The file itself has zero bytes, unlike the empty text above, which goes through encryption
  // first. The expected message is the parser's, so the load has to get as far as parsing.
  install_bytes("");
  try {
    load();
    FAIL() << "loaded";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("no element found"), std::string::npos) << error.what();
  }
}

TEST_F(TemplateLoader, AnEndTagAcrossTheChunkBoundaryIsFound) {
  // "</PrsP>" takes bytes 65533 to 65539 of the file.
  const std::string head = "<PrsP><!--";
  // The tag has to start three bytes before the boundary. Taking off those 3, the 10 characters of
  // head and the 3 of "-->" leaves chunksize - 16 for the filler, so three bytes of the tag fall
  // in the first chunk and four in the second.
  const std::string filler(chunksize - 3 - head.size() - 3, 'x');
  install(head + filler + "--></PrsP>");
  const Document document = load();
  const Node* comment = document.documentElement().firstChild();
  ASSERT_NE(comment, nullptr);
  // The cast relies on the comment being the root's first child, which head ensures by opening it
  // directly after "<PrsP>".
  EXPECT_EQ(static_cast<const CharacterData&>(*comment).data(), filler);
}

TEST_F(TemplateLoader, AMissingFileFailsNamingItsPath) {
  try {
    load();
    FAIL() << "loaded";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find(dir.path().string() + "/need/zero.vqd"),
              std::string::npos)
        << error.what();
  }
  // The same path is loaded again after the failure, which shows that a failed load is not
  // remembered.
  install("<PrsP></PrsP>");
  EXPECT_EQ(store_test::dump(load()), "PrsP") << "the next load finds the file";
}

TEST_F(TemplateLoader, AnotherKeyFails) {
  CipherKey other = key;
  // Choosing between two letters makes sure that the first character really changes, whatever the
  // configured key starts with.
  other.key[0] = other.key[0] == 'A' ? 'B' : 'A';
  // Long enough that the wrong key cannot decrypt it to valid UTF-8 by chance.
  install_bytes(encrypt_text("<PrsP>" + std::string(4096, ' ') + "</PrsP>", other));
  EXPECT_THROW(load(), StoreError);
}

TEST_F(TemplateLoader, EachLoadGivesItsOwnDocument) {
  install("<PrsP>\n</PrsP>");
  Document first = load();
  Element& entry = first.createElement("PrsP");
  entry.setAttribute("Login", "first save");
  first.documentElement().appendChild(entry);

  // Loading after the first document was changed would expose a tree cached and shared between
  // loads; the last check shows that this load did not reset the first document either.
  const Document second = load();
  EXPECT_EQ(store_test::dump(second), "PrsP{'\n'}");
  EXPECT_EQ(store_test::dump(first), "PrsP{'\n',PrsP[Login=first save]}");
}

}  // namespace
}  // namespace store
