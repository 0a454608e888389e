// The encrypted file format, checked against the openssl command line: what the writer produces
// for texts of each kind of length, what the reader makes of files we did not write, and the
// failures of both.
#include "store/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "store/error.h"
#include "store/settings.h"
#include "tests/support/file_bytes.h"
#include "tests/support/openssl_cli.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::openssl_decrypt_file;
using test_support::openssl_encrypt_file;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

// Sets Gencrypt and Gdecrypt against openssl, which serves as the independent judge of the file
// format. A written file holds the text, then spaces, then PKCS7 bytes, and Gdecrypt returns all
// of it without removing either padding. The failure tests expect a StoreError for text that is
// not UTF-8 and for keys that are not 24 bytes long, and expect a refused write to leave the
// directory as it was.
const std::string e_acute = "\xC3\xA9";  // U+00E9, two bytes in UTF-8

// The PKCS7 number is both the count and the value of the last bytes: "abc" with 13 spaces and 16
// gives 3 + 13 + 16 = 32 bytes.
std::string plaintext_of(const std::string& text, std::size_t spaces, std::size_t pkcs7) {
  return text + std::string(spaces, ' ') + std::string(pkcs7, static_cast<char>(pkcs7));
}

// Spaces fill the text to a multiple of 16 characters, none if it is one already; PKCS7 then fills
// the bytes, always adding 1 to 16. The two counts part ways with non-ASCII text: 16 characters in
// 17 bytes take no space and 15 padding bytes, which makes 32.
struct LengthCase {
  const char* name;
  std::string text;
  std::size_t spaces;
  std::size_t pkcs7;
  std::size_t file_length;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.name; }

class WriterLength : public testing::TestWithParam<LengthCase> {};

// Each row: the file's length, the plaintext openssl finds in it, and what our reader gives back.
TEST_P(WriterLength, FileDecryptsToTextSpacesAndBlockPadding) {
  const LengthCase& row = GetParam();
  const TempDir dir;
  const std::string file = dir.file("server.vqd");
  store::Gencrypt(row.text, file, store::configured_key());

  const std::string encrypted = read_bytes(file);
  EXPECT_EQ(encrypted.size(), row.file_length);
  // One expected value serves both decryptors, so our reader must agree with openssl to the last
  // padding byte.
  const std::string expected = plaintext_of(row.text, row.spaces, row.pkcs7);
  EXPECT_EQ(openssl_decrypt_file(file), expected);
  EXPECT_EQ(store::Gdecrypt(encrypted, store::configured_key()), expected);
}

// The last row has 65538 characters, so 14 spaces make 65552; these are 65553 bytes, and 15 more
// make 65568. Row names become part of the test names, for which gtest accepts no blanks.
INSTANTIATE_TEST_SUITE_P(
    Codec, WriterLength,
    testing::Values(
        LengthCase{"Empty", "", 0, 16, 16},
        LengthCase{"ThreeLetters", "abc", 13, 16, 32},
        LengthCase{"SixteenAscii", std::string(16, 'x'), 0, 16, 32},
        LengthCase{"XmlDeclaration", R"(<?xml version="1.0" encoding="utf-8"?>)", 10, 16, 64},
        LengthCase{"FortyEightAscii", std::string(48, 'x'), 0, 16, 64},
        LengthCase{"FortyNineAscii", std::string(49, 'x'), 15, 16, 80},
        LengthCase{"SixteenCharsSeventeenBytes", std::string(15, 'x') + e_acute, 0, 15, 32},
        LengthCase{"FifteenCharsSixteenBytes", std::string(14, 'x') + e_acute, 1, 15, 32},
        LengthCase{"OneChunkOfAscii", std::string(65536, 'x'), 0, 16, 65552},
        // 65535 ASCII bytes, then the two bytes of one character on both sides of byte 65536.
        LengthCase{"CharacterAcrossChunks", std::string(65535, 'x') + e_acute + "yz", 14, 15, 65568}),
    [](const testing::TestParamInfo<LengthCase>& row) { return row.param.name; });

