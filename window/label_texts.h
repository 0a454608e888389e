// The five label texts of one language, read from the language file (stylist/LanGage.xml): the
// attributes of the last element, in document order, whose tag name is the language's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace window {

struct LabelTexts {
  std::string ChoixServeur;
  std::string ChoixKadrion;
  std::string ChoixPersonnel;
  std::string Login;
  std::string Password;
};

// Returns the texts of the last element named `language` (a missing attribute gives the empty
// text), or nothing when the file holds no such element. Throws store::StoreError when the file
// cannot be read in the locale's encoding or is not well-formed XML.
std::optional<LabelTexts> read_label_texts(const std::string& path, std::string_view language);

}  // namespace window
