// libFuzzer target for the token stream and its lexer. Built and run by hand with
// shell/fuzz/build.sh (clang); CI compiles it with -DTETSOLVE_FUZZ=ON.
//
// The first input byte chooses the form asked for (detect or 1..8), whether the input comes in
// pieces through the read callback, and whether the tokens of a sound binary stream are written
// again in a binary form and must read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/vekstream.h"
#include "vekstream_impl.h"

namespace {

struct Pieces {
  const uint8_t* data;
  size_t size;
  size_t at;
  size_t piece;
} gPieces;

int pieceReader(void*, unsigned char** buffer, size_t* count) {
  if (gPieces.at >= gPieces.size) return 1;
  const size_t n = gPieces.piece < gPieces.size - gPieces.at ? gPieces.piece : gPieces.size - gPieces.at;
  *buffer = const_cast<unsigned char*>(gPieces.data + gPieces.at);
  *count = n;
  gPieces.at += n;
  return 0;
}

struct Kept {
  VekToken token;
  std::string text;
};

bool isText(int kind) {
  return kind == VekTOKEN_KEYWORD || kind == VekTOKEN_STRING || kind == VekTOKEN_SPACE ||
         kind == VekTOKEN_START || kind == VekTOKEN_END;
}

std::vector<Kept> readAll(VekStream* s, bool* sound) {
  std::vector<Kept> out;
  VekToken t;
  while (!s->finished) {
    const int k = VekTokenNext(s, &t);
    if (k == 0) continue;
    if (k == VekTOKEN_EOF) break;
    if (t.kind != k) abort();
    Kept kept{t, {}};
    if (isText(k)) {
      if (!t.value.text || t.value.text[t.length] != '\0') abort();
      kept.text.assign(t.value.text, static_cast<size_t>(t.length));
    }
    if (out.size() < 100000) out.push_back(kept);
  }
  *sound = VekStreamError(s) == VekERR_NONE;
  return out;
}

void roundTrip(const std::vector<Kept>& tokens, int form) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  VekStream* w = VekStreamCreate("fuzz", form, f);
  for (const Kept& k : tokens) {
    VekToken t = k.token;
    if (isText(t.kind)) t.value.text = k.text.c_str();
    if (VekTokenCallback(w, t) != 0) abort();
  }
  if (VekStreamFinish(w) != 0) abort();
  VekStreamClose(w);
  std::fclose(f);
  int found = 0;
  VekStream* r = VekStreamOpen("fuzz", 1, &found, buf, len, nullptr);
  if (!r || found != form) abort();
  bool sound = false;
  const std::vector<Kept> back = readAll(r, &sound);
  VekStreamClose(r);
  std::free(buf);
  if (!sound || back.size() != tokens.size()) abort();
  for (size_t i = 0; i < back.size(); ++i) {
    const VekToken& a = tokens[i].token;
    const VekToken& b = back[i].token;
    if (a.kind != b.kind || a.length != b.length || tokens[i].text != back[i].text) abort();
    if (!isText(a.kind) && a.value.bits != b.value.bits) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  int form = mode % 9;
  const bool pieces = (mode & 0x10) != 0;
  VekStream* s;
  if (pieces) {
    gPieces = {data, size, 0, static_cast<size_t>(1 + (mode >> 5) * 37)};
    s = VekStreamOpen("fuzz", 1, &form, nullptr, 0, pieceReader);
  } else {
    s = VekStreamOpen("fuzz", 1, &form, data, size, nullptr);
  }
  if (!s) return 0;
  bool sound = false;
  const std::vector<Kept> tokens = readAll(s, &sound);
  const int found = form;
  VekStreamClose(s);
  if (sound && (found == 2 || found == 3 || found == 4 || found == 8) && tokens.size() < 100000) {
    static const int kBinaryForms[] = {2, 3, 4, 8};
    roundTrip(tokens, kBinaryForms[(mode >> 5) & 3]);
  }
  return 0;
}