TEST(Codec, SameTextGivesByteIdenticalFileAndShorterTextReplacesLongerFile) {
  const TempDir dir;
  const std::string file = dir.file("server.vqd");
  // 500 letters make a file of 528 bytes, so the 32 bytes expected after the next call show that
  // nothing of the longer file remains.
  store::Gencrypt(std::string(500, 'a'), file, store::configured_key());
  store::Gencrypt("abc", file, store::configured_key());
  const std::string first = read_bytes(file);
  EXPECT_EQ(first.size(), 32u);
  store::Gencrypt("abc", file, store::configured_key());
  EXPECT_EQ(read_bytes(file), first);
}

// Plaintexts of our choosing, encrypted by openssl: the reader gives them back unchanged, whatever
// padding they hold, across the chunk boundary too.
TEST(Codec, ReaderDecryptsFilesThatOpensslWrote) {
  // The eight bytes of value 8 look like valid PKCS7 padding and must come back all the same. In
  // the last row the character takes bytes 65535 to 65537, so the first chunk ends after its first
  // byte.
  const std::pair<const char*, std::string> cases[] = {
      {"one block, no padding at all", std::string(16, 'q')},
      {"control characters and a multi-byte character",
       "\x01\x02<a/>" + e_acute + std::string(8, '\x08')},
      {"65552 bytes: one whole chunk and one block", std::string(65552, 'k')},
      {"a three-byte character across byte 65536",
       std::string(65535, 'k') + "\xE2\x82\xAC" + std::string(30, 'm')},
  };
  for (const auto& [name, plaintext] : cases) {
    SCOPED_TRACE(name);
    // Guards the table: these plaintexts bring no padding of their own, so each has to fill whole
    // blocks.
    ASSERT_EQ(plaintext.size() % 16, 0u);
    const TempDir dir;
    write_bytes(dir.file("plain"), plaintext);
    const std::string encrypted = openssl_encrypt_file(dir.file("plain"));
    EXPECT_EQ(store::Gdecrypt(encrypted, store::configured_key()), plaintext);
  }
}

TEST(Codec, EmptyFileGivesEmptyText) {
  // No block at all is accepted, although Gencrypt itself writes 16 bytes for an empty text.
  EXPECT_EQ(store::Gdecrypt("", store::configured_key()), "");
}

// 70 bytes are completed to 80 with spaces: the first four blocks decrypt to their text, the
// completed block to whatever the cipher makes of it, and the reader judges that as UTF-8.
TEST(Codec, TornLastBlockIsCompletedWithSpaces) {
  const TempDir dir;
  const std::string plaintext(80, 'p');
  write_bytes(dir.file("plain"), plaintext);
  const std::string torn =
      openssl_encrypt_file(dir.file("plain")).substr(0, 70);
  write_bytes(dir.file("completed"), torn + std::string(10, ' '));
  const std::string expected = openssl_decrypt_file(dir.file("completed"));
  ASSERT_EQ(expected.size(), 80u);
  // In CBC a plaintext block depends on its own ciphertext block and the one before, so damage to
  // the fifth leaves the first 64 bytes intact.
  EXPECT_EQ(expected.substr(0, 64), plaintext.substr(0, 64));
  EXPECT_NE(expected.substr(64), plaintext.substr(64));

  // Either outcome is right, depending on whether the scrambled block happens to be UTF-8; a
  // failure for another reason is not accepted.
  try {
    EXPECT_EQ(store::Gdecrypt(torn, store::configured_key()), expected);
  } catch (const store::StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("not valid UTF-8"), std::string::npos) << error.what();
  }
}

