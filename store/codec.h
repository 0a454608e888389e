// The encrypted configuration file format shared by need/zero.vqd and server.vqd: AES-192-CBC
// ciphertext of a UTF-8 text, completed with spaces to a whole number of 16 code points and then
// PKCS#7-padded to whole 16-byte blocks. No header, no stored IV, nothing else in the file.
//
// The writer pads and encrypts a whole text in memory; the reader decrypts 65536-byte chunks with
// one cipher context and removes nothing: the padding comes back as part of the text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t chunksize = 65536;
inline constexpr std::size_t block_size = 16;

// The key bytes and initialisation vector that one call of the codec uses.
struct CipherKey {
  std::string key;                               // `ElChalor`: 24 bytes select AES-192
  std::array<unsigned char, block_size> iv{};    // `jak`
};

// Returns the UTF-8 bytes of the first 24 code points of key_text (all of it, were it shorter).
// Throws StoreError when key_text is not valid UTF-8.
std::string key_bytes(std::string_view key_text);

// Returns the initialisation vector setting as 16 bytes.
std::array<unsigned char, block_size> configured_iv();

// Returns the key and IV of the build settings, derived afresh.
CipherKey configured_key();

// Returns the file bytes for text: text, space padding, PKCS#7 padding, encrypted in one call.
// Throws StoreError on invalid UTF-8 or when the cipher rejects the key or IV.
std::string encrypt_text(std::string_view text, const CipherKey& key);

// The same, padding and encrypting text's own buffer in place: a text of many megabytes is then
// never copied. Throws as the overload above.
std::string encrypt_text(std::string&& text, const CipherKey& key);

// Writes the file bytes for text to outputfile, replacing it atomically (see atomic_file.h). Takes
// text by value so that a caller who moves it in has it encrypted in place. Throws StoreError as
// encrypt_text and replace_file do; nothing is touched before encryption ends.
void Gencrypt(std::string text, const std::string& outputfile, const CipherKey& key);

// Decrypts the whole encrypted file in 65536-byte chunks (a short last chunk completed with
// spaces) and returns the plaintext, both paddings included. Decrypts in place to spare a copy.
// Throws StoreError when the cipher rejects the key or IV, or the plaintext is not valid UTF-8.
std::string Gdecrypt(std::string encrypted, const CipherKey& key);

}  // namespace store
