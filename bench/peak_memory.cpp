// Peak memory of one road in a fresh child process. The child resets its resident high-water mark
// (VmHWM) through /proc/self/clear_refs, notes its resident size (VmRSS), runs the road and reads
// VmHWM again; without clear_refs it falls back on getrusage's ru_maxrss, which in a process this
// fresh starts at about its resident size.
#include "bench/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "bench/road.h"

namespace bench {
namespace {

// Returns the value of a "Name:  123 kB" line of /proc/self/status, in bytes.
std::size_t status_bytes(std::string_view name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
  }
  throw std::runtime_error("no " + std::string(name) + " in /proc/self/status");
}

bool reset_high_water_mark() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return clear_refs.good();
}

std::size_t max_rss_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

}  // namespace

int report_road_peak_memory(const std::string& dir) {
  try {
    const store::CipherKey key = store::configured_key();
    const bool reset = reset_high_water_mark();
    const std::size_t before = reset ? status_bytes("VmRSS") : max_rss_bytes();
    run_road(dir, key);
    const std::size_t peak = reset ? status_bytes("VmHWM") : max_rss_bytes();
    std::cout << (peak > before ? peak - before : 0) << ' '
              << (reset ? "VmHWM-after-clear_refs" : "ru_maxrss") << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "road peak memory: " << error.what() << '\n';
    return 1;
  }
}

PeakMemory road_peak_memory(const std::string& dir) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string option(peak_memory_option);
    execl("/proc/self/exe", "store_bench", option.c_str(), dir.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  const std::string reported = read_all(out[0]);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  PeakMemory peak;
  std::istringstream fields(reported);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(fields >> peak.bytes >> peak.method)) {
    throw std::runtime_error("the peak memory child failed");
  }
  return peak;
}

}  // namespace bench
