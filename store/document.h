// The in-memory XML document: a small tree of elements, text, CDATA sections, comments, processing
// instructions and one optional document type declaration, with the few DOM operations that a Save
// and the language file need. Every node and every string lives in the document's own arena and
// dies with it; names are stored once and shared by every element that carries them.
//
// Draft of the public surface other modules use: documentElement, createElement, setAttribute,
// getAttribute, appendChild, getElementsByTagName. The node representation below it is free.
#pragma once

#include <string_view>
#include <vector>

namespace store {

class Element;

class Document {
 public:
  // Returns the root element. Throws StoreError when the document has none.
  Element& documentElement();
  const Element& documentElement() const;

  // Returns a new element with that tag name, owned by this document and not yet in its tree.
  Element& createElement(std::string_view tag_name);

  // Returns every element whose tag name equals tag_name exactly, in document order (depth first,
  // an element before its descendants, the root included).
  std::vector<const Element*> getElementsByTagName(std::string_view tag_name) const;
};

class Element {
 public:
  std::string_view tagName() const;

  // Sets the attribute: an existing one keeps its place, a new one goes after the others.
  void setAttribute(std::string_view name, std::string_view value);

  // Returns the attribute's value, or the empty text when the element has no such attribute.
  std::string_view getAttribute(std::string_view name) const;

  // Appends child, an element of the same document not yet in the tree, as the last child node.
  void appendChild(Element& child);
};

}  // namespace store
