// expat to Document: the handlers that build the tree while expat reads the whole text in one pass.
#include "store/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/error.h"
#include "store/tree_builder.h"

namespace store {
namespace {

// Separates URI, local name and prefix in the names expat hands over. It lies outside XML's
// character range, so no URI, local name or prefix can hold it.
constexpr XML_Char namespace_separator = '\x01';

// How much of the text expat is handed at a time while no token stays open across slices.
constexpr std::size_t feed_size = std::size_t{1} << 16;

// expat doubles its buffer in an int, so the buffer never passes 1 GiB: a slice never takes what
// expat holds beyond that, and a token that fits parses as it would in slices of feed_size.
constexpr std::size_t expat_buffer_limit = std::size_t{1} << 30;

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

class Reader {
 public:
  explicit Reader(std::string_view text)
      : text_(text), parser_(XML_ParserCreateNS("UTF-8", namespace_separator)), builder_(document_) {
    if (!parser_) throw std::bad_alloc();
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    XML_SetReturnNSTriplet(p, XML_TRUE);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetNamespaceDeclHandler(p, &Reader::on<&Reader::startNamespace>, nullptr);
    XML_SetElementHandler(p, &Reader::on<&Reader::startElement>, &Reader::on<&Reader::endElement>);
    XML_SetCharacterDataHandler(p, &Reader::on<&Reader::characters>);
    XML_SetCdataSectionHandler(p, &Reader::on<&Reader::startCdata>, &Reader::on<&Reader::endCdata>);
    XML_SetCommentHandler(p, &Reader::on<&Reader::comment>);
    XML_SetProcessingInstructionHandler(p, &Reader::on<&Reader::processingInstruction>);
    XML_SetDoctypeDeclHandler(p, &Reader::on<&Reader::startDoctype>, &Reader::on<&Reader::endDoctype>);
    XML_SetSkippedEntityHandler(p, &Reader::on<&Reader::skippedEntity>);
    XML_SetExternalEntityRefHandler(p, &Reader::refuseExternalEntity);
  }

  Document read() && {
    if (!parse()) fail();
    return std::move(document_);
  }

 private:
  // Every expat callback goes through here: an exception must never cross expat's C frames, so it
  // is kept, the parse is stopped, and it is thrown again once XML_Parse has returned.
  template <auto member, class... Args>
  static void XMLCALL on(void* user_data, Args... args) {
    auto& reader = *static_cast<Reader*>(user_data);
    if (reader.stopped_) return;
    try {
      (reader.*member)(args...);
    } catch (...) {
      reader.failure_ = std::current_exception();
      reader.stop();
    }
  }

  // expat copies what it is given into a buffer of its own; fed in slices, that buffer stays
  // small and warm in the cache instead of doubling a large text in memory. But the installed
  // expat scans a token still open at the end of a slice again from its start with the next one,
  // so a token of many slices would cost time quadratic in its length. Slices three times as long
  // as what expat still holds make the scans of a token add up to a third more than its length:
  // time stays linear whatever the shape, and expat's buffer grows to about four times the token
  // (never past the rest of the text) only while it is open.
  bool parse() {
    std::string_view rest = text_;
    std::size_t slice = feed_size;
    do {
      slice = std::min(rest.size(), slice);
      const bool last = slice == rest.size();
      if (XML_Parse(parser_.get(), rest.data(), static_cast<int>(slice), last) != XML_STATUS_OK) {
        return false;
      }
      rest.remove_prefix(slice);
      const std::size_t held = unparsed(text_.size() - rest.size());
      const std::size_t room = held < expat_buffer_limit ? expat_buffer_limit - held : 0;
      slice = std::max(feed_size, std::min(3 * held, room));
    } while (!rest.empty());
    return true;
  }

  // Returns how many of the fed bytes expat holds unparsed: those after its last event.
  std::size_t unparsed(std::size_t fed) const {
    const XML_Index parsed = XML_GetCurrentByteIndex(parser_.get());
    if (parsed < 0 || static_cast<std::size_t>(parsed) > fed) return 0;
    return fed - static_cast<std::size_t>(parsed);
  }

  [[noreturn]] void fail() {
    if (failure_) std::rethrow_exception(failure_);
    XML_Parser p = parser_.get();
    const std::string what = own_error_.empty() ? XML_ErrorString(XML_GetErrorCode(p)) : own_error_;
    throw StoreError("XML parse error: " + what + " at line " + std::to_string(XML_GetCurrentLineNumber(p)) +
                     ", column " + std::to_string(XML_GetCurrentColumnNumber(p) + 1));
  }

  // Rebuilds the name as written from expat's "URI sep local [sep prefix]".
  std::string_view qualifiedName(const XML_Char* expanded) {
    std::string_view name(expanded);
    const std::size_t local_start = name.find(namespace_separator);
    if (local_start == std::string_view::npos) return name;
    std::string_view local = name.substr(local_start + 1);
    const std::size_t prefix_start = local.find(namespace_separator);
    if (prefix_start == std::string_view::npos) return local;
    std::string_view prefix = local.substr(prefix_start + 1);
    local = local.substr(0, prefix_start);
    name_scratch_.assign(prefix).append(1, ':').append(local);
    return name_scratch_;
  }

