// Document to text in the one exact form server.vqd holds, and the store side of a Save.
#include "store/document_writer.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/error.h"
#include "store/huge_pages.h"

namespace store {
namespace {

constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// The text sink: every piece of the document text is appended through write, in order.
class TTransPak {
 public:
  explicit TTransPak(std::string& outputin) : outputin_(outputin) {}
  void write(std::string_view data) { outputin_.append(data); }

 private:
  std::string& outputin_;
};

// What a byte may need: the four escaped characters, the three white-space controls, the other
// controls (which XML 1.0 cannot hold at all), and the lead of a multi-byte sequence.
enum ByteClass : std::uint8_t { plain, amp, lt, quot, gt, tab, lf, cr, forbidden, multibyte, classes };

constexpr std::array<ByteClass, 256> byte_classes = [] {
  std::array<ByteClass, 256> table{};
  for (int byte = 0; byte < 0x20; ++byte) table[byte] = forbidden;
  for (int byte = 0x80; byte < 0x100; ++byte) table[byte] = multibyte;
  table['&'] = amp;
  table['<'] = lt;
  table['"'] = quot;
  table['>'] = gt;
  table['\t'] = tab;
  table['\n'] = lf;
  table['\r'] = cr;
  return table;
}();

// Replacement per byte class; an empty one writes the byte as it is.
using Replacements = std::array<std::string_view, classes>;

// Text keeps tab and line feed; a carriage return becomes a reference, as a reader would turn a
// raw one into a line feed.
constexpr Replacements in_text = {"", "&amp;", "&lt;", "&quot;", "&gt;", "", "", "&#13;"};

// In attribute values a reader turns raw tab, line feed and carriage return into blanks, so all
// three are written as references to come back as typed.
constexpr Replacements in_attribute = {"",     "&amp;", "&lt;",  "&quot;", "&gt;",
                                       "&#9;", "&#10;", "&#13;"};

// Names, CDATA sections, comments and processing instructions: checked, never escaped.
constexpr Replacements as_is = {};

[[noreturn]] void refuse(std::uint32_t code_point, std::string_view what) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code_point));
  throw StoreError("cannot write the document: " + std::string(what) + " holds the character " +
                   hex + ", which XML 1.0 cannot represent");
}

// Returns the position after the multi-byte character at it; throws on invalid UTF-8 or on a
// noncharacter that XML excludes.
const char* skip_multibyte(const char* it, const char* end, std::string_view what) {
  std::uint32_t code_point = 0;
  try {
    code_point = utf8::next(it, end);
  } catch (const utf8::exception&) {
    throw StoreError("cannot write the document: " + std::string(what) + " is not valid UTF-8");
  }
  if (code_point == 0xFFFE || code_point == 0xFFFF) refuse(code_point, what);
  return it;
}

// Eight bytes at a time: the bytes of a value are tested a word at a time for any that needs
// attention, so runs of plain ASCII (most of any document) cost a few operations per word. Each
// test is exact up to the first byte it flags (a borrow only moves toward higher bytes), which is
// all that the lowest flagged byte needs.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (ones * byte);
  return (x - ones) & ~x & highs;
}

// Any byte below 0x20, any byte from 0x80 on, or one of the four characters that may be escaped.
constexpr std::uint64_t needs_attention(std::uint64_t word) {
  return ((word - ones * 0x20) & ~word & highs) | (word & highs) | has_byte(word, '&') |
         has_byte(word, '<') | has_byte(word, '>') | has_byte(word, '"');
}

// The offset of the lowest flagged byte, in memory order.
int first_flagged(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(mask) / 8;
  } else {
    return std::countl_zero(mask) / 8;
  }
}

// Returns the first byte from it on that is not plain, or end. A tail shorter than a word goes
// byte by byte: most values are short, and a copy of variable length would cost more than it saves.
const char* skip_plain(const char* it, const char* const end) {
  for (std::uint64_t word; end - it >= 8; it += 8) {
    std::memcpy(&word, it, 8);
    if (const std::uint64_t mask = needs_attention(word); mask != 0) return it + first_flagged(mask);
  }
  while (it != end && byte_classes[static_cast<unsigned char>(*it)] == plain) ++it;
  return it;
}

// Writes value with the replacements, in spans between the bytes that need one.
void write_value(TTransPak& sink, std::string_view value, const Replacements& replacements,
                 std::string_view what) {
  const char* run = value.data();
  const char* it = run;
  const char* const end = run + value.size();
  while ((it = skip_plain(it, end)) != end) {
    const ByteClass byte_class = byte_classes[static_cast<unsigned char>(*it)];
    if (byte_class == multibyte) {
      it = skip_multibyte(it, end, what);
    } else if (byte_class == forbidden) {
      refuse(static_cast<unsigned char>(*it), what);
    } else if (replacements[byte_class].empty()) {
      ++it;
    } else {
      sink.write({run, it});
      sink.write(replacements[byte_class]);
      run = ++it;
    }
  }
  sink.write({run, end});
}

