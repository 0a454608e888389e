// The template's road after reading: decrypt, cut after the first "</PrsP>", parse. Any input
// may fail, but only ever as a StoreError. The first byte chooses what the rest is: even, the
// encrypted file itself; odd, a plaintext encrypted first, so that the parse sees real text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/codec.h"
#include "store/error.h"
#include "store/template_loader.h"
#include "store/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const store::CipherKey key = store::configured_key();
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    std::string encrypted = rest;
    if ((data[0] & 1) != 0) encrypted = store::encrypt_text(rest, key);
    const std::string text = store::Gdecrypt(std::move(encrypted), key);
    if ((data[0] & 1) != 0 && text.compare(0, rest.size(), rest) != 0) std::abort();
    store::parse_document(store::cut_after_root_end(text));
  } catch (const store::StoreError&) {
  }
  return 0;
}