  // expat may still deliver the event under way after a stop; stopped_ makes the handlers ignore it.
  void stop() {
    stopped_ = true;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  Element* parent() { return open_.empty() ? nullptr : open_.back(); }

  void place(Node& node) { builder_.append(parent(), node); }

  void flushText() {
    if (text_scratch_.empty()) return;
    place(builder_.characterData(NodeKind::text, text_scratch_));
    text_scratch_.clear();
  }

  // Declarations come before the element they belong to.
  void startNamespace(const XML_Char* prefix, const XML_Char* uri) {
    std::string name = prefix == nullptr ? "xmlns" : std::string("xmlns:") + prefix;
    namespaces_.emplace_back(std::move(name), uri == nullptr ? "" : uri);
  }

  void startElement(const XML_Char* name, const XML_Char** attributes) {
    flushText();
    Element& element = builder_.element(qualifiedName(name));
    std::size_t count = 0;
    while (attributes[2 * count] != nullptr) ++count;
    builder_.reserveAttributes(element, namespaces_.size() + count);
    for (const auto& [declaration, uri] : namespaces_) builder_.addAttribute(element, declaration, uri);
    namespaces_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      builder_.addAttribute(element, qualifiedName(attributes[2 * i]), attributes[2 * i + 1]);
    }
    place(element);
    open_.push_back(&element);
  }

  void endElement(const XML_Char*) {
    flushText();
    open_.pop_back();
  }

  void characters(const XML_Char* data, int length) {
    (in_cdata_ ? cdata_scratch_ : text_scratch_).append(data, static_cast<std::size_t>(length));
  }

  void startCdata() {
    flushText();
    in_cdata_ = true;
  }

  void endCdata() {
    in_cdata_ = false;
    place(builder_.characterData(NodeKind::cdata_section, cdata_scratch_));
    cdata_scratch_.clear();
  }

  // Comments and processing instructions of the internal subset are part of its text.
  void comment(const XML_Char* data) {
    if (in_doctype_) return;
    flushText();
    place(builder_.characterData(NodeKind::comment, data));
  }

  void processingInstruction(const XML_Char* target, const XML_Char* data) {
    if (in_doctype_) return;
    flushText();
    place(builder_.processingInstruction(target, data));
  }

  // With an internal subset expat calls this at its opening bracket, otherwise at the final ">".
  void startDoctype(const XML_Char* name, const XML_Char* system_id, const XML_Char* public_id,
                    int has_internal_subset) {
    in_doctype_ = true;
    doctype_name_ = name;
    system_id_ = system_id == nullptr ? "" : system_id;
    public_id_ = public_id == nullptr ? "" : public_id;
    has_subset_ = has_internal_subset != 0;
    subset_start_ = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_.get())) + 1;
  }

  // Called at the declaration's final ">"; only white space may stand between it and the closing
  // bracket, so the subset is the raw text between the two brackets.
  void endDoctype() {
    in_doctype_ = false;
    std::optional<std::string_view> subset;
    if (has_subset_) {
      const auto end = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_.get()));
      const std::size_t bracket = text_.rfind(']', end);
      if (bracket == std::string_view::npos || bracket < subset_start_) {
        throw StoreError("XML parse error: internal subset not found");
      }
      subset = text_.substr(subset_start_, bracket - subset_start_);
    }
    place(builder_.documentType(doctype_name_, public_id_, system_id_, subset));
  }

  // expat skips a reference to an entity it has not read the declaration of (one that may stand in
  // an external subset, which is never loaded). Dropping it would lose text, so it fails instead.
  void skippedEntity(const XML_Char* name, int is_parameter_entity) {
    if (is_parameter_entity) return;  // only the DTD's own reading is affected
    own_error_ = std::string("reference to entity &") + name + "; whose declaration is not read";
    stop();
  }

  // Never loads anything: an external entity reference fails the parse.
  static int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                          const XML_Char*) {
    return XML_STATUS_ERROR;
  }

  std::string_view text_;
  Parser parser_;
  Document document_;
  TreeBuilder builder_;
  std::exception_ptr failure_;
  std::string own_error_;
  bool stopped_ = false;

  std::vector<Element*> open_;  // the elements whose end tag is still to come
  std::vector<std::pair<std::string, std::string>> namespaces_;
  std::string name_scratch_;
  std::string text_scratch_;
  std::string cdata_scratch_;
  bool in_cdata_ = false;

  bool in_doctype_ = false;
  bool has_subset_ = false;
  std::size_t subset_start_ = 0;
  std::string doctype_name_;
  std::string system_id_;
  std::string public_id_;
};

}  // namespace

Document parse_document(std::string_view text) { return Reader(text).read(); }

}  // namespace store
