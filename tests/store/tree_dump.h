// A compact picture of a document tree, so that tests state whole trees in one line:
// siblings separated by commas, element "a[x=1]{...}", text "'t'", CDATA "<[t]>", comment "<!t>", PI "<?target|data>",
// document type "<!DOCTYPE name|public|system|[subset]>" ("-" when there is no subset).
#pragma once

#include <string>

#include "store/document.h"

namespace store_test {

// Turns a document tree into a single string by walking each sibling list in order and calling
// itself for the children of an element. Every call appends to the same string, so the output
// follows document order. The node's kind selects the cast, so kind() must agree with the actual
// class. Names and values are copied without escaping: a line break in a text stays a line break
// in the dump.
inline void dump_nodes(const store::Node* node, std::string& out) {
  using store::NodeKind;
  for (const store::Node* first = node; node != nullptr; node = node->nextSibling()) {
    // The comma goes before each node but the first of this list, so nested lists keep their own
    // separators, as in "a{b,c{' '}}".
    if (node != first) out += ',';
    switch (node->kind()) {
      case NodeKind::element: {
        const auto& element = static_cast<const store::Element&>(*node);
        out += element.tagName();
        // Empty brackets are left out, so an element without attributes or children is just its
        // name.
        if (!element.attributes().empty()) {
          out += '[';
          for (const store::Attribute& attribute : element.attributes()) {
            if (out.back() != '[') out += ',';
            out.append(attribute.name()).append("=").append(attribute.value());
          }
          out += ']';
        }
        // No braces for an element without children: "<b></b>" and "<b/>" both give "b", and tests
        // cannot tell them apart.
        if (element.firstChild() != nullptr) {
          out += '{';
          dump_nodes(element.firstChild(), out);
          out += '}';
        }
        break;
      }
      case NodeKind::text:
        out.append("'").append(static_cast<const store::CharacterData&>(*node).data()).append("'");
        break;
      case NodeKind::cdata_section:
        out.append("<[").append(static_cast<const store::CharacterData&>(*node).data()).append("]>");
        break;
      case NodeKind::comment:
        out.append("<!").append(static_cast<const store::CharacterData&>(*node).data()).append(">");
        break;
      case NodeKind::processing_instruction: {
        const auto& pi = static_cast<const store::ProcessingInstruction&>(*node);
        // The bar is written even when there is no data, so "<?p2?>" gives "<?p2|>".
        out.append("<?").append(pi.target()).append("|").append(pi.data()).append(">");
        break;
      }
      case NodeKind::document_type: {
        const auto& doctype = static_cast<const store::DocumentType&>(*node);
        out.append("<!DOCTYPE ").append(doctype.name()).append("|").append(doctype.publicId());
        out.append("|").append(doctype.systemId()).append("|");
        // An empty subset differs from none: "<!DOCTYPE a []>" gives "<!DOCTYPE a|||[]>", while
        // "<!DOCTYPE a>" gives "<!DOCTYPE a|||->".
        if (auto subset = doctype.internalSubset()) {
          out.append("[").append(*subset).append("]");
        } else {
          out.append("-");
        }
        out.append(">");
        break;
      }
    }
  }
}

inline std::string dump(const store::Document& document) {
  std::string out;
  // Starting at the document's first child, not at the root element, brings in the comments, PIs
  // and document type around the root.
  dump_nodes(document.firstChild(), out);
  return out;
}

}  // namespace store_test
