// The document's DOM operations: attributes, appending, finding elements, moving and equality.
#include "store/document.h"

#include <gtest/gtest.h>

#include <utility>

#include "store/error.h"
#include "store/xml_reader.h"

namespace store {
namespace {

// Checks the tree through its public operations, on documents that are parsed when a ready
// structure is needed and built by hand otherwise. A Document creates elements, setAttribute fills
// them and appendChild gives them their place, after which search and comparison see them. The
// names collected here are views into the element, so the element must outlive the list and stay
// unchanged while it is used.
std::vector<std::string_view> attribute_names(const Element& element) {
  std::vector<std::string_view> names;
  for (const Attribute& attribute : element.attributes()) names.push_back(attribute.name());
  return names;
}

TEST(DocumentAttributes, NewGoLastAndAnExistingOneKeepsItsPlace) {
  Document document;
  Element& entry = document.createElement("PrsP");
  entry.setAttribute("ChoixServeur", "ServerKadrion");
  entry.setAttribute("Login", "first");
  entry.setAttribute("Password", "secret");
  entry.setAttribute("Login", "second");

  EXPECT_EQ(attribute_names(entry), (std::vector<std::string_view>{"ChoixServeur", "Login", "Password"}));
  EXPECT_EQ(entry.getAttribute("Login"), "second");
  EXPECT_EQ(entry.getAttribute("Missing"), "");
  EXPECT_EQ(entry.tagName(), "PrsP");
}

TEST(DocumentAttributes, ValuesAreCopiesOfTheCallersText) {
  Document document;
  // The name is a temporary that is gone after this statement, so the document has to keep a copy.
  Element& entry = document.createElement(std::string("Pr") + "sP");
  {
    std::string login = "alice";
    entry.setAttribute(std::string("Lo") + "gin", login);
    // Overwritten, then destroyed at the end of the block: a stored view of the caller's string
    // would show up below.
    login.assign("overwritten");
  }
  EXPECT_EQ(entry.tagName(), "PrsP");
  EXPECT_EQ(entry.getAttribute("Login"), "alice");
}

TEST(DocumentAttributes, ManyAttributesKeepTheirOrder) {
  Document document;
  Element& element = document.createElement("e");
  // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "a" + std::string.
  const auto name = [](int i) { return std::string("a").append(std::to_string(i)); };
  for (int i = 0; i < 100; ++i) element.setAttribute(name(i), std::to_string(i));
  ASSERT_EQ(element.attributes().size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(element.attributes()[static_cast<std::size_t>(i)].name(), name(i));
  }
  EXPECT_EQ(element.getAttribute("a57"), "57");
}

TEST(DocumentAttributes, AnElementReadWithManyAttributesIsEditedLikeAnyOther) {
  std::string text = "<e";
  for (int i = 0; i < 200; ++i) text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  Document document = parse_document(text + "/>");
  Element& element = document.documentElement();
  element.setAttribute("a57", "changed");
  element.setAttribute("z", "new");

  const std::vector<std::string_view> names = attribute_names(element);
  ASSERT_EQ(names.size(), 201u);
  EXPECT_EQ(names[57], "a57");
  EXPECT_EQ(names.back(), "z");
  EXPECT_EQ(element.getAttribute("a57"), "changed");
  EXPECT_EQ(element.getAttribute("a199"), "199");
  EXPECT_EQ(element.getAttribute("z"), "new");
}

TEST(DocumentTree, AppendChildAddsTheLastChildNode) {
  // The line break after the inner element is kept as a text node of its own.
  Document document = parse_document("<PrsP><PrsP Login=\"x\"/>\n</PrsP>");
  Element& entry = document.createElement("PrsP");
  document.documentElement().appendChild(entry);

  const Node* node = document.documentElement().firstChild();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind(), NodeKind::element);
  node = node->nextSibling();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind(), NodeKind::text);
  // The entry comes after the text node, not directly after the last element.
  EXPECT_EQ(node->nextSibling(), &entry);
  EXPECT_EQ(entry.nextSibling(), nullptr);
}

