// The two paddings of the file format, counted by hand.
#include "tests/support/expected_plaintext.h"

namespace test_support {

std::string expected_plaintext(std::string_view text) {
  std::string plain(text);
  std::size_t code_points = 0;
  for (const unsigned char byte : text)
    if ((byte & 0xC0) != 0x80) ++code_points;
  plain.append((16 - code_points % 16) % 16, ' ');
  const std::size_t block_padding = 16 - plain.size() % 16;
  plain.append(block_padding, static_cast<char>(block_padding));
  return plain;
}

}  // namespace test_support
