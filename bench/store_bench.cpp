// The store benchmarks: the load-and-write road of one Save beside what it cannot go below, expat's
// own parse of the same text and raw AES-192-CBC over the same bytes, on generated templates of
// 4 KiB, 1 MiB and 64 MiB; at 64 MiB, the road's stages one by one; and the road on templates of
// 64 MiB that are one large token each, against the template of small elements. At the end it
// prints the ratios that the road is held to and the road's peak memory, measured in a fresh
// child process.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_template.h"
#include "bench/peak_memory.h"
#include "bench/road.h"
#include "store/atomic_file.h"
#include "store/codec.h"
#include "store/document_writer.h"
#include "store/read_file.h"
#include "store/template_loader.h"
#include "store/xml_reader.h"

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// One template size: its program directory, its file's bytes and its cut plaintext.
struct Case {
  std::string label;
  std::unique_ptr<bench::ProgramDir> dir;
  std::string file;  // need/zero.vqd as read
  std::string cut;   // the text that the road parses
};

Case make_case(std::string label, const std::string& text) {
  Case c{std::move(label), nullptr, {}, {}};
  c.dir = std::make_unique<bench::ProgramDir>(text);
  c.file = store::read_file(c.dir->path() + "/need/zero.vqd");
  c.cut = std::string(store::cut_after_root_end(text));
  return c;
}

// --- expat alone: the same tokenising work as the road's reader, handlers that do nothing.

void XMLCALL on_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL on_end(void*, const XML_Char*) {}
void XMLCALL on_characters(void*, const XML_Char*, int) {}
void XMLCALL on_comment(void*, const XML_Char*) {}
void XMLCALL on_processing_instruction(void*, const XML_Char*, const XML_Char*) {}

void expat_parse(const std::string& text) {
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
  if (parser == nullptr) throw std::bad_alloc();
  XML_SetReturnNSTriplet(parser, XML_TRUE);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_characters);
  XML_SetCommentHandler(parser, on_comment);
  XML_SetProcessingInstructionHandler(parser, on_processing_instruction);
  const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
  XML_ParserFree(parser);
  if (status != XML_STATUS_OK) throw std::runtime_error("expat rejects the generated template");
}

// --- raw EVP: one context per direction, padding off, one update call each.

void evp_pass(int enc, const store::CipherKey& key, const unsigned char* in, unsigned char* out, int size) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  int rest = 0;
  const bool ok =
      context != nullptr &&
      EVP_CipherInit_ex2(context, EVP_aes_192_cbc(), reinterpret_cast<const unsigned char*>(key.key.data()),
                         key.iv.data(), enc, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
      EVP_CipherUpdate(context, out, &written, in, size) == 1 &&
      EVP_CipherFinal_ex(context, out + written, &rest) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok || written != size) throw std::runtime_error("raw EVP pass failed");
}

// --- The benchmarks.

void set_bytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void road(benchmark::State& state, const Case& c, const store::CipherKey& key) {
  for (auto _ : state) bench::run_road(c.dir->path(), key);
  set_bytes(state, c.file.size());
}

void expat(benchmark::State& state, const Case& c) {
  for (auto _ : state) expat_parse(c.cut);
  set_bytes(state, c.file.size());
}

void evp(benchmark::State& state, const Case& c, const store::CipherKey& key) {
  // Output buffers touched beforehand, so that the passes measure the cipher, not page faults.
  std::vector<unsigned char> plain(c.file.size(), 0);
  std::vector<unsigned char> again(c.file.size(), 0);
  const auto* in = reinterpret_cast<const unsigned char*>(c.file.data());
  const int size = static_cast<int>(c.file.size());
  for (auto _ : state) {
    evp_pass(0, key, in, plain.data(), size);
    evp_pass(1, key, plain.data(), again.data(), size);
  }
  set_bytes(state, c.file.size());
}

