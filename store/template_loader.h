// startX: loading the template need/zero.vqd of the program directory into the document that a
// Save edits. Read whole, decrypted, cut right after the first "</PrsP>", parsed.
#pragma once

#include <string>
#include <string_view>

#include "store/codec.h"
#include "store/document.h"

namespace store {

// Returns text up to and including its first "</PrsP>", or the whole text when it holds none.
std::string_view cut_after_root_end(std::string_view text);

// Returns the template document of the program directory osdir. Throws StoreError when the file
// cannot be read, does not decrypt to UTF-8 under key, or the cut text is not well-formed XML.
Document startX(const std::string& osdir, const CipherKey& key);

}  // namespace store
