// Lower-case hexadecimal digits of bytes.
#include "tests/support/hex.h"

namespace test_support {

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  // Unsigned, so that bytes from 0x80 up give no negative index: 0xA3 yields 10 and 3, hence "a3".
  for (const unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

}  // namespace test_support
