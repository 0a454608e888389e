// The cipher underneath the codec against the AES-192-CBC known answers of NIST SP 800-38A
// (F.2.3 and F.2.4), whole and block by block, since the reader continues one chain over chunks.
#include "store/cbc_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "store/error.h"
#include "tests/support/hex.h"

namespace {

using store::detail::CbcCipher;
using store::detail::Direction;
using test_support::hex;

// Feeds a 64-byte message through CbcCipher in both directions, whole and in pieces, and checks
// that a partial block throws. from_hex turns the vectors into bytes, two digits at a time, and
// run drives a single cipher object over all pieces so that the chain carries on between calls.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

store::CipherKey nist_key() {
  store::CipherKey key;
  key.key = from_hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
  const std::string iv = from_hex("000102030405060708090a0b0c0d0e0f");
  std::copy(iv.begin(), iv.end(), key.iv.begin());
  return key;
}

const char* const nist_plaintext =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const nist_ciphertext =
    "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
    "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd";

// The data length must be a multiple of piece, because each call passes the full piece and not
// what is left. A fresh cipher starts every run from the initialisation vector.
std::string run(Direction direction, std::string data, std::size_t piece) {
  CbcCipher cipher(nist_key(), direction);
  for (std::size_t offset = 0; offset < data.size(); offset += piece) {
    cipher.run_in_place(reinterpret_cast<unsigned char*>(data.data()) + offset, piece);
  }
  cipher.finish();
  return data;
}

TEST(CbcCipher, MatchesNistKnownAnswersInOneCallAndBlockByBlock) {
  // One call, two calls and four calls over the same 64 bytes.
  for (const std::size_t piece : {64u, 32u, 16u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(hex(run(Direction::encrypt, from_hex(nist_plaintext), piece)), nist_ciphertext);
    EXPECT_EQ(hex(run(Direction::decrypt, from_hex(nist_ciphertext), piece)), nist_plaintext);
  }
}

TEST(CbcCipher, RefusesBytesThatAreNotWholeBlocks) {
  CbcCipher cipher(nist_key(), Direction::encrypt);
  // One and a half blocks of 16 bytes.
  unsigned char data[24] = {};
  EXPECT_THROW(cipher.run_in_place(data, sizeof data), store::StoreError);
}

}  // namespace
