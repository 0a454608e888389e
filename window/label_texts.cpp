// Reading the label texts of a language from the language file.
#include "window/label_texts.h"

#include "store/document.h"
#include "store/locale_text.h"
#include "store/xml_reader.h"

namespace window {

std::optional<LabelTexts> read_label_texts(const std::string& path, std::string_view language) {
  const store::Document document = store::parse_document(store::read_locale_text(path));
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
