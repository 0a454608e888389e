// Runs `openssl enc` on a file and takes the result from its standard output.
#include "tests/support/openssl_cli.h"

#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace test_support {
namespace {

std::string run_enc(const char* direction, const std::filesystem::path& input, OpensslKey key) {
  return run_tool({"openssl", "enc", direction, "-aes-192-cbc", "-nopad", "-K", hex(key.key), "-iv",
                   hex(key.iv), "-in", input.string()},
                  {"PATH=/usr/bin:/bin"}, milliseconds(30000));
}

}  // namespace

std::string openssl_encrypt_file(const std::filesystem::path& input, OpensslKey key) {
  return run_enc("-e", input, key);
}

std::string openssl_decrypt_file(const std::filesystem::path& input, OpensslKey key) {
  return run_enc("-d", input, key);
}

}  // namespace test_support
