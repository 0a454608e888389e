// Turning a Document into the exact document text of server.vqd, and writing that file: the
// 38-character declaration <?xml version="1.0" encoding="utf-8"?>, then the nodes with no added
// white space, empty elements as "<name/>", attribute values in double quotes.
#pragma once

#include <string>
#include <string_view>

#include "store/codec.h"
#include "store/document.h"

namespace store {

// Result texts of write_config, exactly as the window shows them.
inline constexpr std::string_view config_saved = "config saved";
inline constexpr std::string_view save_error = "save error";

// Returns the document text. Throws StoreError when a value holds a character that XML 1.0 cannot
// represent, so that no unreadable file is ever written.
std::string serialise(const Document& document);

// The store side of TSave: serialises document and writes it encrypted to path.
// Returns config_saved, or save_error after any failure; never throws.
std::string_view write_config(const Document& document, const std::string& path,
                              const CipherKey& key) noexcept;

}  // namespace store
