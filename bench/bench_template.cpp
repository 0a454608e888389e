// Generated templates: elements shaped like a real server configuration, repeated to any size, and
// templates that are one large token.
#include "bench/bench_template.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "store/atomic_file.h"
#include "store/codec.h"

namespace bench {
namespace {

// Builds repeatable XML of a requested size and keeps an encrypted copy in a scratch directory.
// The text is head, then numbered sites, then tail, with no random part, so equal sizes give equal
// input. ProgramDir encrypts the text it is given and owns the directory until its destructor.
constexpr std::string_view head =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- Dastrel web server: sites and their hosts -->\n"
    "<PrsP xmlns:d=\"urn:dastrel:site\" Version=\"3\">\n";
constexpr std::string_view tail = "</PrsP>";

// One site in a few variants, so that the text is not a single line repeated.
void append_site(std::string& text, std::size_t n) {
  const std::string id = std::to_string(n);
  text += "  <Site Id=\"s" + id + "\" Name=\"Café Straße n°" + id + "\" Path=\"/srv/www/a&amp;b/" + id +
          "\" Note=\"&lt;main&gt; &quot;prod&quot; \xE2\x80\x94 ok\">\n";
  text += "    <Host d:Role=\"primary\">  alpha-" + id + ".example.org  </Host>\n";
  text += "    <Port Proto=\"https\">8443</Port>\n";
  text += "    <Root>/var/www/site" + id + "/public</Root>\n";
  switch (n % 4) {
    case 0:
      text += "    <!-- maintained by the operations team, entry " + id + " -->\n";
      break;
    case 1:
      text += "    <Rule><![CDATA[if (path < \"/admin\" && user != \"root\") allow;]]></Rule>\n";
      break;
    case 2:
      text += "    <Owner Name=\"Zoë Ødegård\" Mail=\"zoe@example.org\"/>\n";
      break;
    default:
      text += "    <?reload after=\"60s\"?>\n";
      break;
  }
  text += "  </Site>\n";
  if (n % 8 == 7) {
    text +=
        "  <PrsP ChoixServeur=\"ServerPerso\" Login=\"user" + id + "\" Password=\"p&amp;ss" + id + "\"/>\n";
  }
}

// Lines of an attribute value or text, with references, and of a comment or CDATA section, where
// the same characters stand as they are.
constexpr std::string_view escaped_line =
    "Caf\xC3\xA9 Stra\xC3\x9F"
    "e n\xC2\xB0"
    "42 &amp; &lt;main&gt; &quot;prod&quot; \xE2\x80\x94 ok; ";
constexpr std::string_view literal_line =
    "if (path < \"/admin\" && user != \"root\") allow; Zo\xC3\xAB \xC3\x98"
    "deg\xC3\xA5rd\n";

// Appends whole lines while the text stays within end bytes.
void fill(std::string& text, std::size_t end, std::string_view line) {
  while (text.size() + line.size() <= end) text += line;
}

// One attribute of exactly 64 bytes: a name and a value numbered n, the value padded.
void append_attribute(std::string& text, std::size_t n) {
  char attribute[65];
  const int length = std::snprintf(attribute, sizeof attribute,
                                   " A%07zu=\"Caf\xC3\xA9 n\xC2\xB0%07zu &amp; &lt;main&gt; ", n, n);
  text.append(attribute, static_cast<std::size_t>(length));
  text.append(63 - static_cast<std::size_t>(length), 'x');
  text += '"';
}

// The markup around each kind of token and the line that fills it, in the order of Token.
struct Shape {
  std::string_view name, open, line, close;
};
constexpr Shape shapes[] = {
    {"attribute-value", "<PrsP Note=\"", escaped_line, "\">"},
    {"comment", "<PrsP><!--", literal_line, "-->"},
    {"text", "<PrsP>", escaped_line, ""},
    {"cdata-section", "<PrsP><![CDATA[", literal_line, "]]>"},
    {"attributes", "<PrsP", "", ">"},
};

std::string fresh_directory() {
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "dastrel-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
  return pattern;
}

}  // namespace

std::string template_text(std::size_t size) {
  std::string text;
  text.reserve(size + 1024);
  text += head;
  // Counting the tail here stops at the first site that reaches size; the overshoot stays below
  // one site, within the 1024 spare bytes.
  for (std::size_t n = 0; text.size() + tail.size() < size; ++n) append_site(text, n);
  text += tail;
  return text;
}

std::string one_token_text(Token token, std::size_t size) {
  constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  const Shape& shape = shapes[static_cast<std::size_t>(token)];
  std::string text;
  text.reserve(size + 64);
  text += declaration;
  text += shape.open;
  if (token == Token::attributes) {
    // Seven digits keep every attribute at 64 bytes and every name distinct.
    if (size / 64 > 10'000'000) throw std::invalid_argument("too many attributes for their names");
    for (std::size_t n = 0; n < size / 64; ++n) append_attribute(text, n);
  } else {
    fill(text, size - shape.close.size() - tail.size(), shape.line);
  }
  text += shape.close;
  text += tail;
  return text;
}

std::string_view token_name(Token token) { return shapes[static_cast<std::size_t>(token)].name; }

ProgramDir::ProgramDir(const std::string& text) : path_(fresh_directory()) {
  try {
    std::filesystem::create_directory(path_ + "/need");
    const std::string encrypted = store::encrypt_text(text, store::configured_key());
    store::replace_file(path_ + "/need/zero.vqd", encrypted);
    template_size_ = encrypted.size();
  } catch (...) {
    // A throwing constructor never gets its destructor run, so the directory is removed here; the
    // error_code keeps the first exception.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    throw;
  }
}

ProgramDir::~ProgramDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
