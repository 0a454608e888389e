// The strict UTF-8 check finds the first invalid byte wherever it falls relative to the eight-byte
// words that the ASCII skip reads, and after valid multi-byte characters.
#include "store/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds the UTF-8 check malformed sequences behind valid prefixes of many lengths, then valid
// texts whose code points are counted. Each entry here is invalid from its first byte on, so the
// expected offset is simply the length of what precedes it.
const std::pair<const char*, std::string> invalid_sequences[] = {
    {"overlong slash", "\xC0\xAF"},
    {"overlong three-byte form", "\xE0\x80\xAF"},
    {"surrogate", "\xED\xA0\x80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80"},
    {"lone continuation byte", "\x80"},
    {"sequence cut short by ASCII", "\xE2\x82"},
    {"five-byte form", "\xF8\x88\x80\x80\x80"},
    {"byte never used", "\xFF"},
};

TEST(Utf8Text, FindsTheFirstInvalidByteAtEveryOffset) {
  for (const auto& [name, sequence] : invalid_sequences) {
    for (const std::string& valid_before : {std::string(), std::string("\xC3\xA9\xE2\x82\xAC")}) {
      // Twenty lengths cover every position within an eight-byte word and go past two whole words;
      // the five-byte prefix shifts the alignment and puts multi-byte characters ahead of the
      // ASCII run.
      for (std::size_t ascii = 0; ascii < 20; ++ascii) {
        const std::string prefix = valid_before + std::string(ascii, 'a');
        SCOPED_TRACE(std::string(name) + " after " + std::to_string(prefix.size()) + " bytes");
        EXPECT_EQ(store::first_invalid_utf8(prefix + sequence + "tail"), prefix.size());
        // Without the tail the sequence ends the text, so "\xE2\x82" is cut short by the end
        // instead of by a letter. Both give the offset of its lead byte.
        EXPECT_EQ(store::first_invalid_utf8(prefix + sequence), prefix.size());
      }
    }
  }
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Utf8Text, AcceptsValidTextAndCountsItsCodePoints) {
  // The last case repeats 10 bytes that hold 4 code points, so 100 pieces give 400, and characters
  // fall at changing positions within the eight-byte words.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {std::string(1000, 'a'), 1000},
      {"Fran\xC3\xA7" "ais", 8},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", 3},  // euro sign, an emoji, U+10FFFF
      {std::string(13, 'a') + "\xEF\xBF\xBD" + std::string(9, 'b'), 23},
      {repeated("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "a", 100), 400},
  };
  for (const auto& [text, code_points] : cases) {
    EXPECT_EQ(store::first_invalid_utf8(text), std::string_view::npos) << text;
    EXPECT_EQ(store::count_code_points(text), code_points) << text;
  }
}

}  // namespace
