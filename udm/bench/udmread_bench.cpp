// Reading a large study file: a box of one million tetrahedra (6 per cell) written as text (and
// gzip-compressed), opened as a model, probed, and only tokenised through the study-file lexer
// (token by token, and with whole records as the parser reads).
// Throughput is reported as bytes of text per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "shell/vekmem.h"
#include "shell/vekstream.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "udm/udmread.h"
#include "udmreadint.h"

namespace {

constexpr int kCells = 55;  // 55^3 cells x 6 = 998250 tetrahedra, 56^3 nodes

std::string studyText() {
  std::string s;
  s.reserve(80u << 20);
  s += "TITL{\n  NAME{\"box\"}\n  UDMV{\"UDM V4\"}\n}\n";
  s += "TSET{50400 1 \"part\"\n  TCOD{20040 \"thickness\" 0.002}\n}\n";
  const int n = kCells + 1;
  char line[256];
  s += "\n//  Beginning of node data set.\n";
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "\nNODE{%d 0 1 0 1.000000000000000e-05 %.15e %.15e %.15e}",
                      1 + i + n * (j + n * k), i * 0.001, j * 0.001, k * 0.001);
        s += line;
      }
  s += "\n//  Beginning of Tet4 element data set.\n";
  auto node = [n](int i, int j, int k) { return 1 + i + n * (j + n * k); };
  int label = 1;
  for (int k = 0; k < kCells; ++k)
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i) {
        const int c[8] = {node(i, j, k),         node(i + 1, j, k),     node(i + 1, j + 1, k),
                          node(i, j + 1, k),     node(i, j, k + 1),     node(i + 1, j, k + 1),
                          node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
        static const int kuhn[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                       {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
        for (const auto& t : kuhn) {
          std::snprintf(line, sizeof line, "\nTET4{%d 0 1 0 0 \"\" 50400 1 %d %d %d %d}", label++,
                        c[t[0]], c[t[1]], c[t[2]], c[t[3]]);
          s += line;
        }
      }
  s += "\nENDF\n";
  return s;
}

// The study as a text and a gzip file, in a temporary folder removed with the object.
struct Files {
  const testsupport::TempDir dir{"udmread_bench_"};
  std::string text = dir.file("study.udm"), gzip = dir.file("study.udm.gz");
  size_t bytes = 0;
  Files() {
    const std::string body = studyText();
    bytes = body.size();
    testsupport::writeFile(text, body);
    if (gzFile g = gzopen(gzip.c_str(), "wb1")) {
      gzwrite(g, body.data(), static_cast<unsigned>(body.size()));
      gzclose(g);
    }
  }
};

const Files& files() {
  static Files f;
  return f;
}

// Times an open that leaves its model in *model, over the iterations; closing is not timed.
template <typename Open>
void timeOpen(benchmark::State& state, Open open) {
  for (auto _ : state) {
    _UdmModel* model = nullptr;
    if (open(&model) != UDM_OK) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(udmEntityCount(UDM_TET4, 0));
    state.PauseTiming();  // closing is not reading
    udmCloseModel(&model);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files().bytes));
}

void openModel(benchmark::State& state, const std::string& path) {
  timeOpen(state,
           [&](_UdmModel** model) { return udmOpenModel(path.c_str(), UDM_READ_ANY, model); });
}

void BM_OpenText(benchmark::State& state) { openModel(state, files().text); }
void BM_OpenGzip(benchmark::State& state) { openModel(state, files().gzip); }

void BM_Probe(benchmark::State& state) {
  for (auto _ : state) {
    int a = 0, b = 0, c = 0;
    benchmark::DoNotOptimize(modelTypeProbe(files().text.c_str(), &a, &b, &c));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files().bytes));
}

// The program's path: the probe keeps the model it read and the open that follows takes it
// over, so that the two cost one parse.
void BM_ProbeKeepThenOpen(benchmark::State& state) {
  timeOpen(state, [](_UdmModel** model) {
    int a = 0, b = 0, c = 0;
    benchmark::DoNotOptimize(modelTypeProbeKeep(files().text.c_str(), &a, &b, &c));
    return udmOpenModelProbed(files().text.c_str(), UDM_READ_ANY, model);
  });
}

// The lexer alone: stream tokens into parser tokens, texts copied and freed; with `records`,
// the NODE and TET4 data sets read whole as the parser reads them.
void lex(benchmark::State& state, bool records) {
  for (auto _ : state) {
    FILE* f = std::fopen(files().text.c_str(), "rb");
    int form = 0;
    VekStream* s = VekStreamOpen(files().text.c_str(), 0, &form, f, 0, nullptr);
    int64_t tokens = 0;
    UdmValue v;
    for (int t; (t = udmLexWith(&v, s, records)) != 0; ++tokens)
      if (t == VekTOKEN_STRING || t == VekTOKEN_KEYWORD) vekFree(v.text);
    benchmark::DoNotOptimize(tokens);
    VekStreamClose(s);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files().bytes));
}

void BM_LexOnly(benchmark::State& state) { lex(state, false); }
void BM_LexRecords(benchmark::State& state) { lex(state, true); }

BENCHMARK(BM_OpenText)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_OpenGzip)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_Probe)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_ProbeKeepThenOpen)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_LexRecords)->Unit(benchmark::kMillisecond)->MinTime(6.0);

}  // namespace
