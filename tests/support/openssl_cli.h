// The openssl command line as an implementation of AES-192-CBC independent of ours, padding off,
// spawned without a shell and given a bounded time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/settings.h"

namespace test_support {

// The key and initialisation vector as bytes; by default those of the build settings.
struct OpensslKey {
  std::string_view key = store::settings::key_text;
  std::string_view iv = store::settings::initialisation_vector;
};

// Returns the bytes that `openssl enc -e|-d -aes-192-cbc -nopad` makes of the file under key,
// paddings left as they are. Throws std::runtime_error when openssl fails (a missing file, a
// length that is no multiple of 16) or runs longer than 30 seconds.
std::string openssl_encrypt_file(const std::filesystem::path& input, OpensslKey key = {});
std::string openssl_decrypt_file(const std::filesystem::path& input, OpensslKey key = {});

}  // namespace test_support
