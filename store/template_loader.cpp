// startX: the template need/zero.vqd read whole, decrypted, cut after the root's end and parsed.
#include "store/template_loader.h"

#include "store/error.h"
#include "store/read_file.h"
#include "store/xml_reader.h"

namespace store {

namespace {
constexpr std::string_view root_end_tag = "</PrsP>";
}  // namespace

// The result is a view into text, so the caller's buffer must outlive it; text without this exact
// tag comes back whole.
std::string_view cut_after_root_end(std::string_view text) {
  const std::size_t found = text.find(root_end_tag);
  if (found == std::string_view::npos) return text;
  // With "<PrsP></PrsP>" and trailing bytes, found is 6 and the tag adds 7, so 13 characters stay.
  return text.substr(0, found + root_end_tag.size());
}

Document startX(const std::string& osdir, const CipherKey& key) {
  const std::string zrept = osdir + "/" + "need" + "/" + "zero.vqd";
  // Declared outside both try blocks, as the parser reads a view into it.
  std::string drunk;
  try {
    drunk = Gdecrypt(read_file(zrept), key);
  } catch (const StoreError& error) {
    // Only a StoreError gains the path here; other exceptions pass through unchanged.
    throw StoreError("loading the template " + zrept + ": " + error.what());
  }
  try {
    return parse_document(cut_after_root_end(drunk));
  } catch (const StoreError& error) {
    throw StoreError("parsing the template " + zrept + ": " + error.what());
  }
}

}  // namespace store
