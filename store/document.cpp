// The document tree: its arena, its DOM operations, the reader's builder and tree equality.
#include "store/document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "store/error.h"
#include "store/huge_pages.h"
#include "store/tree_builder.h"

namespace store {

// Where the arena takes its blocks: the ordinary heap, with the huge page hint on the large blocks
// that a big document grows into, as its nodes fill them once from start to end.
namespace {

class HugeBlocks final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    prefer_huge_pages(block, bytes);
    return block;
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

HugeBlocks huge_blocks;

}  // namespace

// Owns every node and string of one document. Nodes are trivially destructible, so releasing the
// memory resource is all the clean-up a document needs.
struct Arena {
  std::pmr::monotonic_buffer_resource memory{&huge_blocks};
  // Views into memory, in nodes taken from it too: a document of many distinct names then frees
  // them all at once instead of one by one.
  std::pmr::unordered_set<std::string_view> names{&memory};
  // Roughly the length of the document text, markup included: lets the writer reserve once.
  std::size_t text_size = 0;

  // Copies text into the arena; nodes keep 32-bit lengths, so no single string may be longer.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > UINT32_MAX) throw StoreError("a name, text or value of the document exceeds 4 GiB");
    auto* bytes = static_cast<char*>(memory.allocate(text.size(), 1));
    std::memcpy(bytes, text.data(), text.size());
    return {bytes, text.size()};
  }

  std::string_view intern(std::string_view name) {
    if (auto found = names.find(name); found != names.end()) return *found;
    return *names.insert(copy(name)).first;
  }

  template <class T, class... Args>
  T& make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return *new (memory.allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // Gives element room for at least count attributes, keeping those it has.
  void reserve(Attribute*& attributes, std::uint32_t used, std::uint32_t& capacity, std::size_t count) {
    if (count <= capacity) return;
    if (count > UINT32_MAX) throw StoreError("element has too many attributes");
    // Exact for the reader, which asks for all of an element's attributes at once; doubling for
    // attributes set one by one.
    std::size_t grown = std::max<std::size_t>(count, 2 * std::size_t{capacity});
    grown = std::min<std::size_t>(grown, UINT32_MAX);
    auto* fresh = static_cast<Attribute*>(memory.allocate(grown * sizeof(Attribute), alignof(Attribute)));
    std::uninitialized_copy_n(attributes, used, fresh);
    attributes = fresh;
    capacity = static_cast<std::uint32_t>(grown);
  }
};

void Node::link(Node*& first, Node*& last, Node& child) {
  child.attached_ = true;
  (last == nullptr ? first : last->next_) = &child;
  last = &child;
}

// --- Element

void Element::setAttribute(std::string_view name, std::string_view value) {
  for (Attribute& attribute : std::span(attributes_, attribute_count_)) {
    if (attribute.name() == name) {
      attribute = Attribute(attribute.name(), arena_->copy(value));
      arena_->text_size += value.size();
      return;
    }
  }
  arena_->reserve(attributes_, attribute_count_, attribute_capacity_, attribute_count_ + std::size_t{1});
  attributes_[attribute_count_++] = {arena_->intern(name), arena_->copy(value)};
  arena_->text_size += name.size() + value.size() + 4;
}

std::string_view Element::getAttribute(std::string_view name) const {
  for (const Attribute& attribute : attributes()) {
    if (attribute.name() == name) return attribute.value();
  }
  return {};
}

void Element::appendChild(Element& child) {
  if (child.arena_ != arena_) throw StoreError("appendChild: the element belongs to another document");
  if (child.attached_) throw StoreError("appendChild: the element is already in the tree");
  if (child.contains(*this)) throw StoreError("appendChild: the element would contain itself");
  append(child);
}

void Element::append(Node& child) { link(first_child_, last_child_, child); }

// True when other is this element or lies below it; walks this element's subtree only, which for
// an element not yet placed is small.
bool Element::contains(const Element& other) const {
  std::vector<const Node*> pending{this};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (node == &other) return true;
    if (node->kind() != NodeKind::element) continue;
    for (const Node* child = static_cast<const Element*>(node)->firstChild(); child != nullptr;
         child = child->nextSibling()) {
      pending.push_back(child);
    }
  }
  return false;
}

// --- Document

Document::Document() : arena_(std::make_unique<Arena>()) {}
Document::~Document() = default;

// Leaves other empty, so that it never points into the arena it gave away.
Document::Document(Document&& other) noexcept
    : arena_(std::move(other.arena_)),
      first_child_(std::exchange(other.first_child_, nullptr)),
      last_child_(std::exchange(other.last_child_, nullptr)),
      root_(std::exchange(other.root_, nullptr)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    arena_ = std::move(other.arena_);
    first_child_ = std::exchange(other.first_child_, nullptr);
    last_child_ = std::exchange(other.last_child_, nullptr);
    root_ = std::exchange(other.root_, nullptr);
  }
  return *this;
}

Element& Document::documentElement() {
  if (root_ == nullptr) throw StoreError("the document has no root element");
  return *root_;
}

const Element& Document::documentElement() const {
  if (root_ == nullptr) throw StoreError("the document has no root element");
  return *root_;
}

