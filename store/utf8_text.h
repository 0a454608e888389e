// Strict UTF-8 checks for the store layer: overlong forms, surrogates and code points above
// U+10FFFF are invalid. Runs of ASCII are skipped a word at a time, since configuration texts are
// mostly ASCII and files of many megabytes must still be checked quickly.
#pragma once

#include <cstddef>
#include <string_view>

namespace store {

// Returns the offset of the first byte that does not begin a valid UTF-8 sequence, or npos when
// all of bytes is valid. Never fails.
std::size_t first_invalid_utf8(std::string_view bytes);

// Returns the number of code points in bytes, which must be valid UTF-8. Never fails.
std::size_t count_code_points(std::string_view bytes);

}  // namespace store
