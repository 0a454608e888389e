// Whatever parses is written so that it reads back as the same tree, and writing that tree again
// gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "store/document_writer.h"
#include "store/error.h"
#include "store/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<store::Document> document;
  try {
    document = store::parse_document({reinterpret_cast<const char*>(data), size});
  } catch (const store::StoreError&) {
    return 0;
  }
  const std::string text = store::serialise(*document);  // a parsed tree is always writable
  const store::Document read_back = store::parse_document(text);
  if (!(read_back == *document)) std::abort();
  if (store::serialise(read_back) != text) std::abort();
  return 0;
}
