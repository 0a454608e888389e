// The independent reading of encrypted files: the expected plaintext of a text, and openssl giving
// back exactly the bytes of a file encrypted under the build settings.
#include "tests/support/openssl_cli.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/expected_plaintext.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace test_support;

const milliseconds exit_timeout(5000);

// The expected strings are written out by hand, so the helper is checked against fixed bytes. The
// multi-byte rows tell the two counts apart: the two-byte character is one code point, so it gets
// 15 spaces, and the resulting 17 bytes need 15 more to reach 32.
TEST(ExpectedPlaintext, PadsWithSpacesByCodePointsThenPkcs7ByBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"empty text: one whole padding block", "", std::string(16, '\x10')},
      {"ASCII: spaces complete the block, then a whole block", "abc",
       "abc" + std::string(13, ' ') + std::string(16, '\x10')},
      {"sixteen ASCII characters: no spaces", std::string(16, 'a'),
       std::string(16, 'a') + std::string(16, '\x10')},
      {"one two-byte character: 15 spaces, 17 bytes, 15 bytes of padding", "\xC3\xA9",
       "\xC3\xA9" + std::string(15, ' ') + std::string(15, '\x0F')},
      {"sixteen three-byte characters: 48 bytes, a whole padding block",
       [] { std::string s; for (int i = 0; i < 16; ++i) s += "\xE2\x82\xAC"; return s; }(),
       [] { std::string s; for (int i = 0; i < 16; ++i) s += "\xE2\x82\xAC"; return s + std::string(16, '\x10'); }()},
  };
  for (const Case& c : cases) EXPECT_EQ(expected_plaintext(c.text), c.expected) << c.name;
}

TEST(OpensslDecryptFile, GivesTheExactBytesOfAFileEncryptedUnderTheBuildSettings) {
  const TempDir dir("dastrel-plaintext");
  const std::string plain = expected_plaintext("<Root><PrsP Login=\"é&amp;\"/></Root>");
  // The text has 35 code points, so 13 spaces bring it to 48; the two-byte character makes that 49
  // bytes, and 15 bytes of padding give 64. With -nopad openssl needs such a multiple of 16.
  write_bytes(dir / "plain", plain);
  run_tool({"openssl", "enc", "-e", "-aes-192-cbc", "-nopad", "-K", hex(store::settings::key_text), "-iv",
            hex(store::settings::initialisation_vector), "-in", (dir / "plain").string(), "-out",
            (dir / "cipher").string()},
           {}, exit_timeout);
  // Shows that the file really was encrypted, so the next check cannot pass on a mere copy.
  EXPECT_NE(read_bytes(dir / "cipher"), plain);
  EXPECT_EQ(openssl_decrypt_file(dir / "cipher"), plain);
  // openssl exits non-zero for a missing input, which run_tool turns into the exception.
  EXPECT_THROW(openssl_decrypt_file(dir / "missing"), std::runtime_error);
}

}  // namespace
