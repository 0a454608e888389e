// Reading XML text with expat: what the tree keeps, and what the reader refuses.
#include "store/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tree_dump.h"

namespace store {
namespace {

using store_test::dump;

// Parses small XML texts and compares the resulting trees, as one-line dumps, with the expected
// ones; texts that must be refused are matched against a part of the StoreError's message. The
// cases pin down what the application can rely on: names with their prefixes, attribute order,
// white space, and the document type as written. The last tests cover input that tries to exhaust
// memory or to pull in other files.
struct TreeCase {
  const char* name;
  std::string text;
  std::string tree;
};

// A StoreError is caught for each case, so one text that fails to parse is reported by name and
// the remaining cases still run.
void expect_trees(std::initializer_list<TreeCase> cases) {
  for (const TreeCase& c : cases) {
    try {
      EXPECT_EQ(dump(parse_document(c.text)), c.tree) << c.name;
    } catch (const StoreError& error) {
      ADD_FAILURE() << c.name << ": " << error.what();
    }
  }
}

// Namespace processing must not cost the tree its prefixes: two prefixes bound to the same URI
// stay distinct, and "xmlns=''" is kept as an attribute with an empty value. Declarations move
// ahead of the other attributes, but each group keeps its order in the text.
TEST(XmlReaderNamespaces, PrefixesAreKeptAndDeclarationsComeFirstInTextOrder) {
  expect_trees({
      {"prefixed element and attribute",
       "<p:a xmlns:p='urn:p' p:x='1'/>", "p:a[xmlns:p=urn:p,p:x=1]"},
      {"declarations first, in their order, then the other attributes",
       "<a x='1' xmlns:q='urn:q' y='2' xmlns='urn:d' xmlns:p='urn:p'/>",
       "a[xmlns:q=urn:q,xmlns=urn:d,xmlns:p=urn:p,x=1,y=2]"},
      {"default namespace leaves names unprefixed",
       "<a xmlns='urn:d'><b/></a>", "a[xmlns=urn:d]{b}"},
      {"default namespace undeclared", "<a xmlns='urn:d'><b xmlns=''/></a>", "a[xmlns=urn:d]{b[xmlns=]}"},
      {"prefix bound on an ancestor", "<a xmlns:p='urn:p'><p:b p:c='v'/></a>",
       "a[xmlns:p=urn:p]{p:b[p:c=v]}"},
      {"two prefixes for one URI", "<a xmlns:p='urn:x' xmlns:q='urn:x'><p:b/><q:b/></a>",
       "a[xmlns:p=urn:x,xmlns:q=urn:x]{p:b,q:b}"},
      {"the xml prefix is bound without declaration", "<a xml:lang='fr'/>", "a[xml:lang=fr]"},
  });
}

// Text broken up by references is joined into one node, and "\r\n" becomes "\n" as XML requires.
// CDATA sections stay apart from the text next to them, and "&amp;" inside one is not expanded.
// The line break between the prolog and the root gives no node. An entity's content is parsed, so
// 'x<b/>y' yields a text, an element and a text.
TEST(XmlReaderContent, KeepsEveryNodeKindAndItsWhiteSpace) {
  expect_trees({
      {"white space text between elements", "<a>\n  <b/>\n</a>", "a{'\n  ',b,'\n'}"},
      {"adjacent character data joined into one text", "<a>x&amp;y\r\nz&#65;</a>",
       "a{'x&y\nzA'}"},
      {"CDATA sections as their own nodes, empty ones too",
       "<a>t<![CDATA[<x>&amp;]]><![CDATA[]]>u</a>", "a{'t',<[<x>&amp;]>,<[]>,'u'}"},
      {"comments and PIs in and around the root, in order",
       "<?xml version='1.0'?><!--c1--><?p1 d1?>\n<a><!--c2--><?p2?></a><!--c3-->",
       "<!c1>,<?p1|d1>,a{<!c2>,<?p2|>},<!c3>"},
      {"an empty element and one holding a blank", "<a><b></b><c> </c></a>", "a{b,c{' '}}"},
      {"internal entities expanded", "<!DOCTYPE a [<!ENTITY e 'x<b/>y'>]><a>&e;</a>",
       "<!DOCTYPE a|||[<!ENTITY e 'x<b/>y'>]>,a{'x',b,'y'}"},
      {"attribute references become characters", "<a v='&#9;&#10;&lt;&quot;'/>", "a[v=\t\n<\"]"},
  });
}

// The input is taken as UTF-8 whatever the declaration names, so the two bytes of the character
// come out unchanged even under a name that contradicts them.
TEST(XmlReaderContent, TheEncodingOfTheDeclarationIsNotApplied) {
  // "é" as UTF-8 bytes; read as ISO-8859-1 they would become two characters.
  expect_trees({
      {"ISO-8859-1 named", "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xc3\xa9'>\xc3\xa9</a>",
       "a[v=\xc3\xa9]{'\xc3\xa9'}"},
      {"UTF-16 named", "<?xml version='1.0' encoding='UTF-16'?><a>\xc3\xa9</a>", "a{'\xc3\xa9'}"},
  });
}

// The subset is kept character for character between its brackets, including the white space
// before the closing one; blanks between "]" and ">" are dropped. A "]" inside a comment or a
// quoted literal does not end it.
TEST(XmlReaderDoctype, KeepsIdentifiersAndTheInternalSubsetAsWritten) {
  expect_trees({
      {"name only", "<!DOCTYPE a><a/>", "<!DOCTYPE a|||->,a"},
      {"system identifier", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", "<!DOCTYPE a||a.dtd|->,a"},
      {"public and system identifiers", "<!DOCTYPE a PUBLIC '-//X//Y' 'a.dtd'><a/>",
       "<!DOCTYPE a|-//X//Y|a.dtd|->,a"},
      {"empty subset", "<!DOCTYPE a []><a/>", "<!DOCTYPE a|||[]>,a"},
      {"subset with a comment, a PI and a bracket in a literal; neither is a node",
       "<!--before--><!DOCTYPE a SYSTEM 's' [\n <!-- ]> --><?p x?>\n <!ENTITY e \"]\">\n ] >\n<a/>",
       "<!before>,<!DOCTYPE a||s|[\n <!-- ]> --><?p x?>\n <!ENTITY e \"]\">\n ]>,a"},
  });
}

struct FailureCase {
  const char* name;
  std::string text;
  std::string message;  // a part of the failure's message
};

TEST(XmlReaderFailures, NotWellFormedTextFailsWithExpatsWordsLineAndColumn) {
  // With an external subset that is not read, XML does not make an undeclared entity a
  // well-formedness error. The reader still has to fail there, and that case therefore looks for
  // the reference "&e;" in the message.
  const FailureCase cases[] = {
      {"empty text", "", "no element found at line 1, column 1"},
      {"unbound element prefix", "<a>\n <p:b/></a>", "unbound prefix at line 2, column 2"},
      {"unbound attribute prefix", "<a p:x='1'/>", "unbound prefix at line 1, column 1"},
      {"control character", "<a>\x01</a>", "not well-formed (invalid token) at line 1, column 4"},
      {"reference to a control character", "<a>&#1;</a>", "reference to invalid character number"},
      {"U+FFFE", "<a>\xef\xbf\xbe</a>", "not well-formed (invalid token)"},
      {"lone surrogate bytes", "<a>\xed\xa0\x80</a>", "not well-formed (invalid token)"},
      {"invalid UTF-8", "<a>\xff</a>", "not well-formed (invalid token)"},
      {"unclosed root", "<?xml version='1.0'?>\n<PrsP>", "no element found at line 2, column 7"},
      {"mismatched tag", "<a></b>", "mismatched tag at line 1"},
      {"text after the root", "<a/>b", "junk after document element"},
      {"padding after the root", "<a/>\x10\x10", "not well-formed (invalid token)"},
      {"undefined entity", "<a>&e;</a>", "undefined entity"},
      {"undeclared entity with an external subset never read",
       "<!DOCTYPE a SYSTEM 'a.dtd'><a>&e;</a>", "&e;"},
      {"declaration not at the start", " <?xml version='1.0'?><a/>", "XML or text declaration not at start"},
  };
  for (const FailureCase& c : cases) {
    try {
      parse_document(c.text);
      ADD_FAILURE() << c.name << ": parsed";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

// Each level refers ten times to the one below, so l1 holds 10 copies of l0, l2 holds 100 and l9 a
// billion, all from less than a kilobyte of input. The parse has to stop with a StoreError before
// that text is built.
TEST(XmlReaderSafety, AnEntityExpansionBombIsRefused) {
  std::string text = "<!DOCTYPE bomb [<!ENTITY l0 'lollollollollollollollollollol'>";
  for (int level = 1; level <= 9; ++level) {
    text += "<!ENTITY l" + std::to_string(level) + " '";
    for (int i = 0; i < 10; ++i) text += "&l" + std::to_string(level - 1) + ";";
    text += "'>";
  }
  text += "]><bomb>&l9;</bomb>";
  EXPECT_THROW(parse_document(text), StoreError);
}

// Four ways to point at a file are tried: a general entity by URI and by plain path, a parameter
// entity, and the external subset of the document type.
TEST(XmlReaderSafety, AnExternalEntityIsNeverLoaded) {
  const test_support::TempDir dir;
  const std::string secret = dir.file("secret.txt");
  // The file exists and is readable, so a reader that did follow the reference would show its
  // content in the checks below.
  test_support::write_bytes(secret, "TOP-SECRET-CONTENT");
  const std::string uri = "file://" + secret;
  const std::string texts[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM '" + uri + "'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret + "'>]><a v='x'>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + uri + "'>%p;]><a/>",
      "<!DOCTYPE a SYSTEM '" + secret + "'><a/>",
  };
  for (const std::string& text : texts) {
    try {
      const Document document = parse_document(text);
      // Either outcome is accepted in this loop, a tree or a failure, as long as the file's
      // content shows up in neither the dump nor the message.
      EXPECT_EQ(dump(document).find("TOP-SECRET"), std::string::npos) << text;
    } catch (const StoreError& error) {
      EXPECT_EQ(std::string(error.what()).find("TOP-SECRET"), std::string::npos) << text;
    }
  }
  // The loop would also accept a tree with the reference silently dropped, so the failure is
  // required separately here.
  EXPECT_THROW(parse_document(texts[0]), StoreError) << "a reference that is not loaded would lose text";
}

}  // namespace
}  // namespace store
