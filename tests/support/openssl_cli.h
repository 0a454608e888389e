// The openssl command line as an independent implementation of AES-192-CBC, padding off.
#pragma once

#include <string>

#include "store/codec.h"

namespace test_support {

// Returns the bytes that `openssl enc [-d] -aes-192-cbc -nopad` makes of the file at input under
// key. Throws std::runtime_error when openssl fails.
std::string openssl_encrypt_file(const std::string& input, const store::CipherKey& key);
std::string openssl_decrypt_file(const std::string& input, const store::CipherKey& key);

// Returns bytes as lower-case hexadecimal.
std::string to_hex(std::string_view bytes);

}  // namespace test_support
