// Bytes as hexadecimal text, for the openssl command line and for test messages.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// Returns bytes as lower-case hexadecimal digits, two per byte; never fails.
std::string hex(std::string_view bytes);

}  // namespace test_support
