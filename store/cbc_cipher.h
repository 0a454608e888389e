// The block cipher underneath the codec: AES-192-CBC over whole 16-byte blocks, padding off, in
// place. One object is one chain from the initialisation vector on, so successive calls continue
// it exactly as if their inputs had been joined. The codec adds and keeps its own padding.
#pragma once

#include <cstddef>
#include <memory>

#include "store/codec.h"

struct evp_cipher_ctx_st;

namespace store::detail {

enum class Direction { encrypt, decrypt };

class CbcCipher {
 public:
  // Sets up the chain. Throws StoreError when the cipher rejects the key (AES-192 takes exactly
  // 24 bytes) or cannot be set up, with the cipher library's own words.
  CbcCipher(const CipherKey& key, Direction direction);

  // Transforms size bytes at data in place; size must be a multiple of 16. Throws StoreError when
  // size is not, or when the cipher fails.
  void run_in_place(unsigned char* data, std::size_t size);

  // Checks that the chain ended on a whole block. Throws StoreError when the cipher reports a failure.
  void finish();

 private:
  struct Free {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  std::unique_ptr<evp_cipher_ctx_st, Free> context_;
};

}  // namespace store::detail
