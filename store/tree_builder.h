// Building a Document from a reader that has already checked its input: nodes of every kind, their
// strings copied once into the document's arena, names interned, and appends without the checks
// that the public operations make (the reader's input is a tree by construction).
// Only the XML reader and the document itself use this header.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "store/document.h"

namespace store {

class TreeBuilder {
 public:
  // Builds into document, which must outlive the builder.
  explicit TreeBuilder(Document& document) : document_(document) {}

  Element& element(std::string_view tag_name);
  // Makes room for count more attributes, so that adding them allocates nothing more.
  void reserveAttributes(Element& element, std::size_t count);
  // Adds an attribute whose name the element does not carry yet. The name is interned, unless the
  // element has room for more than interned_attributes_max attributes: the names of one element
  // all differ, so for a very large one each lookup would cost more than the copy it saves.
  void addAttribute(Element& element, std::string_view name, std::string_view value);
  static constexpr std::size_t interned_attributes_max = 64;

  Node& characterData(NodeKind kind, std::string_view data);
  Node& processingInstruction(std::string_view target, std::string_view data);
  Node& documentType(std::string_view name, std::string_view public_id, std::string_view system_id,
                     std::optional<std::string_view> internal_subset);

  // Appends child to parent, or to the document's top level when parent is null.
  void append(Element* parent, Node& child);

 private:
  Document& document_;
};

}  // namespace store