Element& Document::createElement(std::string_view tag_name) {
  if (!arena_) throw StoreError("createElement on a moved-from document");
  arena_->text_size += 2 * tag_name.size() + 5;
  return arena_->make<Element>(*arena_, arena_->intern(tag_name));
}

void Document::append(Node& child) {
  Node::link(first_child_, last_child_, child);
  if (root_ == nullptr && child.kind() == NodeKind::element) root_ = static_cast<Element*>(&child);
}

std::vector<const Element*> Document::getElementsByTagName(std::string_view tag_name) const {
  std::vector<const Element*> found;
  std::vector<const Node*> later;  // next siblings still to visit, innermost last
  const Node* node = first_child_;
  while (node != nullptr) {
    const Node* next = node->nextSibling();
    if (node->kind() == NodeKind::element) {
      const auto& element = static_cast<const Element&>(*node);
      if (element.tagName() == tag_name) found.push_back(&element);
      if (element.firstChild() != nullptr) {
        if (next != nullptr) later.push_back(next);
        next = element.firstChild();
      }
    }
    if (next == nullptr && !later.empty()) {
      next = later.back();
      later.pop_back();
    }
    node = next;
  }
  return found;
}

std::size_t Document::textSizeHint() const { return arena_ ? arena_->text_size : 0; }

// --- TreeBuilder

Element& TreeBuilder::element(std::string_view tag_name) { return document_.createElement(tag_name); }

void TreeBuilder::reserveAttributes(Element& element, std::size_t count) {
  element.arena_->reserve(element.attributes_, element.attribute_count_, element.attribute_capacity_,
                          element.attribute_count_ + count);
}

void TreeBuilder::addAttribute(Element& element, std::string_view name, std::string_view value) {
  reserveAttributes(element, 1);
  Arena& arena = *element.arena_;
  const bool shared = element.attribute_capacity_ <= interned_attributes_max;
  element.attributes_[element.attribute_count_++] = {shared ? arena.intern(name) : arena.copy(name),
                                                     arena.copy(value)};
  arena.text_size += name.size() + value.size() + 4;
}

Node& TreeBuilder::characterData(NodeKind kind, std::string_view data) {
  Arena& arena = *document_.arena_;
  arena.text_size += data.size() + 12;
  return arena.make<CharacterData>(kind, arena.copy(data));
}

Node& TreeBuilder::processingInstruction(std::string_view target, std::string_view data) {
  Arena& arena = *document_.arena_;
  arena.text_size += target.size() + data.size() + 5;
  return arena.make<ProcessingInstruction>(arena.intern(target), arena.copy(data));
}

Node& TreeBuilder::documentType(std::string_view name, std::string_view public_id, std::string_view system_id,
                                std::optional<std::string_view> internal_subset) {
  Arena& arena = *document_.arena_;
  arena.text_size += name.size() + public_id.size() + system_id.size() + 32 +
                     (internal_subset ? internal_subset->size() : 0);
  if (internal_subset) internal_subset = arena.copy(*internal_subset);
  return arena.make<DocumentType>(arena.copy(name), arena.copy(public_id), arena.copy(system_id),
                                  internal_subset);
}

void TreeBuilder::append(Element* parent, Node& child) {
  if (parent == nullptr) {
    document_.append(child);
  } else {
    parent->append(child);
  }
}

// --- Equality

namespace {

bool same_attributes(const Element& a, const Element& b) {
  auto x = a.attributes();
  auto y = b.attributes();
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const Attribute& p, const Attribute& q) {
    return p.name() == q.name() && p.value() == q.value();
  });
}

// Compares two nodes without their children.
bool same_node(const Node& a, const Node& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case NodeKind::element: {
      const auto& x = static_cast<const Element&>(a);
      const auto& y = static_cast<const Element&>(b);
      return x.tagName() == y.tagName() && same_attributes(x, y);
    }
    case NodeKind::text:
    case NodeKind::cdata_section:
    case NodeKind::comment:
      return static_cast<const CharacterData&>(a).data() == static_cast<const CharacterData&>(b).data();
    case NodeKind::processing_instruction: {
      const auto& x = static_cast<const ProcessingInstruction&>(a);
      const auto& y = static_cast<const ProcessingInstruction&>(b);
      return x.target() == y.target() && x.data() == y.data();
    }
    case NodeKind::document_type: {
      const auto& x = static_cast<const DocumentType&>(a);
      const auto& y = static_cast<const DocumentType&>(b);
      return x.name() == y.name() && x.publicId() == y.publicId() && x.systemId() == y.systemId() &&
             x.internalSubset() == y.internalSubset();
    }
  }
  return false;
}

const Node* first_child(const Node& node) {
  return node.kind() == NodeKind::element ? static_cast<const Element&>(node).firstChild() : nullptr;
}

}  // namespace

bool operator==(const Document& a, const Document& b) {
  // Pairs of sibling lists still to compare; a loop rather than recursion, as trees may be deep.
  std::vector<std::pair<const Node*, const Node*>> pending{{a.firstChild(), b.firstChild()}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    for (; x != nullptr && y != nullptr; x = x->nextSibling(), y = y->nextSibling()) {
      if (!same_node(*x, *y)) return false;
      pending.emplace_back(first_child(*x), first_child(*y));
    }
    if (x != nullptr || y != nullptr) return false;
  }
  return true;
}

}  // namespace store