void write_name(TTransPak& sink, std::string_view name) { write_value(sink, name, as_is, "a name"); }

// An identifier goes in apostrophes, or in quotation marks when it holds an apostrophe itself.
void write_identifier(TTransPak& sink, std::string_view id) {
  const std::string_view quote = id.find('\'') == std::string_view::npos ? "'" : "\"";
  sink.write(quote);
  write_value(sink, id, as_is, "a document type identifier");
  sink.write(quote);
}

void write_document_type(TTransPak& sink, const DocumentType& doctype) {
  sink.write("<!DOCTYPE ");
  write_name(sink, doctype.name());
  if (!doctype.publicId().empty()) {
    sink.write("  PUBLIC ");
    write_identifier(sink, doctype.publicId());
    sink.write("  ");
    write_identifier(sink, doctype.systemId());
  } else if (!doctype.systemId().empty()) {
    sink.write("  SYSTEM ");
    write_identifier(sink, doctype.systemId());
  }
  if (auto subset = doctype.internalSubset()) {
    sink.write(" [");
    write_value(sink, *subset, as_is, "the internal subset");
    sink.write("]");
  }
  sink.write(">");
}

void write_start_tag(TTransPak& sink, const Element& element) {
  sink.write("<");
  write_name(sink, element.tagName());
  for (const Attribute& attribute : element.attributes()) {
    sink.write(" ");
    write_name(sink, attribute.name());
    sink.write("=\"");
    write_value(sink, attribute.value(), in_attribute, "an attribute value");
    sink.write("\"");
  }
}

void write_end_tag(TTransPak& sink, const Element& element) {
  sink.write("</");
  sink.write(element.tagName());  // already checked with its start tag
  sink.write(">");
}

// Writes every node but elements, whose tags the walk below writes.
void write_leaf(TTransPak& sink, const Node& node) {
  switch (node.kind()) {
    case NodeKind::text:
      write_value(sink, static_cast<const CharacterData&>(node).data(), in_text, "a text");
      break;
    case NodeKind::cdata_section:
      sink.write("<![CDATA[");
      write_value(sink, static_cast<const CharacterData&>(node).data(), as_is, "a CDATA section");
      sink.write("]]>");
      break;
    case NodeKind::comment:
      sink.write("<!--");
      write_value(sink, static_cast<const CharacterData&>(node).data(), as_is, "a comment");
      sink.write("-->");
      break;
    case NodeKind::processing_instruction: {
      const auto& pi = static_cast<const ProcessingInstruction&>(node);
      sink.write("<?");
      write_name(sink, pi.target());
      sink.write(" ");
      write_value(sink, pi.data(), as_is, "a processing instruction");
      sink.write("?>");
      break;
    }
    case NodeKind::document_type:
      write_document_type(sink, static_cast<const DocumentType&>(node));
      break;
    case NodeKind::element:
      break;
  }
}

// Writes the nodes from first on, depth first, with a stack of open elements instead of
// recursion, as a document may nest deeper than the call stack allows.
void write_nodes(TTransPak& sink, const Node* first) {
  std::vector<const Element*> open;
  const Node* node = first;
  for (;;) {
    while (node == nullptr) {
      if (open.empty()) return;
      write_end_tag(sink, *open.back());
      node = open.back()->nextSibling();
      open.pop_back();
    }
    if (node->kind() != NodeKind::element) {
      write_leaf(sink, *node);
      node = node->nextSibling();
      continue;
    }
    const auto& element = static_cast<const Element&>(*node);
    write_start_tag(sink, element);
    if (element.firstChild() == nullptr) {
      sink.write("/>");
      node = element.nextSibling();
    } else {
      sink.write(">");
      open.push_back(&element);
      node = element.firstChild();
    }
  }
}

}  // namespace

std::string serialise(const Document& document) {
  std::string outputin;
  const std::size_t size = declaration.size() + document.textSizeHint();
  // Room for a few escapes, and for the codec's two paddings, which it adds in place.
  outputin.reserve(size + size / 32 + 2 * block_size);
  prefer_huge_pages(outputin.data(), outputin.capacity());
  TTransPak sink(outputin);
  sink.write(declaration);
  write_nodes(sink, document.firstChild());
  return outputin;
}

std::string_view write_config(const Document& document, const std::string& path,
                              const CipherKey& key) noexcept {
  try {
    Gencrypt(serialise(document), path, key);  // the text is moved in and encrypted in place
    return config_saved;
  } catch (...) {
    return save_error;
  }
}

}  // namespace store
