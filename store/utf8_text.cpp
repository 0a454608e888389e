// Strict UTF-8 validation: utfcpp judges each run of non-ASCII bytes, and the ASCII between runs
// is skipped eight bytes at a time.
#include "store/utf8_text.h"

#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace store {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

const char* skip_ascii(const char* p, const char* end) {
  for (std::uint64_t word = 0; end - p >= 8; p += 8) {
    std::memcpy(&word, p, sizeof word);
    if (word & high_bits) break;
  }
  return std::find_if_not(p, end, is_ascii);
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  for (const char* p = skip_ascii(begin, end); p != end; p = skip_ascii(p, end)) {
    // Every byte of a multi-byte sequence is >= 0x80, so a valid sequence never leaves the run;
    // one cut short by the run's end is invalid, as it is in the whole text.
    const char* const run_end = std::find_if(p, end, is_ascii);
    const char* const invalid = utf8::find_invalid(p, run_end);
    if (invalid != run_end) return static_cast<std::size_t>(invalid - begin);
    p = run_end;
  }
  return std::string_view::npos;
}

std::size_t count_code_points(std::string_view bytes) {
  // Each code point has exactly one byte that is not a continuation byte (10xxxxxx). Shifted one
  // bit left, a byte's bit 6 lands on its own bit 7, so one word shows eight bytes' marks at once.
  std::size_t continuation = 0;
  std::size_t i = 0;
  for (std::uint64_t word = 0; bytes.size() - i >= 8; i += 8) {
    std::memcpy(&word, bytes.data() + i, sizeof word);
    // One bit per continuation byte, moved to bit 0 and summed over the bytes by the multiply.
    const std::uint64_t marks = (word & ~(word << 1) & high_bits) >> 7;
    continuation += static_cast<std::size_t>((marks * 0x0101010101010101ULL) >> 56);
  }
  for (; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++continuation;
  }
  return bytes.size() - continuation;
}

}  // namespace store
