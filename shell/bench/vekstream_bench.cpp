// Token stream: tokens per second over a large generated study-like text, its gzip form and its
// binary form, read from memory and from a file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/vekstream.h"

namespace {

// About 10 MB of records like those of a study file.
const std::string& bigText() {
  // Built on the first call and kept until exit, so the gzip and binary forms derive from the same
  // text. Callers fetch it before their timed loops start.
  static const std::string text = [] {
    std::string t = "TITL { UDMV \"UDM V4\" } // generated\n";
    char line[256];
    for (int i = 1; i <= 120000; ++i) {
      // For i = 4 the coordinates print as 0.004, -0.001 and 0.25, so the numbers vary in length
      // and sign.
      std::snprintf(line, sizeof line, "NODE { %d 1 0 3 0 \"\" %.9g %.9g %.9g }\n", i, i * 0.001,
                    -i * 2.5e-4, 1.0 / i);
      t += line;
      std::snprintf(line, sizeof line, "TET4 { %d 1 1 3 0 \"\" 40800 1 %d %d %d %d }\n", i, i,
                    i + 1, i + 2, i + 3);
      t += line;
    }
    t += "/* end of model */ ENDF\n";
    return t;
  }();
  return text;
}

std::string gzipOf(const std::string& text) {
  z_stream zs{};
  // The 31 is the largest window size, 15, plus 16, which makes zlib write a gzip header and
  // trailer instead of its own.
  deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings above, so it is taken after deflateInit2. It leaves room to
  // compress everything in one Z_FINISH call.
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The text's tokens written in the binary form.
std::string binaryOf(const std::string& text) {
  char* buf = nullptr;
  size_t len = 0;
  // The memory stream sets buf and len when it is flushed or closed, so they are read only after
  // fclose. The buffer is then the caller's to free.
  FILE* f = open_memstream(&buf, &len);
  VekStream* w = VekStreamCreate("bench", VekFORM_BINARY, f);
  int form = VekFORM_TEXT;
  VekStream* r = VekStreamOpen("bench", 1, &form, text.data(), text.size(), nullptr);
  VekToken t;
  while (VekTokenNext(r, &t) != 0) VekTokenCallback(w, t);
  VekStreamClose(r);
  // The writer is closed while its file f is still open.
  VekStreamClose(w);
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

int64_t readAll(VekStream* s) {
  int64_t n = 0;
  VekToken t;
  while (VekTokenNext(s, &t) != 0) {
    benchmark::DoNotOptimize(t);
    ++n;
  }
  return n;
}

void runMemory(benchmark::State& state, const std::string& data) {
  int64_t tokens = 0;
  for (auto _ : state) {
    // Zero asks for detection of the form. The open call stores the form it found here, so the
    // variable is reset on each pass to keep detection in the timing.
    int form = 0;
    VekStream* s = VekStreamOpen("bench", 1, &form, data.data(), data.size(), nullptr);
    tokens += readAll(s);
    VekStreamClose(s);
  }
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens),
                                                  benchmark::Counter::kIsRate);
  // Counts the plain text's size even for gzip and binary input, so byte rates compare equal
  // content rather than equal input length.
  state.SetBytesProcessed(static_cast<int64_t>(bigText().size()) * state.iterations());
}

void runFile(benchmark::State& state, const std::string& data) {
  FILE* f = std::tmpfile();
  std::fwrite(data.data(), 1, data.size(), f);
  int64_t tokens = 0;
  for (auto _ : state) {
    // Needed on the first pass too, since the write above leaves the position at the end of the
    // file.
    std::rewind(f);
    int form = 0;
    VekStream* s = VekStreamOpen("bench", 0, &form, f, 0, nullptr);
    tokens += readAll(s);
    // The next pass rewinds f again, so this relies on the close leaving the caller's file open.
    VekStreamClose(s);
  }
  std::fclose(f);
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens),
                                                  benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(bigText().size()) * state.iterations());
}

void BM_TextMemory(benchmark::State& state) { runMemory(state, bigText()); }
void BM_TextFile(benchmark::State& state) { runFile(state, bigText()); }
void BM_GzipMemory(benchmark::State& state) {
  // The library may call this function several times while choosing an iteration count; the static
  // keeps compression to one run, outside the timed loop.
  static const std::string gz = gzipOf(bigText());
  runMemory(state, gz);
}
void BM_GzipFile(benchmark::State& state) {
  static const std::string gz = gzipOf(bigText());
  runFile(state, gz);
}
void BM_BinaryMemory(benchmark::State& state) {
  static const std::string bin = binaryOf(bigText());
  runMemory(state, bin);
}

BENCHMARK(BM_TextMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryMemory)->Unit(benchmark::kMillisecond);

}  // namespace
