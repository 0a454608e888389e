// Times one Save from the button press to server.vqd written: the window built in-process on a
// scratch program directory, the personal server picked, and the Save button invoked as a click
// does. Runs with the delivered template and with a large one made of many entries.
// Usage: save_timing DELIVERED_TEMPLATE LANGUAGE_FILE [LARGE_MIB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "store/codec.h"
#include "window/app.h"
#include "window/tk.h"

namespace fs = std::filesystem;

namespace {

constexpr int runs = 9;

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string large_template(std::size_t bytes) {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?><PrsP>)";
  text.reserve(bytes + 128);
  while (text.size() < bytes) {
    text += R"(<PrsP ChoixServeur="ServerPerso" Login="user)" + std::to_string(text.size()) +
            R"(" Password="p&amp;w"/>)";
  }
  text += "</PrsP>";
  return store::encrypt_text(text, store::configured_key());
}

// The window with the personal server picked and a login and password typed; returns the name
// of its Save button.
std::string ready_to_save(window::App& app) {
  tk::Interp& tcl = app.interp();
  auto top = [&](int column, int row) {
    return tcl.eval({"lindex", tcl.eval({"grid", "slaves", ".", "-column", std::to_string(column), "-row",
                                         std::to_string(row)}), "0"});
  };
  tcl.eval({top(1, 0) + ".menu", "invoke", "1"});
  tcl.eval({top(3, 0) + ".menu", "invoke", "1"});
  app.login_var.set("alice");
  app.pass_var.set("s3cret");
  tcl.eval({"update"});
  return top(3, 2);
}

// Returns the median time of one Save, in milliseconds, with template_bytes as need/zero.vqd.
double time_save(window::App& app, const std::string& save, const std::string& template_bytes) {
  write_file(fs::path(app.osdir()) / "need" / "zero.vqd", template_bytes);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    app.interp().eval({save, "invoke"});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!app.savelabel.is_set() || app.savelabel.get() != "config saved") {
      throw std::runtime_error("the save did not succeed");
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DELIVERED_TEMPLATE LANGUAGE_FILE [LARGE_MIB]\n", argv[0]);
    return 2;
  }
  const std::size_t large_mib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 64;
  char pattern[] = "/tmp/save-timing-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  int status = 0;
  try {
    fs::create_directories(dir / "need");
    fs::create_directories(dir / "stylist");
    fs::copy_file(argv[2], dir / "stylist" / "LanGage.xml");
    window::App app(std::make_unique<tk::Interp>((dir / "server").string()), dir.string());
    const std::string save = ready_to_save(app);
    std::ifstream delivered(argv[1], std::ios::binary);
    const std::string delivered_bytes((std::istreambuf_iterator<char>(delivered)), std::istreambuf_iterator<char>());
    std::printf("one Save, delivered template (%zu bytes): median %.2f ms of %d\n", delivered_bytes.size(),
                time_save(app, save, delivered_bytes), runs);
    const std::string large = large_template(large_mib << 20);
    std::printf("one Save, %zu MiB template (%zu bytes): median %.1f ms of %d\n", large_mib, large.size(),
                time_save(app, save, large), runs);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "save_timing: %s\n", failure.what());
    status = 1;
  }
  fs::remove_all(dir);
  return status;
}
