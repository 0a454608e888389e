// The encrypted configuration file format: the two paddings around the text, and the chunked,
// in-place decryption of a whole file.
#include "store/codec.h"

#include <utf8.h>

#include <algorithm>

#include "store/atomic_file.h"
#include "store/cbc_cipher.h"
#include "store/error.h"
#include "store/settings.h"
#include "store/utf8_text.h"

namespace store {
namespace {

constexpr std::size_t key_code_points = 24;

static_assert(settings::initialisation_vector.size() == block_size,
              "the initialisation vector setting must be 16 bytes");

unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

std::string key_bytes(std::string_view key_text) {
  if (const auto bad = first_invalid_utf8(key_text); bad != std::string_view::npos) {
    throw StoreError("key text: not valid UTF-8 at byte " + std::to_string(bad));
  }
  auto end = key_text.begin();
  for (std::size_t n = 0; n < key_code_points && end != key_text.end(); ++n) {
    utf8::unchecked::next(end);
  }
  return std::string(key_text.begin(), end);
}

std::array<unsigned char, block_size> configured_iv() {
  std::array<unsigned char, block_size> iv{};
  std::copy(settings::initialisation_vector.begin(), settings::initialisation_vector.end(),
            iv.begin());
  return iv;
}

CipherKey configured_key() { return CipherKey{key_bytes(settings::key_text), configured_iv()}; }

std::string encrypt_text(std::string&& text, const CipherKey& key) {
  // Set up the cipher first, so that a rejected key fails before anything else is done.
  detail::CbcCipher cipher(key, detail::Direction::encrypt);
  if (const auto bad = first_invalid_utf8(text); bad != std::string_view::npos) {
    throw StoreError("text to encrypt: not valid UTF-8 at byte " + std::to_string(bad));
  }
  const std::size_t code_points = count_code_points(text);
  const std::size_t spaces = (block_size - code_points % block_size) % block_size;
  const std::size_t pkcs7 = block_size - (text.size() + spaces) % block_size;

  std::string plaintext = std::move(text);
  plaintext.append(spaces, ' ');
  plaintext.append(pkcs7, static_cast<char>(pkcs7));
  cipher.run_in_place(bytes_of(plaintext), plaintext.size());
  cipher.finish();
  return plaintext;
}

std::string encrypt_text(std::string_view text, const CipherKey& key) {
  // Room for both paddings up front, so that adding them never moves the copy again.
  std::string copy;
  copy.reserve(text.size() + 2 * block_size);
  copy.append(text);
  return encrypt_text(std::move(copy), key);
}

void Gencrypt(std::string text, const std::string& outputfile, const CipherKey& key) {
  replace_file(outputfile, encrypt_text(std::move(text), key));
}

std::string Gdecrypt(std::string encrypted, const CipherKey& key) {
  detail::CbcCipher cipher(key, detail::Direction::decrypt);
  // A torn last block is completed with spaces and decrypted like any other; what it gives is
  // judged by the UTF-8 check below.
  if (const std::size_t torn = encrypted.size() % block_size; torn != 0) {
    encrypted.append(block_size - torn, ' ');
  }
  for (std::size_t offset = 0; offset < encrypted.size(); offset += chunksize) {
    const std::size_t length = std::min(chunksize, encrypted.size() - offset);
    cipher.run_in_place(bytes_of(encrypted) + offset, length);
  }
  cipher.finish();
  // Checked whole, so a character whose bytes straddle two chunks is read as one.
  if (const auto bad = first_invalid_utf8(encrypted); bad != std::string_view::npos) {
    throw StoreError("decrypted file is not valid UTF-8 (encrypted under other settings, or damaged) at byte " +
                     std::to_string(bad));
  }
  return encrypted;
}

}  // namespace store
