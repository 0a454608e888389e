// The road of one Save, without the window.
#include "bench/road.h"

#include <stdexcept>

#include "store/document_writer.h"
#include "store/template_loader.h"

namespace bench {

// Loads the template, adds one personal-server entry as the root's last child and writes
// server.vqd under the same key. Any status but config_saved becomes an exception, so a failed
// write is never timed as a success.
void run_road(const std::string& dir, const store::CipherKey& key) {
  store::Document document = store::startX(dir, key);
  store::Element& entry = document.createElement("PrsP");
  entry.setAttribute("ChoixServeur", "ServerPerso");
  entry.setAttribute("Login", "opérateur");
  entry.setAttribute("Password", "s3cr&t<\"pass\">");
  document.documentElement().appendChild(entry);
  if (store::write_config(document, dir + "/server.vqd", key) != store::config_saved) {
    throw std::runtime_error("the road's write reported a save error in " + dir);
  }
}

}  // namespace bench
