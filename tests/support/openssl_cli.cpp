// Runs the openssl command line on files, its output going to a file beside the input.
#include "tests/support/openssl_cli.h"

#include <stdexcept>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace test_support {
namespace {

std::string run_enc(bool decrypt, const std::string& input, const store::CipherKey& key) {
  const std::string output = input + (decrypt ? ".decrypted" : ".encrypted");
  const std::string_view iv(reinterpret_cast<const char*>(key.iv.data()), key.iv.size());
  std::vector<std::string> argv{"openssl", "enc"};
  if (decrypt) argv.push_back("-d");
  argv.insert(argv.end(), {"-aes-192-cbc", "-nopad", "-K", to_hex(key.key), "-iv", to_hex(iv),
                           "-in", input, "-out", output});
  if (run_program(argv) != 0) throw std::runtime_error("openssl enc failed on " + input);
  return read_bytes(output);
}

}  // namespace

std::string openssl_encrypt_file(const std::string& input, const store::CipherKey& key) {
  return run_enc(false, input, key);
}

std::string openssl_decrypt_file(const std::string& input, const store::CipherKey& key) {
  return run_enc(true, input, key);
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += digits[value >> 4];
    hex += digits[value & 0x0F];
  }
  return hex;
}

}  // namespace test_support