// The road's stages, each on its own input, to show where the road's time goes.
void register_stages(const Case& c, const store::CipherKey& key) {
  const std::string& dir = c.dir->path();
  const std::string file = dir + "/need/zero.vqd";
  auto add = [&c](const std::string& stage, auto body) {
    benchmark::RegisterBenchmark(("stage/" + stage + "/" + c.label).c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->DisplayAggregatesOnly(true);
  };
  add("read_file", [file](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(store::read_file(file));
  });
  add("Gdecrypt", [&c, key](benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      std::string encrypted = c.file;
      state.ResumeTiming();
      benchmark::DoNotOptimize(store::Gdecrypt(std::move(encrypted), key));
    }
  });
  add("parse", [&c](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(store::parse_document(c.cut));
  });
  const auto document = std::make_shared<store::Document>(store::parse_document(c.cut));
  add("serialise", [document](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(store::serialise(*document));
  });
  const auto text = std::make_shared<std::string>(store::serialise(*document));
  // As the road calls it: the text moved in and encrypted in its own buffer.
  add("encrypt_text", [text, key](benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      std::string mine;
      mine.reserve(text->size() + 2 * store::block_size);
      mine.append(*text);
      state.ResumeTiming();
      benchmark::DoNotOptimize(store::encrypt_text(std::move(mine), key));
    }
  });
  const auto bytes = std::make_shared<std::string>(store::encrypt_text(*text, key));
  add("replace_file", [bytes, dir](benchmark::State& state) {
    for (auto _ : state) store::replace_file(dir + "/server.vqd", *bytes);
  });
}

// --- The ratios, from the medians of the repetitions.

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds_[run.aggregate_name][run.run_name.function_name] = seconds;
    }
  }

  // Returns the statistic's time of the benchmark in seconds, or 0 when it did not run.
  double seconds(const std::string& statistic, const std::string& name) const {
    const auto by_name = seconds_.find(statistic);
    if (by_name == seconds_.end()) return 0;
    const auto found = by_name->second.find(name);
    return found == by_name->second.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, std::map<std::string, double>> seconds_;
};

// Returns the seconds per MiB of template that one benchmark ("road" or "expat") took on c.
double seconds_per_mib(const RatioReporter& times, const std::string& statistic, const std::string& benchmark,
                       const Case& c) {
  return times.seconds(statistic, benchmark + "/" + c.label) / (static_cast<double>(c.file.size()) / MiB);
}

struct Figures {
  double ratio_4k = 0, ratio_1 = 0, ratio_64 = 0, linearity = 0;
};

Figures figures(const RatioReporter& times, const std::string& statistic, const Case& small, const Case& one,
                const Case& big) {
  auto ratio = [&](const Case& c) {
    const double floor =
        times.seconds(statistic, "expat/" + c.label) + times.seconds(statistic, "evp/" + c.label);
    return floor > 0 ? times.seconds(statistic, "road/" + c.label) / floor : 0;
  };
  auto per_mib = [&](const Case& c) { return seconds_per_mib(times, statistic, "road", c); };
  Figures f{ratio(small), ratio(one), ratio(big), 0};
  if (per_mib(one) > 0) f.linearity = per_mib(big) / per_mib(one);
  return f;
}

void print_figures(const char* title, const Figures& f, double peak_factor) {
  std::printf("%s\n", title);
  std::printf(
      "  road/(expat+evp) 4KiB: %.2f  1MiB: %.2f  64MiB: %.2f   linearity 64MiB/1MiB per MiB: "
      "%.2f   peak memory 64MiB: %.1fx\n",
      f.ratio_4k, f.ratio_1, f.ratio_64, f.linearity, peak_factor);
}

// A figure of 0 is one whose benchmarks were filtered out.
const char* verdict(double figure, double limit) {
  if (figure == 0) return "not measured";
  return figure <= limit ? "met" : "MISSED";
}

const bench::Token all_tokens[] = {bench::Token::attribute_value, bench::Token::comment, bench::Token::text,
                                   bench::Token::cdata_section, bench::Token::attributes};

