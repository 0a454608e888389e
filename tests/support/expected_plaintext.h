// What an encrypted configuration file must decrypt to, stated here apart from the program's codec.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// Returns the plaintext of a file holding `text` (UTF-8): the text, spaces until its length in
// code points is a multiple of 16, then PKCS#7 padding of the bytes to 16; never fails.
std::string expected_plaintext(std::string_view text);

}  // namespace test_support