TEST(DocumentTree, AppendChildRefusesWhatWouldBreakTheTree) {
  Document document = parse_document("<PrsP/>");
  Document other;
  Element& root = document.documentElement();
  Element& parent = document.createElement("p");
  Element& child = document.createElement("c");
  // Builds a small tree that is not yet attached to the root, for the refusals below.
  parent.appendChild(child);

  EXPECT_THROW(root.appendChild(root), StoreError) << "an element inside itself";
  EXPECT_THROW(child.appendChild(parent), StoreError) << "an ancestor below its descendant";
  // The standard DOM would move an element that already has a parent; here it is an error.
  EXPECT_THROW(root.appendChild(child), StoreError) << "an element placed twice";
  EXPECT_THROW(root.appendChild(other.createElement("x")), StoreError) << "another document";
  // Works after four refusals, and parent is the root's first child: none of the failed calls
  // linked anything.
  root.appendChild(parent);
  EXPECT_EQ(root.firstChild(), &parent);
}

TEST(DocumentTree, GetElementsByTagNameIsInDocumentOrderRootIncluded) {
  // The walk enters children before siblings, so 2 and 3, nested inside b, come before 4.
  const Document document =
      parse_document("<a id='1'><b><a id='2'><a id='3'/></a></b><a id='4'/>text<c/></a>");
  std::vector<std::string_view> ids;
  for (const Element* element : document.getElementsByTagName("a")) {
    ids.push_back(element->getAttribute("id"));
  }
  EXPECT_EQ(ids, (std::vector<std::string_view>{"1", "2", "3", "4"}));
  EXPECT_EQ(document.getElementsByTagName("c").size(), 1u);
  EXPECT_TRUE(document.getElementsByTagName("A").empty()) << "names compare exactly";
}

TEST(DocumentTree, GetElementsByTagNameFindsAppendedElements) {
  Document document = parse_document("<PrsP/>");
  document.documentElement().appendChild(document.createElement("PrsP"));
  EXPECT_EQ(document.getElementsByTagName("PrsP").size(), 2u);
}

TEST(DocumentLifetime, AnEmptyDocumentHasNoRoot) {
  const Document document;
  // Asking for a missing root throws instead of returning null, while a search just finds nothing.
  EXPECT_THROW(document.documentElement(), StoreError);
  EXPECT_TRUE(document.getElementsByTagName("PrsP").empty());
}

TEST(DocumentLifetime, MovingKeepsElementsValidAndEmptiesTheSource) {
  Document source = parse_document("<PrsP Login='x'/>");
  // Taken before the move and used after it: elements keep their address when the Document object
  // changes.
  Element& root = source.documentElement();
  Document target = std::move(source);
  EXPECT_EQ(&target.documentElement(), &root);
  EXPECT_EQ(root.getAttribute("Login"), "x");
  // A moved-from document behaves like an empty one.
  EXPECT_THROW(source.documentElement(), StoreError);  // NOLINT(bugprone-use-after-move)

  std::optional<Document> held;
  // The optional is empty, so this move-constructs the document inside it, and the elements
  // survive a second move.
  held = std::move(target);
  EXPECT_EQ(held->documentElement().getAttribute("Login"), "x");
}

TEST(DocumentEquality, ComparesNamesAttributeOrderDataAndStructure) {
  const char* base = "<!--c--><a x='1' y='2'>t<b/><?p d?></a>";
  struct Case {
    const char* name;
    const char* other;
    bool equal;
  };
  // Each unequal row departs from the base in one respect. Attribute order counts here although
  // XML gives it no meaning, and CDATA differs from text with the same characters. "Child nested
  // deeper" has the same nodes in the same document order, so only a comparison that follows depth
  // tells it apart.
  const Case cases[] = {
      {"same text", "<!--c--><a x='1' y='2'>t<b/><?p d?></a>", true},
      {"attribute order", "<!--c--><a y='2' x='1'>t<b/><?p d?></a>", false},
      {"attribute value", "<!--c--><a x='1' y='3'>t<b/><?p d?></a>", false},
      {"text data", "<!--c--><a x='1' y='2'>u<b/><?p d?></a>", false},
      {"missing top-level comment", "<a x='1' y='2'>t<b/><?p d?></a>", false},
      {"extra child", "<!--c--><a x='1' y='2'>t<b/><?p d?><e/></a>", false},
      {"child nested deeper", "<!--c--><a x='1' y='2'>t<b><?p d?></b></a>", false},
      {"text as CDATA", "<!--c--><a x='1' y='2'><![CDATA[t]]><b/><?p d?></a>", false},
      {"PI data", "<!--c--><a x='1' y='2'>t<b/><?p e?></a>", false},
  };
  const Document expected = parse_document(base);
  for (const Case& c : cases) {
    EXPECT_EQ(parse_document(c.other) == expected, c.equal) << c.name;
  }
}

}  // namespace
}  // namespace store
