// AES-192-CBC through OpenSSL's EVP interface, padding off. Every call is checked, and a failure
// carries OpenSSL's own error text.
#include "store/cbc_cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <string>

#include "store/error.h"

namespace store::detail {
namespace {

// Throws what failed together with every error OpenSSL queued for it, oldest first.
[[noreturn]] void fail(const std::string& what) {
  std::string message = "cipher: " + what;
  const char* separator = ": ";
  while (unsigned long code = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message += separator;
    message += text;
    separator = "; ";
  }
  throw StoreError(message);
}

}  // namespace

void CbcCipher::Free::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

CbcCipher::CbcCipher(const CipherKey& key, Direction direction) : context_(EVP_CIPHER_CTX_new()) {
  if (!context_) fail("cannot allocate a cipher context");
  const int enc = direction == Direction::encrypt ? 1 : 0;
  const EVP_CIPHER* cipher = EVP_aes_192_cbc();
  // Set up the cipher first and the key after its length has been accepted: OpenSSL would read
  // as many key bytes as the cipher wants, whatever the length of ours.
  if (EVP_CipherInit_ex2(context_.get(), cipher, nullptr, nullptr, enc, nullptr) != 1) {
    fail("cannot set up AES-192-CBC");
  }
  if (key.key.size() > INT_MAX ||
      EVP_CIPHER_CTX_set_key_length(context_.get(), static_cast<int>(key.key.size())) != 1) {
    fail("AES-192-CBC rejects a key of " + std::to_string(key.key.size()) + " bytes (it takes " +
         std::to_string(EVP_CIPHER_get_key_length(cipher)) + ")");
  }
  static_assert(sizeof key.iv == 16, "AES-CBC takes a 16-byte initialisation vector");
  const auto* key_data = reinterpret_cast<const unsigned char*>(key.key.data());
  if (EVP_CipherInit_ex2(context_.get(), nullptr, key_data, key.iv.data(), enc, nullptr) != 1) {
    fail("cannot set the key and initialisation vector");
  }
  if (EVP_CIPHER_CTX_set_padding(context_.get(), 0) != 1) fail("cannot turn padding off");
}

void CbcCipher::run_in_place(unsigned char* data, std::size_t size) {
  if (size % block_size != 0) fail(std::to_string(size) + " bytes are not whole blocks");
  if (size > static_cast<std::size_t>(INT_MAX) - block_size) {
    fail(std::to_string(size) + " bytes are more than one call takes");
  }
  int written = 0;
  if (EVP_CipherUpdate(context_.get(), data, &written, data, static_cast<int>(size)) != 1) {
    fail("cannot transform " + std::to_string(size) + " bytes");
  }
  // With padding off and whole blocks, nothing is held back for a later call.
  if (static_cast<std::size_t>(written) != size) {
    fail("transformed " + std::to_string(written) + " of " + std::to_string(size) + " bytes");
  }
}

void CbcCipher::finish() {
  unsigned char rest[EVP_MAX_BLOCK_LENGTH];
  int written = 0;
  if (EVP_CipherFinal_ex(context_.get(), rest, &written) != 1) fail("cannot end the chain");
  if (written != 0) fail("the chain ended with " + std::to_string(written) + " bytes left over");
}

}  // namespace store::detail
