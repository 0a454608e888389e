// Reading the label texts of a language from the language file.
#include "window/label_texts.h"

#include "store/document.h"
#include "store/error.h"
#include "store/locale_text.h"
#include "store/xml_reader.h"

namespace window {

namespace {

// The reader's messages say where in the text; this adds which file.
store::Document parse_file(const std::string& path) {
  const std::string text = store::read_locale_text(path);
  try {
    return store::parse_document(text);
  } catch (const store::StoreError& failure) {
    throw store::StoreError(path + ": " + failure.what());
  }
}

}  // namespace

std::optional<LabelTexts> read_label_texts(const std::string& path, std::string_view language) {
  const store::Document document = parse_file(path);
  const auto elements = document.getElementsByTagName(language);
  if (elements.empty()) return std::nullopt;
  // Every element found is applied in turn, so the last one decides all five texts.
  const store::Element& last = *elements.back();
  return LabelTexts{
      std::string(last.getAttribute("ChoixServeur")),
      std::string(last.getAttribute("ChoixKadrion")),
      std::string(last.getAttribute("ChoixPersonnel")),
      std::string(last.getAttribute("Login")),
      std::string(last.getAttribute("Password")),
  };
}

}  // namespace window
