// Reading a text that expat takes in slices: tokens much longer than a slice, tokens cut by a
// slice boundary at every position, and failures reported where they are after such tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/error.h"
#include "store/xml_reader.h"
#include "tree_dump.h"

namespace store {
namespace {

using store_test::dump;

constexpr std::size_t slice = std::size_t{1} << 16;  // what the reader hands expat at first

// Long trees differ somewhere in the middle: this names where, instead of printing both.
testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << ", first difference at " << at << ": \"" << actual.substr(at, 40)
                                     << "\" instead of \"" << expected.substr(at, 40) << "\"";
}

// Returns the tree of text, or the failure's message.
std::string tree_of(const std::string& text) {
  try {
    return dump(parse_document(text));
  } catch (const StoreError& error) {
    return error.what();
  }
}

// A run of characters as written and as the document holds it.
struct Run {
  std::string written;
  std::string read;
};

Run repeat(const Run& unit, std::size_t bytes) {
  Run run;
  while (run.written.size() < bytes) {
    run.written += unit.written;
    run.read += unit.read;
  }
  return run;
}

// Lines with characters of two, three and four bytes and a reference.
const Run text_unit{"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E &amp; ok\n",
                    "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E & ok\n"};
const Run literal_unit{"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E <b> & ok\n",
                       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E <b> & ok\n"};
// In an attribute value a line feed is read as a blank.
const Run value_unit{"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E &amp; ok\n",
                     "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E & ok "};

struct TokenCase {
  const char* name;
  std::string text;
  std::string tree;
};

// Twenty first slices long: the token stays open across several calls into expat.
constexpr std::size_t long_token = 20 * slice + 123;

std::vector<TokenCase> long_tokens() {
  const Run text = repeat(text_unit, long_token);
  const Run literal = repeat(literal_unit, long_token);
  const Run value = repeat(value_unit, long_token);
  std::string many = "<PrsP";
  std::string many_tree = "PrsP[";
  for (int i = 0; many.size() < long_token; ++i) {
    const std::string n = std::to_string(i);
    many += " a" + n + "='v&lt;" + n + "'";
    many_tree += (i == 0 ? "a" : ",a") + n + "=v<" + n;
  }
  const std::string comment_in_subset = "<!--" + literal.written + "-->";
  const Run shorts = repeat({"<b n='1'/>", ",b[n=1]"}, long_token);
  return {
      {"one attribute value", "<PrsP v='" + value.written + "'></PrsP>", "PrsP[v=" + value.read + "]"},
      {"one comment", "<PrsP><!--" + literal.written + "--></PrsP>", "PrsP{<!" + literal.read + ">}"},
      {"one text run", "<PrsP>" + text.written + "</PrsP>", "PrsP{'" + text.read + "'}"},
      {"one CDATA section", "<PrsP><![CDATA[" + literal.written + "]]></PrsP>",
       "PrsP{<[" + literal.read + "]>}"},
      {"one start tag of many attributes", many + "/>", many_tree + "]"},
      {"one processing instruction", "<PrsP><?p " + literal.written + "?></PrsP>",
       "PrsP{<?p|" + literal.read + ">}"},
      {"one internal subset", "<!DOCTYPE PrsP [" + comment_in_subset + "]><PrsP/>",
       "<!DOCTYPE PrsP|||[" + comment_in_subset + "]>,PrsP"},
      {"a long token, then many short ones", "<PrsP v='" + value.written + "'>" + shorts.written + "</PrsP>",
       "PrsP[v=" + value.read + "]{" + shorts.read.substr(1) + "}"},
  };
}

TEST(XmlReaderSlices, ATokenOfManySlicesReadsWhole) {
  for (const TokenCase& c : long_tokens()) {
    EXPECT_TRUE(same_text(tree_of(c.text), c.tree)) << c.name;
  }
}

// A piece at the end of a token's content, placed so that the reader's first slice ends before
// each byte of it and of the markup that closes the token in turn, and once after them all.
struct SplitCase {
  const char* name;
  std::string open;   // the markup that opens the token, before the filler
  std::string close;  // the markup that closes it, right after the piece
  Run piece;
  std::string tree_open, tree_close;  // the same in the tree's picture
};

TEST(XmlReaderSlices, APieceCutByTheSliceBoundaryAtEveryByteReadsTheSame) {
  struct Piece {
    std::string written, read, read_in_value;
    bool reference;  // comments and CDATA sections hold none
  };
  const Piece pieces[] = {
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9", false},
      {"\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2\x82\xAC", false},
      {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E", false},
      {"\r\n", "\n", " ", false},
      {"&amp;", "&", "&", true},
  };
  std::vector<SplitCase> cases;
  for (const Piece& p : pieces) {
    cases.push_back({"text", "<PrsP>", "</PrsP>", {p.written, p.read}, "PrsP{'", "'}"});
    cases.push_back({"attribute value", "<PrsP v='", "'/>", {p.written, p.read_in_value}, "PrsP[v=", "]"});
    if (p.reference) continue;
    cases.push_back({"comment", "<PrsP><!--", "--></PrsP>", {p.written, p.read}, "PrsP{<!", ">}"});
    cases.push_back(
        {"CDATA section", "<PrsP><![CDATA[", "]]></PrsP>", {p.written, p.read}, "PrsP{<[", "]>}"});
  }
  for (const SplitCase& c : cases) {
    const std::size_t tail = c.piece.written.size() + c.close.size();
    for (std::size_t start = slice - tail; start <= slice + 1; ++start) {
      const std::string filler(start - c.open.size(), 'x');
      const std::string text = c.open + filler + c.piece.written + c.close;
      EXPECT_TRUE(same_text(tree_of(text), c.tree_open + filler + c.piece.read + c.tree_close))
          << c.name << " ending in " << testing::PrintToString(c.piece.written) << ", starting at " << start;
    }
  }
}

struct PlaceCase {
  const char* name;
  std::string text;
  std::string message;
};

TEST(XmlReaderSlices, AFailureAfterOrInsideALongTokenNamesItsLineAndColumn) {
  const std::string lines = repeat({"line of a comment\n", ""}, long_token).written;
  const std::size_t line_count = long_token / 18 + (long_token % 18 != 0) + 1;
  const std::string one_line(long_token, 'x');
  const PlaceCase cases[] = {
      {"mismatched tag after a long value", "<PrsP v='" + one_line + "'>\n<a></b></PrsP>",
       "mismatched tag at line 2, column 6"},
      {"control character at the end of a long line", "<PrsP><!--" + one_line + "\x01-->",
       "not well-formed (invalid token) at line 1, column " + std::to_string(10 + long_token + 1)},
      {"control character after many lines", "<PrsP><!--" + lines + "ab\x01-->",
       "not well-formed (invalid token) at line " + std::to_string(line_count) + ", column 3"},
      {"a long token never closed", "<PrsP>\n<!--" + one_line, "unclosed token at line 2, column 1"},
  };
  for (const PlaceCase& c : cases) {
    const std::string message = tree_of(c.text);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message.substr(0, 200);
  }
}

}  // namespace
}  // namespace store
