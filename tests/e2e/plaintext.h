// Reading an encrypted configuration file without the program's code: the openssl command line
// decrypts it, and the expected plaintext of a document text is worked out here, apart from the
// program's codec.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace e2e {

// The exact decrypted bytes of `file`, paddings included, as `openssl enc -d -aes-192-cbc -nopad`
// gives them under the build's key and initialisation vector; throws std::runtime_error when
// openssl fails (missing file, length not a multiple of 16).
std::string decrypt_with_openssl(const std::filesystem::path& file);

// The plaintext that a file holding `text` (UTF-8) must decrypt to: the text, spaces until its
// length in code points is a multiple of 16, then PKCS#7 padding of the bytes to 16.
std::string expected_plaintext(std::string_view text);

// Lower-case hexadecimal digits of bytes, as openssl takes a key.
std::string hex(std::string_view bytes);

}  // namespace e2e
