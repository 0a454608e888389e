// The exact document text, the characters it refuses, and writing server.vqd.
#include "store/document_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "store/error.h"
#include "store/xml_reader.h"
#include "tests/support/file_bytes.h"
#include "tests/support/openssl_cli.h"
#include "tests/support/run_in_child.h"
#include "tests/support/temp_dir.h"

namespace store {
namespace {

// Pins down the text that serialise makes of a document and what write_config then leaves on disk.
// Most tests parse a small template, append one entry and compare the result with this declaration
// plus the expected body, character by character. serialise throws a StoreError for a character it
// cannot write, whereas write_config reports the same failure by returning save_error and keeps
// the old file. The file tests look through the encryption with openssl, and those about
// permissions write from a child process without root rights.
constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Appends the entry that a Save adds to the root.
void append_entry(Document& document, std::string_view kind, std::string_view login,
                  std::string_view password) {
  // The order of the setAttribute calls is the order in the written text, and the tests compare
  // exact text.
  Element& entry = document.createElement("PrsP");
  entry.setAttribute("ChoixServeur", kind);
  entry.setAttribute("Login", login);
  entry.setAttribute("Password", password);
  document.documentElement().appendChild(entry);
}

// The text must contain a root element, as the entry is appended to it. Without credentials the
// entry still carries Login and Password, both empty.
Document template_with_entry(std::string_view text, std::string_view login = "",
                             std::string_view password = "") {
  Document document = parse_document(text);
  append_entry(document, "ServerKadrion", login, password);
  return document;
}

TEST(DocumentText, TheMinimalSaveIs108Characters) {
  const std::string text = serialise(template_with_entry("<PrsP></PrsP>"));
  EXPECT_EQ(text, std::string(declaration) +
                      R"(<PrsP><PrsP ChoixServeur="ServerKadrion" Login="" Password=""/></PrsP>)");
  // 38 characters of declaration, 13 for the root's two tags and 57 for the entry.
  EXPECT_EQ(text.size(), 108u);
}

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;  // after the declaration
};

TEST(DocumentText, EachNodeIsWrittenInItsOneForm) {
  // The tree does not remember how its source was spelled: quotation style, references and the
  // long form of an empty element all come out in one way. Identifiers of a doctype are put in
  // apostrophes, or in quotation marks if they contain one, and the doubled blanks before SYSTEM,
  // before PUBLIC and between two identifiers are part of the expected text. An entity from the
  // internal subset is written as its value.
  const TextCase cases[] = {
      {"own declaration replaced, line break before the root dropped",
       "<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>\r\n<PrsP/>", "<PrsP/>"},
      {"comments and PIs before the root, nothing between them",
       "<!--one-->\n<?two data?>\n<!--three-->\n<PrsP/>\n<!--after-->",
       "<!--one--><?two data?><!--three--><PrsP/><!--after-->"},
      {"start tag directly followed by end tag", "<a></a>", "<a/>"},
      {"a blank between the tags is kept", "<a> </a>", "<a> </a>"},
      {"PI without data keeps its blank", "<a><?t?></a>", "<a><?t ?></a>"},
      {"attributes in double quotes, in order", "<a z='1' b=\"2\" m='3'/>",
       "<a z=\"1\" b=\"2\" m=\"3\"/>"},
      {"escapes in attribute values; the apostrophe stays",
       "<a v=\"&amp;&lt;&quot;&gt;'\"/>", "<a v=\"&amp;&lt;&quot;&gt;'\"/>"},
      {"escapes in text, quotation mark included", "<a>&amp;&lt;\"&gt;'</a>",
       "<a>&amp;&lt;&quot;&gt;'</a>"},
      {"CDATA and comments unescaped", "<a><![CDATA[<&>\"]]><!--<&>\"--></a>",
       "<a><![CDATA[<&>\"]]><!--<&>\"--></a>"},
      {"non-ASCII characters as their UTF-8 bytes", "<a v='\xc3\xa9\xe2\x82\xac'>\xf0\x9f\x98\x80</a>",
       "<a v=\"\xc3\xa9\xe2\x82\xac\">\xf0\x9f\x98\x80</a>"},
      {"character references become characters", "<a>&#233;&#x41;</a>", "<a>\xc3\xa9" "A</a>"},
      {"namespaced names as written", "<p:a xmlns:p='urn:p' p:x='1'><p:b/></p:a>",
       "<p:a xmlns:p=\"urn:p\" p:x=\"1\"><p:b/></p:a>"},
      {"doctype with its name only", "<!DOCTYPE a><a/>", "<!DOCTYPE a><a/>"},
      {"doctype with a system identifier", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>",
       "<!DOCTYPE a  SYSTEM 'a.dtd'><a/>"},
      {"doctype with public and system identifiers", "<!DOCTYPE a PUBLIC \"-//X\" \"a.dtd\"><a/>",
       "<!DOCTYPE a  PUBLIC '-//X'  'a.dtd'><a/>"},
      {"doctype with an internal subset as written",
       "<!DOCTYPE a [ <!ENTITY e \"x\"> <!--c--> ]><a>&e;</a>",
       "<!DOCTYPE a [ <!ENTITY e \"x\"> <!--c--> ]><a>x</a>"},
      {"doctype with identifiers and a subset", "<!DOCTYPE a SYSTEM 's' []><a/>",
       "<!DOCTYPE a  SYSTEM 's' []><a/>"},
      {"system identifier holding an apostrophe goes in quotation marks",
       "<!DOCTYPE a SYSTEM \"it's.dtd\"><a/>", "<!DOCTYPE a  SYSTEM \"it's.dtd\"><a/>"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(serialise(parse_document(c.input)), std::string(declaration) + c.expected) << c.name;
  }
}

TEST(DocumentText, TheEntryFollowsTheRootsOwnTextDirectly) {
  // The root's own line break stays in front of the entry; the writer adds no indentation and no
  // break before the closing tag.
  const std::string text = serialise(template_with_entry("<PrsP>\n</PrsP>"));
  EXPECT_EQ(text, std::string(declaration) +
                      "<PrsP>\n<PrsP ChoixServeur=\"ServerKadrion\" Login=\"\" Password=\"\"/></PrsP>");
}

TEST(DocumentText, TypedCredentialsAreEscapedOnce) {
  // The typed password begins with the four characters "&lt;". Its ampersand is escaped like any
  // other, giving "&amp;lt;", so that reading back returns what was typed and not "<".
  const std::string text =
      serialise(template_with_entry("<PrsP></PrsP>", "a&b<c\"d>e'f", "&lt;\xc3\xa9"));
  EXPECT_NE(text.find(R"(Login="a&amp;b&lt;c&quot;d&gt;e'f")"), std::string::npos) << text;
  EXPECT_NE(text.find("Password=\"&amp;lt;\xc3\xa9\""), std::string::npos) << text;
  EXPECT_EQ(text.back(), '>') << "no line feed at the end";
}

// A reader turns raw tab, line feed and carriage return in an attribute value into blanks, and a
// raw carriage return in text into a line feed; the writer keeps all of them as they were.
TEST(DocumentText, WhiteSpaceControlsSurviveBeingReadBack) {
  Document document = template_with_entry("<PrsP>&#13;\t\n</PrsP>", "tab\there", "lf\ncr\r");
  const std::string text = serialise(document);
  EXPECT_NE(text.find("Login=\"tab&#9;here\" Password=\"lf&#10;cr&#13;\""), std::string::npos)
      << text;
  // In text only the carriage return needs a reference; tab and line feed pass through a reader
  // unchanged and are written raw.
  EXPECT_NE(text.find("<PrsP>&#13;\t\n<PrsP "), std::string::npos) << text;

  const Document read_back = parse_document(text);
  // The root is a PrsP too and comes first in document order, so the last match is the appended
  // entry.
  const Element& entry = *read_back.getElementsByTagName("PrsP").back();
  EXPECT_EQ(entry.getAttribute("Login"), "tab\there");
  EXPECT_EQ(entry.getAttribute("Password"), "lf\ncr\r");
  // Compares the whole tree, including the root's text that begins with a carriage return.
  EXPECT_TRUE(read_back == document);
}

TEST(DocumentText, ACharacterXmlCannotHoldIsRefusedWithoutShowingTheValue) {
  struct Case {
    const char* name;
    std::string login;
  };
  // The length 7 keeps the text from ending at its NUL. Other literals are split after the escape
  // because the "c" of "cret" would otherwise count as one more hexadecimal digit.
  const Case cases[] = {
      {"NUL", std::string("se\0cret", 7)},
      {"control character", "se\x01" "cret"},
      {"escape character", "se\x1b" "cret"},
      {"U+FFFE", "se\xef\xbf\xbe" "cret"},
      {"U+FFFF", "se\xef\xbf\xbf" "cret"},
      {"invalid UTF-8", "se\xff" "cret"},
      {"truncated sequence", "secret\xc3"},
      {"encoded surrogate", "se\xed\xa0\x80" "cret"},
  };
  for (const Case& c : cases) {
    const Document document = template_with_entry("<PrsP/>", c.login);
    try {
      serialise(document);
      ADD_FAILURE() << c.name << ": written";
    } catch (const StoreError& error) {
      // Every login above contains "cret", so finding it in the message would mean that the
      // message quotes the value.
      EXPECT_EQ(std::string(error.what()).find("cret"), std::string::npos) << error.what();
    }
  }
  Document bad_name = parse_document("<PrsP/>");
  // createElement accepts such a name, and so does setAttribute below; the refusal comes when the
  // document is written.
  bad_name.documentElement().appendChild(bad_name.createElement("a\x02"));
  EXPECT_THROW(serialise(bad_name), StoreError) << "element name";
  Document bad_attribute = parse_document("<PrsP/>");
  bad_attribute.documentElement().setAttribute("b\x7f\x03", "");
  EXPECT_THROW(serialise(bad_attribute), StoreError) << "attribute name";
}

TEST(DocumentText, ReadingTheTextBackGivesTheSameTree) {
  // The samples cover white space and escapes in attributes, a doctype with an entity and an empty
  // CDATA section, and namespaces with and without a prefix.
  const std::string texts[] = {
      "<PrsP>\n  <PrsP ChoixServeur='ServerPerso' Login='a&amp;b' Password='&#9;x'/>\n</PrsP>",
      "<!--c--><?p d?><!DOCTYPE a PUBLIC 'p' 's' [<!ENTITY e 'v'>]><a>&e;<![CDATA[]]>&#13;</a>",
      "<x:a xmlns:x='urn:x' xmlns='urn:d' x:b='&quot;&lt;&gt;'><c>\xc3\xa9</c><x:d/></x:a>",
  };
  for (const std::string& text : texts) {
    const Document document = parse_document(text);
    // Trees are compared, not texts, since the writer changes the quotation marks and expands the
    // entity.
    EXPECT_TRUE(parse_document(serialise(document)) == document) << text;
  }
}

TEST(DocumentText, DeepNestingNeedsNoDeepStack) {
  // Reading, writing, comparing and destroying a tree this deep would exhaust a usual stack if any
  // of them called itself once per level.
  constexpr int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  const Document document = parse_document(text);
  std::string expected(declaration);
  // The innermost element is empty and takes the short form, so one pair of tags fewer surrounds
  // it: a depth of 3 gives <a><a><a/></a></a>.
  for (int i = 0; i < depth - 1; ++i) expected += "<a>";
  expected += "<a/>";
  for (int i = 0; i < depth - 1; ++i) expected += "</a>";
  EXPECT_EQ(serialise(document), expected);
  EXPECT_TRUE(parse_document(expected) == document);
}

// --- write_config

class WriteConfig : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  // Members are initialised in the order of their declaration, so dir has to stay above path,
  // which asks it for a name.
  std::string path = dir.file("server.vqd");
  CipherKey key = configured_key();
};

TEST_F(WriteConfig, TheFileDecryptsWithOpensslToTheTextAndItsPadding) {
  const Document document = template_with_entry("<PrsP></PrsP>");
  // Stops the test on failure, as the lines below need the file.
  ASSERT_EQ(write_config(document, path, key), config_saved);
  EXPECT_EQ(std::filesystem::file_size(path), 128u);
  const std::string plain = test_support::openssl_decrypt_file(path);
  // 108 characters and 4 spaces make 112, already whole blocks, so PKCS7 adds a full block of 16
  // bytes and the file has 128.
  EXPECT_EQ(plain, serialise(document) + std::string(4, ' ') + std::string(16, '\x10'));
}

TEST_F(WriteConfig, NonAsciiTextIsPaddedByCharacters) {
  const Document document = template_with_entry("<PrsP></PrsP>", "\xc3\xa9");  // 109 characters, 110 bytes
  ASSERT_EQ(write_config(document, path, key), config_saved);
  const std::string text = serialise(document);
  const std::string plain = test_support::openssl_decrypt_file(path);
  // 109 characters take 3 spaces to reach 112. These are 113 bytes, so 15 padding bytes follow to
  // make 128; counting bytes from the start would have given 2 spaces.
  EXPECT_EQ(plain, text + std::string(3, ' ') + std::string(15, '\x0f'));
}

TEST_F(WriteConfig, TwoWritesOfOneDocumentAreByteIdentical) {
  const Document document = template_with_entry("<PrsP>\n</PrsP>", "user", "pass");
  ASSERT_EQ(write_config(document, path, key), config_saved);
  // Kept in memory because the second call replaces the file; equal bytes mean that nothing random
  // or dependent on time goes into it.
  const std::string first = test_support::read_bytes(path);
  ASSERT_EQ(write_config(document, path, key), config_saved);
  EXPECT_EQ(test_support::read_bytes(path), first);
}

TEST_F(WriteConfig, ARefusedCharacterLeavesTheExistingFileUntouched) {
  test_support::write_bytes(path, "old content");
  const Document document = template_with_entry("<PrsP/>", "\x01");
  // The exception that serialise throws for this login arrives here as a result text, not as a
  // throw.
  EXPECT_EQ(write_config(document, path, key), save_error);
  EXPECT_EQ(test_support::read_bytes(path), "old content");
  // One directory entry is the old file itself, so no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(WriteConfig, AMissingFolderIsASaveError) {
  const Document document = template_with_entry("<PrsP/>");
  // A missing folder is reported and not created.
  EXPECT_EQ(write_config(document, dir.file("missing/server.vqd"), key), save_error);
}

// Runs write_config in a child process as an unprivileged user (root writes anywhere) and
// returns its result text.
std::string write_config_unprivileged(const Document& document, const std::string& path) {
  // The second argument asks for the change of user only when the test runs as root; otherwise the
  // child is unprivileged already. The result is copied into a string, the form in which
  // run_in_child hands it back.
  return test_support::run_in_child(
      [&] { return std::string(write_config(document, path, configured_key())); }, geteuid() == 0);
}

TEST_F(WriteConfig, AReadOnlyFolderGetsNoFile) {
  const std::string program_dir = dir.file("program");
  std::filesystem::create_directory(program_dir);
  // Opens the test directory to the child's user, who has to pass through it to reach the program
  // folder.
  chmod(dir.path().c_str(), 0755);
  chmod(program_dir.c_str(), 0555);
  const Document document = template_with_entry("<PrsP/>");
  EXPECT_EQ(write_config_unprivileged(document, program_dir + "/server.vqd"), save_error);
  // Neither server.vqd nor a temporary file may appear in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(program_dir));
}

TEST_F(WriteConfig, AReadOnlyFileKeepsItsContent) {
  const std::string program_dir = dir.file("program");
  const std::string target = program_dir + "/server.vqd";
  test_support::write_bytes(target, "old content");
  chmod(dir.path().c_str(), 0755);
  // Open to everyone, because the child's user need not be the owner; the refusal can then come
  // only from the file's own mode.
  chmod(program_dir.c_str(), 0777);  // the folder writable, only the file read-only
  chmod(target.c_str(), 0444);
  const Document document = template_with_entry("<PrsP/>");
  // The folder would permit a rename over the file, so save_error shows that the file's own write
  // permission is respected.
  EXPECT_EQ(write_config_unprivileged(document, target), save_error);
  EXPECT_EQ(test_support::read_bytes(target), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_dir),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace store
