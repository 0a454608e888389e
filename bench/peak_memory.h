// The peak memory of the road, measured in a fresh process so that nothing the benchmark held
// before (the generated texts, freed heap still resident) hides or inflates it.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The option that makes the benchmark program a measuring child instead of a benchmark.
inline constexpr std::string_view peak_memory_option = "--road-peak-memory";

struct PeakMemory {
  std::size_t bytes = 0;  // high-water mark of resident memory above the level before the road
  std::string method;     // how it was read
};

// Starts this program again as a child that runs the road once in dir and reports its peak.
// Throws std::runtime_error when the child cannot be started or fails.
PeakMemory road_peak_memory(const std::string& dir);

// The child's side: runs the road once in dir and prints "BYTES METHOD" on standard output.
// Returns the exit status; a failure is reported on standard error.
int report_road_peak_memory(const std::string& dir);

}  // namespace bench