TEST(Codec, PlaintextThatIsNotUtf8IsRejectedWithItsOffset) {
  const TempDir dir;
  // The bad byte lies in the second chunk of 65536, so an offset counted from the start of the
  // chunk would read 4463 and not 69999. As 70000 is already a multiple of 16, the append adds a
  // full block.
  std::string plaintext(70000, 'v');
  plaintext[69999] = '\xFF';
  plaintext.append(16 - plaintext.size() % 16, 'v');
  write_bytes(dir.file("plain"), plaintext);
  const std::string encrypted = openssl_encrypt_file(dir.file("plain"));
  try {
    store::Gdecrypt(encrypted, store::configured_key());
    FAIL() << "decrypted a file that is not UTF-8";
  } catch (const store::StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("not valid UTF-8"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("at byte 69999"), std::string::npos) << error.what();
  }
}

TEST(Codec, FileEncryptedUnderAnotherKeyDoesNotDecode) {
  // Nothing in the file tells which key made it. The wrong key shows only because the decrypted
  // bytes are not UTF-8, and 256 letters leave practically no chance that they are.
  store::CipherKey other = store::configured_key();
  other.key = std::string(24, 'Z');
  const std::string encrypted = store::encrypt_text(std::string(256, 't'), other);
  EXPECT_THROW(store::Gdecrypt(encrypted, store::configured_key()), store::StoreError);
}

TEST(Codec, TextThatIsNotStrictUtf8IsRejectedAndLeavesTheFile) {
  const std::pair<const char*, std::string> cases[] = {
      {"overlong slash", "a\xC0\xAF"},
      {"surrogate", "a\xED\xA0\x80"},
      {"above U+10FFFF", "a\xF4\x90\x80\x80"},
      {"lone continuation byte", "a\x80"},
      {"truncated sequence", "a\xE2\x82"},
  };
  const TempDir dir;
  const std::string file = dir.file("server.vqd");
  // Written once for all rows, so the file has to survive every refusal in turn.
  write_bytes(file, "previous");
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(store::Gencrypt(text, file, store::configured_key()), store::StoreError);
    EXPECT_EQ(read_bytes(file), "previous");
  }
}

TEST(Codec, KeyOfWrongLengthIsRejectedBeforeAnyFileIsTouched) {
  // 16 and 32 are valid AES key lengths, but not for AES-192, so the check must ask for exactly
  // 24; 23 and 25 are its nearest neighbours.
  for (const std::size_t length : {0u, 16u, 23u, 25u, 32u}) {
    SCOPED_TRACE(length);
    store::CipherKey key = store::configured_key();
    key.key = std::string(length, 'K');
    const TempDir dir;
    EXPECT_THROW(store::Gencrypt("abc", dir.file("server.vqd"), key), store::StoreError);
    EXPECT_TRUE(test_support::names_in(dir.path()).empty());
    // 32 bytes are whole blocks, which leaves the key as the only reason to throw.
    EXPECT_THROW(store::Gdecrypt(std::string(32, 'c'), key), store::StoreError);
  }
}

TEST(Codec, KeyBytesAreTheFirstTwentyFourCodePoints) {
  const std::string key_text(store::settings::key_text);
  // Longer text is cut and shorter text is returned short, without filling. The last row counts
  // characters: 23 letters and the accented one are 24 code points but 25 bytes, a length that the
  // codec then refuses as a key.
  const std::pair<std::string, std::string> cases[] = {
      {key_text, key_text},
      {key_text + "EXTRA", key_text},
      {"SHORT", "SHORT"},
      {std::string(23, 'A') + e_acute + "BC", std::string(23, 'A') + e_acute},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(store::key_bytes(text), bytes) << text;
  EXPECT_THROW(store::key_bytes("AB\xFF"), store::StoreError);
}

TEST(Codec, ConfiguredKeyComesFromTheBuildSettings) {
  const store::CipherKey key = store::configured_key();
  EXPECT_EQ(key.key, store::settings::key_text);
  EXPECT_EQ(key.key.size(), 24u);
  EXPECT_EQ(std::string(key.iv.begin(), key.iv.end()), store::settings::initialisation_vector);
}

}  // namespace
