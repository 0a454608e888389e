// Reading a text file in the character encoding of the user's locale, as UTF-8. The C and POSIX
// locales, whose codeset is plain ASCII, are read as UTF-8.
#pragma once

#include <string>

namespace store {

// Returns the file's text converted from the locale's codeset (LC_CTYPE) to UTF-8. Throws
// StoreError when the file cannot be read or holds a sequence that the codeset does not allow.
std::string read_locale_text(const std::string& path);

}  // namespace store
