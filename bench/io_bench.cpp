// Text point parsing: a 5,000,000-line "x y z i c" file read to its end
// through the text reader (parse string "xyzic"). The file is written once
// per run into a temporary folder, or taken from TIECHECK_TEXT_BENCH_FILE
// (bench/text_vs_numpy.py passes the file it also gives numpy.loadtxt).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/lasreader_txt.h"

namespace {

constexpr int64_t text_lines = 5000000;

// Coordinates of a survey in metres with centimetres, intensity and class.
bool write_text_file(const std::string& path, int64_t lines) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  uint32_t state = 12345;
  for (int64_t i = 0; i < lines; i++) {
    state = state * 1664525u + 1013904223u;
    const double x = 630000.0 + (state % 100000) / 100.0;
    state = state * 1664525u + 1013904223u;
    const double y = 4830000.0 + (state % 100000) / 100.0;
    state = state * 1664525u + 1013904223u;
    const double z = 100.0 + (state % 5000) / 100.0;
    std::fprintf(f, "%.2f %.2f %.2f %u %u\n", x, y, z, state % 4096, state % 7);
  }
  return std::fclose(f) == 0;
}

const std::string& text_file() {
  static std::string path = [] {
    if (const char* given = std::getenv("TIECHECK_TEXT_BENCH_FILE")) return std::string(given);
    static char folder[] = "/tmp/tiecheck-benchXXXXXX";
    if (mkdtemp(folder) == nullptr) return std::string();
    const std::string p = std::string(folder) + "/points.txt";
    if (!write_text_file(p, text_lines)) return std::string();
    std::atexit([] {
      const std::string p = std::string(folder) + "/points.txt";
      unlink(p.c_str());
      rmdir(folder);
    });
    return p;
  }();
  return path;
}

void BM_TextParse_xyzic(benchmark::State& state) {
  const std::string& path = text_file();
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    state.SkipWithError("cannot write or find the text file");
    return;
  }
  int64_t points = 0;
  for (auto _ : state) {
    LASreaderTXT reader;
    if (!reader.open(path.c_str(), 0, "xyzic", 0, false)) {
      state.SkipWithError("cannot open the text file");
      return;
    }
    int64_t n = 0;
    while (reader.read_point()) n++;
    reader.close();
    points = n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(info.st_size));
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TextParse_xyzic)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
