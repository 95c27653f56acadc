// Stand-alone driver of a fuzz target for compilers without libFuzzer: runs the target once on
// each file named on the command line (standard input when none is named), so that a corpus
// or a crash input can be replayed under any build.
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool readAll(std::FILE* f, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  return !std::ferror(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<uint8_t> bytes;
  if (argc < 2) {
    if (!readAll(stdin, bytes)) return 1;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::FILE* f = std::fopen(argv[i], "rb");
    if (!f) {
      std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[i]);
      return 1;
    }
    const bool ok = readAll(f, bytes);
    std::fclose(f);
    if (!ok) return 1;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  return 0;
}
