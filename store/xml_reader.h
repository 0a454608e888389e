// Parsing XML text into a Document with expat: namespace-aware (prefixes kept as written), the
// input taken as UTF-8 whatever its declaration names, no external entity or DTD ever loaded, and
// expat's protection against entity expansion attacks left on.
#pragma once

#include <string_view>

#include "store/document.h"

namespace store {

// Returns the document that text holds. Throws StoreError with expat's message, line and column
// (both counted from 1) when text is not one well-formed, namespace-well-formed XML 1.0 document,
// and also when it refers to an external entity or to one whose declaration was never read, as
// the document could not hold that entity's text.
Document parse_document(std::string_view text);

}  // namespace store
