// openssl as the independent reader of encrypted files, and the expected plaintext of a text.
#include "e2e/plaintext.h"

#include "e2e/process.h"
#include "store/settings.h"

namespace e2e {

// Lets a test compare what openssl decrypts with plaintext padded by hand. With -nopad openssl
// neither checks nor strips the final padding, so a wrong one shows up in the comparison.
std::string decrypt_with_openssl(const std::filesystem::path& file) {
    return run_tool({"openssl", "enc", "-d", "-aes-192-cbc", "-nopad", "-K",
                     hex(store::settings::key_text), "-iv", hex(store::settings::initialisation_vector),
                     "-in", file.string()},
                    {"PATH=/usr/bin:/bin"}, milliseconds(10000));
}

std::string expected_plaintext(std::string_view text) {
    std::string plain(text);
    std::size_t code_points = 0;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) ++code_points;
    plain.append((16 - code_points % 16) % 16, ' ');
    // Counted in bytes, unlike the spaces: "é" (2 bytes, 1 code point) gets 15 spaces, and those
    // 17 bytes take 15 more; 16 ASCII letters get no space but a whole block of 16.
    std::size_t block_padding = 16 - plain.size() % 16;
    plain.append(block_padding, static_cast<char>(block_padding));
    return plain;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

}  // namespace e2e
