// The template that the build lays out in the program directory is need/zero.xml, encrypted
// under the build's settings: openssl finds exactly its bytes and the two paddings in it.
#include <gtest/gtest.h>

#include <utf8.h>

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/openssl_cli.h"

namespace {

TEST(TemplateFile, DecryptsToTheReadableTemplateAndItsPadding) {
  const std::string xml = test_support::read_bytes(DASTREL_TEST_TEMPLATE_XML);
  const auto code_points = static_cast<std::size_t>(utf8::distance(xml.begin(), xml.end()));
  const std::size_t spaces = (16 - code_points % 16) % 16;
  const std::size_t pkcs7 = 16 - (xml.size() + spaces) % 16;
  const std::string expected = xml + std::string(spaces, ' ') + std::string(pkcs7, static_cast<char>(pkcs7));

  EXPECT_EQ(test_support::openssl_decrypt_file(DASTREL_TEST_TEMPLATE_VQD), expected);
}

}  // namespace
