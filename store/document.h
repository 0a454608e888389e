// The in-memory XML document: a small tree of elements, text, CDATA sections, comments, processing
// instructions and one optional document type declaration, with the few DOM operations that a Save
// and the language file need. Every node and every string lives in the document's own arena and
// dies with it; names are stored once and shared by every element that carries them (but for the
// attribute names of a read element with very many attributes, which are its own). Child nodes
// are intrusive lists, so a node costs one arena allocation and nothing more.
//
// A Document is movable, not copyable; moving it keeps every Element reference valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace store {

class Document;
class Element;
struct Arena;
class TreeBuilder;

enum class NodeKind : std::uint8_t {
  element,
  text,
  cdata_section,
  comment,
  processing_instruction,
  document_type,
};

// What every node has: its kind and its next sibling.
class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeKind kind() const { return kind_; }
  const Node* nextSibling() const { return next_; }

 protected:
  Node(NodeKind kind, std::uint32_t size) : kind_(kind), size_(size) {}
  ~Node() = default;

  // The length of the one string that an element (its name) or character data holds, kept here
  // where it fills what would be padding: a node of a large tree is then 8 bytes smaller.
  std::uint32_t size() const { return size_; }

 private:
  friend class Document;
  friend class Element;
  friend class TreeBuilder;

  // Appends child to the sibling list from first to last.
  static void link(Node*& first, Node*& last, Node& child);

  NodeKind kind_;
  bool attached_ = false;  // already the child of an element or of the document
  std::uint32_t size_;
  Node* next_ = nullptr;
};

// Text, CDATA section or comment: the characters as the document holds them, unescaped.
class CharacterData final : public Node {
 public:
  // data.size() must fit 32 bits (the arena checks when it copies).
  CharacterData(NodeKind kind, std::string_view data)
      : Node(kind, static_cast<std::uint32_t>(data.size())), data_(data.data()) {}
  std::string_view data() const { return {data_, size()}; }

 private:
  const char* data_;
};

class ProcessingInstruction final : public Node {
 public:
  ProcessingInstruction(std::string_view target, std::string_view data)
      : Node(NodeKind::processing_instruction, 0), target_(target), data_(data) {}
  std::string_view target() const { return target_; }
  std::string_view data() const { return data_; }

 private:
  std::string_view target_;
  std::string_view data_;
};

// The document type declaration. An empty identifier is a missing one; the internal subset is
// the text between its brackets exactly as written, or none when the declaration has no brackets.
class DocumentType final : public Node {
 public:
  DocumentType(std::string_view name, std::string_view public_id, std::string_view system_id,
               std::optional<std::string_view> internal_subset)
      : Node(NodeKind::document_type, 0),
        name_(name),
        public_id_(public_id),
        system_id_(system_id),
        internal_subset_(internal_subset) {}
  std::string_view name() const { return name_; }
  std::string_view publicId() const { return public_id_; }
  std::string_view systemId() const { return system_id_; }
  std::optional<std::string_view> internalSubset() const { return internal_subset_; }

 private:
  std::string_view name_;
  std::string_view public_id_;
  std::string_view system_id_;
  std::optional<std::string_view> internal_subset_;
};

class Attribute {
 public:
  // Both sizes must fit 32 bits (the arena checks when it copies).
  Attribute(std::string_view name, std::string_view value)
      : name_(name.data()),
        value_(value.data()),
        name_size_(static_cast<std::uint32_t>(name.size())),
        value_size_(static_cast<std::uint32_t>(value.size())) {}

  std::string_view name() const { return {name_, name_size_}; }
  std::string_view value() const { return {value_, value_size_}; }

 private:
  const char* name_;
  const char* value_;
  std::uint32_t name_size_;
  std::uint32_t value_size_;
};

class Element final : public Node {
 public:
  // tag_name.size() must fit 32 bits (the arena checks when it interns).
  Element(Arena& arena, std::string_view tag_name)
      : Node(NodeKind::element, static_cast<std::uint32_t>(tag_name.size())),
        arena_(&arena),
        name_(tag_name.data()) {}

  std::string_view tagName() const { return {name_, size()}; }

  // Sets the attribute: an existing one keeps its place, a new one goes after the others.
  void setAttribute(std::string_view name, std::string_view value);

  // Returns the attribute's value, or the empty text when the element has no such attribute.
  std::string_view getAttribute(std::string_view name) const;

  // Appends child, an element of the same document not yet in the tree, as the last child node.
  // Throws StoreError when child is of another document, already placed, or this element itself
  // or one of its ancestors (which would make the tree a loop).
  void appendChild(Element& child);

  // The attributes in order: namespace declarations first, then the others as written.
  std::span<const Attribute> attributes() const { return {attributes_, attribute_count_}; }

  const Node* firstChild() const { return first_child_; }

  // Returns about the length of the document's text (at least that of its names and values and
  // their markup), so that the writer can reserve its buffer once.
  std::size_t textSizeHint() const;

 private:
  friend class TreeBuilder;

  void append(Node& child);
  bool contains(const Element& other) const;

  Arena* arena_;
  const char* name_;
  Attribute* attributes_ = nullptr;
  std::uint32_t attribute_count_ = 0;
  std::uint32_t attribute_capacity_ = 0;
  Node* first_child_ = nullptr;
  Node* last_child_ = nullptr;
};

class Document {
 public:
  // Returns an empty document: no nodes, no root element yet.
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // Returns the root element. Throws StoreError when the document has none.
  Element& documentElement();
  const Element& documentElement() const;

  // Returns a new element with that tag name, owned by this document and not yet in its tree.
  Element& createElement(std::string_view tag_name);

  // Returns every element whose tag name equals tag_name exactly, in document order (depth first,
  // an element before its descendants, the root included).
  std::vector<const Element*> getElementsByTagName(std::string_view tag_name) const;

  // The top-level nodes in order: document type, comments, processing instructions, the root.
  const Node* firstChild() const { return first_child_; }

  // Returns about the length of the document's text (at least that of its names and values and
  // their markup), so that the writer can reserve its buffer once.
  std::size_t textSizeHint() const;

 private:
  friend class TreeBuilder;

  void append(Node& child);

  std::unique_ptr<Arena> arena_;
  Node* first_child_ = nullptr;
  Node* last_child_ = nullptr;
  Element* root_ = nullptr;
};

// True when both trees hold the same nodes in the same order with the same names, attributes (in
// order) and data.
bool operator==(const Document& a, const Document& b);

}  // namespace store