// The road on each one-token template against the template of small elements of the same size,
// time per MiB and peak memory.
void print_tokens(const RatioReporter& times, const std::vector<Case>& tokens, const Case& big) {
  std::printf(
      "\none large token, against the %s template of small elements (targets: road time per MiB at "
      "most 2x, peak memory at most 8x the template):\n",
      big.label.c_str());
  auto ratio = [&](const std::string& statistic, const std::string& benchmark, const Case& c) {
    const double base = seconds_per_mib(times, statistic, "road", big);
    return base > 0 ? seconds_per_mib(times, statistic, benchmark, c) / base : 0;
  };
  for (const Case& c : tokens) {
    const double median = ratio("median", "road", c);
    const bench::PeakMemory peak = bench::road_peak_memory(c.dir->path());
    const double peak_factor = static_cast<double>(peak.bytes) / static_cast<double>(c.file.size());
    std::printf(
        "  %-28s road per MiB (medians) %.2fx %s, fastest %.2fx; expat alone %.2fx; peak memory "
        "%.1fx %s\n",
        c.label.c_str(), median, verdict(median, 2), ratio("min", "road", c), ratio("median", "expat", c),
        peak_factor, verdict(peak_factor, 8));
  }
}

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Large templates run once per repetition; small ones often enough to be timed.
benchmark::internal::Benchmark* settle(benchmark::internal::Benchmark* b, bool big) {
  b->Unit(big ? benchmark::kMillisecond : benchmark::kMicrosecond)
      ->Repetitions(big ? 5 : 9)
      ->ComputeStatistics("min", min_of)
      ->DisplayAggregatesOnly(true);
  return big ? b->Iterations(1) : b->MinTime(0.1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && argv[1] == bench::peak_memory_option) return bench::report_road_peak_memory(argv[2]);
  // Repetitions of all benchmarks in a random order, so that a slow spell of the machine is
  // shared out instead of falling on one of them.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  argc = count;
  argv = args.data();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  const store::CipherKey key = store::configured_key();
  std::vector<Case> cases;
  for (const std::size_t size : {4 * KiB, 1 * MiB, 64 * MiB}) {
    const std::string label =
        size < MiB ? std::to_string(size / KiB) + "KiB" : std::to_string(size / MiB) + "MiB";
    cases.push_back(make_case(label, bench::template_text(size)));
  }
  std::printf("program directories on %s (a memory file system, so the flushes cost no disk)\n",
              cases.back().dir->path().c_str());
  std::vector<Case> tokens;
  for (const bench::Token token : all_tokens) {
    tokens.push_back(
        make_case("64MiB-" + std::string(bench::token_name(token)), bench::one_token_text(token, 64 * MiB)));
  }

  for (const Case& c : cases) {
    const bool big = c.file.size() > 16 * MiB;
    settle(benchmark::RegisterBenchmark(("road/" + c.label).c_str(), road, std::cref(c), key), big);
    settle(benchmark::RegisterBenchmark(("expat/" + c.label).c_str(), expat, std::cref(c)), big);
    settle(benchmark::RegisterBenchmark(("evp/" + c.label).c_str(), evp, std::cref(c), key), big);
  }
  register_stages(cases.back(), key);
  for (const Case& c : tokens) {
    settle(benchmark::RegisterBenchmark(("road/" + c.label).c_str(), road, std::cref(c), key), true);
    settle(benchmark::RegisterBenchmark(("expat/" + c.label).c_str(), expat, std::cref(c)), true);
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const Case& big = cases.back();
  const bench::PeakMemory peak = bench::road_peak_memory(big.dir->path());
  const double peak_factor = static_cast<double>(peak.bytes) / static_cast<double>(big.file.size());
  std::printf(
      "\npeak memory of one 64MiB road: %.1f MiB above its start (%s, in a fresh child), "
      "template %.1f MiB\n",
      static_cast<double>(peak.bytes) / MiB, peak.method.c_str(), static_cast<double>(big.file.size()) / MiB);
  const Figures median = figures(reporter, "median", cases[0], cases[1], big);
  print_figures("from the medians:", median, peak_factor);
  print_figures("from the fastest repetitions:", figures(reporter, "min", cases[0], cases[1], big),
                peak_factor);
  std::printf(
      "targets (medians): road at most 1.5x at 1MiB %s, at 64MiB %s; linear within 1.3x %s; "
      "peak at most 8x %s\n",
      verdict(median.ratio_1, 1.5), verdict(median.ratio_64, 1.5), verdict(median.linearity, 1.3),
      verdict(peak_factor, 8));
  print_tokens(reporter, tokens, big);
  benchmark::Shutdown();
  return 0;
}
