// The engine input file of the structural stress analysis.
#include "korbeinp/wpkorbeinp.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <omp.h>

#include "korbeinp/wpgroup.h"
#include "korbeinp/wpkorbeinp_text.h"
#include "korbeinp/wpmidside.h"
#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "model/wpworkarray.h"
#include "prepost/wpglobals.h"
#include "prepost/wptetorder.h"
#include "prerun/wpcheck.h"
#include "prerun/wpconstraint.h"
#include "prerun/wploads.h"
#include "shell/kvenv.h"
#include "shell/msgvw.h"

namespace {

constexpr char kVersionLine[] = "KORBE  V.6.0.0";
constexpr char kOverrideLine[] = "                             0    0    0    0    0    0";
constexpr char kRule[] = "=============================================================";

// The file being written, so that a fatal stop on the way removes it instead of leaving an
// incomplete engine input behind.
std::FILE* gOpenFile = nullptr;
const char* gOpenPath = nullptr;

void abandonOutput() {
  if (!gOpenFile) return;
  std::fclose(gOpenFile);
  std::remove(gOpenPath);
  gOpenFile = nullptr;
  gOpenPath = nullptr;
}

void message(int id) {
  const int none = 0;
  msgPut(&id, &none, nullptr, &none, nullptr);
}

[[noreturn]] void failNoStrings(int id) {
  abandonOutput();
  wpFail(id, 0, nullptr);
}

bool nonZero(const double* v) {
  return v && std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) > 1e-15;
}

bool isActive(const iNodeP* n) { return n && n->state >= WP_ACTIVE; }

// The group rows of group_elements, 4-node rows first.
struct Groups {
  int32_t* rows4 = nullptr;
  int32_t* rows10 = nullptr;
  int32_t count4 = 0;
  int32_t count10 = 0;
  ~Groups() {
    std::free(rows4);
    std::free(rows10);
  }
  int count() const { return count4 + count10; }
  bool tenNode(int g) const { return g >= count4; }
  const int32_t* members(int g) const {
    return g < count4 ? rows4 + static_cast<size_t>(g) * kWpGroupRow
                      : rows10 + static_cast<size_t>(g - count4) * kWpGroupRow;
  }
  int32_t size(int g) const { return members(g)[kWpGroupCapacity]; }
};

// Everything the cards need, worked out before the first card is written.
struct Plan {
  WpAnalysisControl control{};
  int typeCode = 2;
  int solverKind = 5;
  int64_t activeNodes = 0;  // with the active mid-side nodes
  int activeTets = 0;
  int64_t nodeSlots = 0;    // node slots plus side slots
  int tetSlots = 0;
  int modelCode = 3;
  int largest = 0;          // signed
  int mean = 0;
  int linkEquations = 0;
  std::vector<char> droppedLink;
  bool midSideNodes = false;  // element order other than 1
  bool wide = false;          // element records with 10-wide labels
  bool dataFlag = false;      // residual-stress model or second-shot data
  bool perMember = false;     // one material per member
};

int typeCodeOf() {
  const int kind = wpGlobals.analysisKind;
  if (kind != 2 && kind != 5) return 2;
  const double* v = wpGlobals.initialVector;
  if (wpGlobals.initialVectorFlag != 0 &&
      std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) > 1e-8)
    return -3;
  return 3;
}

int solverKindOf(const Plan& p) {
  int kind;
  switch (wpGlobals.solverChoice) {
    case 1: kind = 2; break;
    case 2: kind = 5; break;
    case 3: kind = 0; break;
    default: kind = 5; break;
  }
  if (wpGlobals.analysisKind == 1 || wpGlobals.analysisKind == 2) {
    if (kind >= 2) wpGlobals.solverChoice = 1;
  } else {
    message(kMsgWpKindNotStatic);
    message(kMsgWpSkylineSolver);
    kind = 0;
  }
  if (kvProductFamily(kvProductIndex(nullptr, 0)) == 1 && p.activeTets > 750000 &&
      wpGlobals.elementOrder != 1)
    kind = 2;
  if ((p.nodeSlots > 10000000 && p.nodeSlots > 3 * p.activeNodes) ||
      (p.tetSlots > 3000000 && static_cast<int64_t>(p.tetSlots) > 3LL * p.activeTets))
    message(kMsgWpSparseLabels);
  if (kind == 2 && p.typeCode == 3 && p.control.controlMode > 1) kind = 5;
  return kind;
}

// A link is dropped when its node or a corner of its facing tetrahedron is missing or not
// active; the mark is the writer's own, so the labels that other lines print stay as they are.
void planLinks(const wpMesh* model, Plan& p) {
  if (!wpGlobals.inserts && !wpGlobals.secondShot) return;
  if (model->linkCount <= 0 || !model->linkNodes || !model->linkTets) return;
  p.droppedLink.assign(static_cast<size_t>(model->linkCount), 0);
  int kept = 0;
  for (int32_t i = 0; i < model->linkCount; ++i) {
    const iNodeP* n = model->linkNodes[i];
    const iTetEP* t = model->linkTets[i];
    bool drop = !isActive(n) || !t;
    for (int k = 0; k < 4 && !drop; ++k) drop = !isActive(t->corner[k]);
    p.droppedLink[i] = drop;
    if (!drop) ++kept;
  }
  p.linkEquations = 3 * kept;
}

// Side i when its mid-side node is written (a label and active), else null.
const iSideP* writtenMidSide(const wpMesh* model, int64_t i) {
  const iSideP* s = model->sideAddress[i];
  return s && s->midLabel != 0 && s->state >= WP_ACTIVE ? s : nullptr;
}

// Mid-side node label of side slot k of a tetrahedron (0 when it has none).
int32_t midLabel(const iTetEP* t, int k) {
  const iSideP* s = t->side ? t->side[k] : nullptr;
  return s ? std::abs(s->midLabel) : 0;
}

// ---- Cards -----------------------------------------------------------------------------------

void writeControlCards(WpKorbeText& out, const Plan& p, int localAxesCount,
                       int constraintSetCount, int groupCount) {
  const WpAnalysisControl& c = p.control;
  out.lit(kVersionLine);
  out.nl();
  out.lit(kWpKorbeTitle);
  out.nl();
  // Card A.
  out.i(10, p.typeCode);
  out.i(10, p.solverKind);
  out.i(10, p.activeNodes);
  out.i(10, p.activeTets);
  out.i(10, p.nodeSlots);
  out.i(10, p.tetSlots);
  out.i(10, p.modelCode);
  out.i(5, p.largest);
  out.i(5, p.mean);
  out.nl();
  // Card B.
  const int b[9] = {groupCount, constraintSetCount, localAxesCount, 1, 0, p.linkEquations, 0, 1,
                    0};
  for (int v : b) out.i(10, v);
  out.nl();
  // Card C.
  out.i(10, 2);
  out.i(10, 1);
  out.i(10, -1);
  out.e(20, 7, 1e-50);
  out.e(11, 3, 1e-6);
  out.e(11, 3, 1e-8);
  out.f(8, 4, 1.0);
  out.nl();
  // Card D.
  const int d[15] = {c.incrementCount, c.stepValue, c.iterationStrategy, c.controlMode, 0,
                     c.iterationMax, c.displacementControl[0], c.displacementControl[1], 1,
                     wpGlobals.resultOutput != 0 ? 1 : 0, 1, 1, 0, 0, c.incrementCount};
  for (int v : d) out.i(5, v);
  out.nl();
  // Card E.
  out.e(20, 8, c.tolerance);
  out.e(20, 8, c.stepSizeFactor);
  out.e(20, 8, c.loadFactorMax);
  out.nl();
  if (p.typeCode == -3) {
    for (int k = 0; k < 3; ++k) out.e(20, 8, wpGlobals.initialVector[k]);
    out.nl();
  }
  // Card F.
  out.i(5, c.eigenMode);
  out.i(5, c.shiftFlag);
  out.i(5, c.eigenCount);
  out.i(5, c.subspaceSize);
  out.i(5, 50);
  out.i(5, c.eigenSwitch);
  out.e(20, 10, c.eigenTolerance);
  out.e(20, 10, 0.0);
  out.i(5, c.eigenFlag);
  out.nl();
  // Card G.
  for (int k = 0; k < 7; ++k) out.i(5, 0);
  out.nl();
  // Card H.
  out.e(15, 7, 0.0);
  out.e(15, 7, 0.0);
  out.f(9, 4, 0.0);
  out.lit(" ");
  out.f(9, 4, 0.0);
  out.nl();
}

void writeLocalAxes(WpKorbeText& out, int count, const double* axes) {
  for (int s = 0; s < count; ++s) {
    for (int k = 0; k < 6; ++k) {
      out.blanks(6);
      out.e(14, 6, axes[6 * s + k]);
      if (k == 2 || k == 5) out.nl();
    }
  }
}

// Pieces 0 .. count-1 of text formatted by `piece(k, text)` (a pure function of k) on all
// threads and written in order by one of them. A piece is formatted into one of a ring of
// `perThread` x 2 texts per thread once the piece that had its place is written, so that the
// text in memory stays bounded and is written while it is still in cache; the texts keep their
// room, so the pieces are not made in fresh memory again and again. No thread waits for all
// the others: the writer takes the pieces in order as they are ready (formatting one itself
// while the next is not), the others take the next piece the ring has room for.
template <class Piece>
void writePipelined(WpKorbeText& out, int64_t count, int perThread, Piece piece) {
  // Piece k formatted into `room`, which keeps its capacity.
  const auto format = [&piece](int64_t k, std::string& room) {
    WpKorbeText text(nullptr);
    text.adopt(std::move(room));
    piece(k, text);
    room = text.take();
  };
  const int threads = std::max(omp_get_max_threads(), 1);
  if (threads == 1 || count <= 1) {
    std::string room;
    for (int64_t k = 0; k < count; ++k) {
      format(k, room);
      out.lit(room);
    }
    return;
  }
  const int64_t ring = std::min<int64_t>(count, 2 * static_cast<int64_t>(perThread) * threads);
  std::vector<std::string> texts(static_cast<size_t>(ring));
  const std::unique_ptr<std::atomic<int64_t>[]> ready(new std::atomic<int64_t>[static_cast<size_t>(ring)]);
  for (int64_t r = 0; r < ring; ++r) ready[static_cast<size_t>(r)].store(-1);
  std::atomic<int64_t> next{0}, written{0};
#pragma omp parallel num_threads(threads)
  {
    const bool writer = omp_get_thread_num() == 0;
    int64_t w = 0;  // the writer's next piece
    for (;;) {
      if (writer) {
        while (w < count && ready[static_cast<size_t>(w % ring)].load(std::memory_order_acquire) == w) {
          std::string& text = texts[static_cast<size_t>(w % ring)];
          out.lit(text);
          text.clear();
          written.store(++w, std::memory_order_release);
        }
        if (w == count) break;
      }
      int64_t k = next.load(std::memory_order_relaxed);
      if (k >= count) {
        if (!writer) break;
        std::this_thread::yield();
        continue;
      }
      if (k >= written.load(std::memory_order_acquire) + ring) {
        std::this_thread::yield();
        continue;
      }
      if (!next.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) continue;
      format(k, texts[static_cast<size_t>(k % ring)]);
      ready[static_cast<size_t>(k % ring)].store(k, std::memory_order_release);
    }
  }
}

// Lines 0 .. count-1 formatted by `line` (a pure function of its index) in chunks on all
// threads and written in order. `lineBytes` is the usual length of a line.
template <class Line>
void writeInChunks(WpKorbeText& out, int64_t count, size_t lineBytes, Line line) {
  constexpr int64_t kChunk = 4096;
  writePipelined(out, (count + kChunk - 1) / kChunk, 1, [&](int64_t c, WpKorbeText& part) {
    part.reserve(kChunk * lineBytes);
    WpKorbeLine fields(part);
    const int64_t end = std::min(count, (c + 1) * kChunk);
    for (int64_t i = c * kChunk; i < end; ++i) line(fields, i);
  });
}

// Lines ahead of the node lines whose records are fetched early.
constexpr int64_t kLinesAhead = 16;

void writeNodes(WpKorbeText& out, const wpMesh* model, const Plan& p,
                const WpMidSideSupports& midSides) {
  constexpr size_t kNodeLine = 10 + 3 * 20 + 3 * 5 + 1;
  // The records of the lines ahead are fetched early: in an unstructured mesh they lie
  // anywhere.
  const auto fetchNode = [](const iNodeP* n) {
    if (!n) return;
    __builtin_prefetch(&n->x);
    __builtin_prefetch(&n->constraintSet);
  };
  const int64_t nodeSlots = model->maxNodeNumber;
  writeInChunks(out, nodeSlots, kNodeLine, [&](WpKorbeLine& out, int64_t i) {
    if (i + kLinesAhead < nodeSlots) fetchNode(model->nodes[i + kLinesAhead]);
    const iNodeP* n = model->nodes[i];
    if (!n || n->state <= WP_NO_ELEMENT) return;
    out.i(10, i + 1);
    out.e(20, 11, n->x * 1000.0);
    out.e(20, 11, n->y * 1000.0);
    out.e(20, 11, n->z * 1000.0);
    out.i(5, std::abs(n->constraintSet));
    out.i(5, n->localSystem);
    out.i(5, n->sideCount);
    out.nl();
  });
  if (!p.midSideNodes) return;
  const int64_t sides = model->sideCount;
  writeInChunks(out, sides, kNodeLine, [&](WpKorbeLine& out, int64_t i) {
    if (i + kLinesAhead < sides)
      if (const iSideP* later = model->sideAddress[i + kLinesAhead]) {
        fetchNode(later->node1);
        fetchNode(later->node2);
      }
    const iSideP* s = writtenMidSide(model, i);
    if (!s) return;
    out.i(10, std::abs(s->midLabel));
    out.e(20, 11, (s->node1->x + s->node2->x) * 0.5 * 1000.0);
    out.e(20, 11, (s->node1->y + s->node2->y) * 0.5 * 1000.0);
    out.e(20, 11, (s->node1->z + s->node2->z) * 0.5 * 1000.0);
    int32_t axes = 0;
    out.i(5, midSides.set(s, &axes));
    out.i(5, axes);
    out.i(5, s->stamp);
    out.nl();
  });
}

void writeConstraintSets(WpKorbeText& out, int count, const double* sets) {
  for (int s = 0; s < count; ++s) {
    for (int k = 0; k < 6; ++k) {
      out.e(20, 10, sets[6 * s + k]);
      if (k == 2) out.nl();
    }
    out.e(20, 10, 0.0);
    out.nl();
  }
}

void writeLinks(WpKorbeText& out, const wpMesh* model, const Plan& p) {
  if (p.linkEquations <= 0) return;
  for (int32_t i = 0; i < model->linkCount; ++i) {
    if (p.droppedLink[i]) continue;
    out.i(10, model->linkNodes[i]->label);
    for (int k = 0; k < 4; ++k) out.i(10, model->linkTets[i]->corner[k]->label);
    out.nl();
  }
}

double densityOut(double density) { return density / 1e9 / 1000.0; }

// The admissibility repair of a group's orthotropic constants, member by member: it reads the
// constants of neighbours that earlier members (and groups) repaired, so it runs in order.
void repairGroup(const wpMesh* model, const Plan& p, const Groups& groups, int g,
                 int* badCount) {
  if (!p.dataFlag) return;
  const int32_t* members = groups.members(g);
  for (int32_t m = 0; m < groups.size(g); ++m)
    repair_orthotropic_constants(model->tets[members[m]], badCount, p.activeTets);
}

// A group's line, its override line and its material cards (after repairGroup).
void writeGroupHead(WpKorbeText& out, const wpMesh* model, const Plan& p, const Groups& groups,
                    int g) {
  const bool ten = groups.tenNode(g);
  const int32_t* members = groups.members(g);
  const int32_t size = groups.size(g);
  const bool coarse = wpGlobals.coarseMesh != 0;
  const bool cards21 = ten && p.dataFlag && coarse;
  const int materialModel = !p.dataFlag ? 1 : cards21 ? 11 : 10;
  const int values = !p.dataFlag ? 5 : cards21 ? 21 : 16;
  const int line[14] = {10,
                        ten ? 3 : 4,
                        p.control.nonlinearOption,
                        materialModel,
                        size,
                        p.perMember ? size : 1,
                        1,
                        1,
                        values,
                        0,
                        1,
                        1,
                        4,
                        wpGlobals.materialSource == 1 ? 2 : 0};
  for (int v : line) out.i(5, v);
  out.nl();
  out.lit(kOverrideLine);
  out.nl();

  // Materials.
  WpKorbeLine cards(out);
  const int32_t listed = p.perMember ? size : std::min(size, 1);
  for (int32_t m = 0; m < size; ++m) {
    // The members lie scattered: their records are fetched some members ahead.
    if (m + 16 < listed) __builtin_prefetch(model->tets[members[m + 16]]);
    if (m + 8 < listed) __builtin_prefetch(model->tets[members[m + 8]]->mat);
    iTetEP* t = model->tets[members[m]];
    if (cards21) {
      double d[21];
      if (t->aniso) {
        for (int k = 0; k < 21; ++k) d[k] = t->aniso[k];
      } else {
        wpGlobalStiffness(t, d);
      }
      for (int k = 0; k < 21; ++k) {
        cards.e(15, 7, d[k] / 1000000.0);
        if (k % 7 == 6) cards.nl();
      }
    } else if (p.dataFlag) {
      for (int k = 0; k < 3; ++k) cards.e(15, 7, t->mat->E[k] / 1000000.0);
      for (int k = 0; k < 3; ++k) cards.f(8, 5, t->mat->nu[k]);
      cards.e(15, 7, t->mat->G[0] / 1000000.0);
      cards.e(15, 7, t->mat->G[1] / 1000000.0);
      cards.nl();
      cards.e(15, 7, t->mat->G[2] / 1000000.0);
      cards.e(15, 7, densityOut(t->mat->density));
      for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) cards.f(10, 6, t->mat->orient[r][k]);
      cards.nl();
    } else {
      cards.e(16, 8, t->mat->E[0] / 1000000.0);
      cards.e(16, 8, t->mat->nu[0]);
      cards.e(16, 8, 0.0);
      cards.e(16, 8, 0.0);
      cards.e(16, 8, densityOut(t->mat->density));
      cards.nl();
      if (!p.perMember) break;
    }
  }

}

// The labels of the element lines per tetrahedron slot: its own, its corners' and (10-node)
// its mid-side nodes', gathered on all threads in slot order so that the lines, written in
// group order, read one record per element.
struct ElementLabels {
  int width = 5;  // labels per slot
  // Set for the slots of grouped tetrahedra only; in pages of its own (huge ones), so that the
  // threads that fill it first touch it at a fault per 2 MiB.
  WpWorkArray<int32_t> table;
  const int32_t* of(int32_t slot) const { return table.begin() + static_cast<size_t>(slot) * width; }
};

void gatherElementLabels(const wpMesh* model, const Groups& groups, ElementLabels& labels) {
  labels.width = groups.count10 > 0 ? 11 : 5;
  const int32_t tets = model->maxTetENumber;
  labels.table = WpWorkArray<int32_t>(static_cast<size_t>(std::max(tets, 1)) * labels.width);
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < tets; ++i) {
    const iTetEP* t = model->tets[i];
    // The tetrahedra that group_elements takes.
    if (!t || t->state < WP_ACTIVE || t->order <= 0) continue;
    int32_t* l = labels.table.data() + static_cast<size_t>(i) * labels.width;
    l[0] = t->tetraNumber;
    for (int k = 0; k < 4; ++k) l[1 + k] = t->corner[k]->label;
    if (labels.width == 11)
      for (int k = 0; k < 6; ++k) l[5 + k] = t->order >= 2 ? midLabel(t, k) : 0;
  }
}

// Element lines of members from .. to-1 of a group.
void writeGroupElements(WpKorbeLine& out, const ElementLabels& labels, const Plan& p,
                        const Groups& groups, int g, int32_t from, int32_t to) {
  const bool ten = groups.tenNode(g);
  const int32_t* members = groups.members(g);
  const int labelWidth = p.wide ? 10 : 5;
  for (int32_t m = from; m < to; ++m) {
    if (m + 16 < to) __builtin_prefetch(labels.of(members[m + 16]));
    const int32_t* l = labels.of(members[m]);
    const int material = p.perMember ? m + 1 : 1;
    out.i(labelWidth, l[0]);
    out.i(5, material);
    out.i(5, 0);
    out.i(5, 0);
    out.i(5, 0);
    out.i(5, material);
    for (int k = 0; k < 4; ++k) out.i(labelWidth, l[1 + k]);
    if (ten)
      for (int k = 0; k < 6; ++k) out.i(labelWidth, l[5 + k]);
    out.nl();
  }
}

// The element groups: the repairs in group order on this thread first (a repair changes only
// its own tetrahedron's values), then each group's head and pieces of its element lines.
void writeGroups(WpKorbeText& out, const wpMesh* model, const Plan& p, const Groups& groups) {
  int badCount = 0;
  for (int g = 0; g < groups.count(); ++g) repairGroup(model, p, groups, g, &badCount);
  ElementLabels labels;
  gatherElementLabels(model, groups, labels);
  constexpr int32_t kPiece = 2048;
  struct Piece {
    int group;
    int32_t from, to;  // members; the head when from is -1
  };
  std::vector<Piece> pieces;
  for (int g = 0; g < groups.count(); ++g) {
    pieces.push_back({g, -1, -1});
    for (int32_t m = 0; m < groups.size(g); m += kPiece)
      pieces.push_back({g, m, std::min(groups.size(g), m + kPiece)});
  }
  writePipelined(out, static_cast<int64_t>(pieces.size()), 2, [&](int64_t k, WpKorbeText& text) {
    const Piece& piece = pieces[static_cast<size_t>(k)];
    if (piece.from < 0) {
      writeGroupHead(text, model, p, groups, piece.group);
      return;
    }
    const int fields = groups.tenNode(piece.group) ? 11 : 5;
    text.reserve(static_cast<size_t>(piece.to - piece.from) *
                 static_cast<size_t>((p.wide ? 10 : 5) * fields + 5 * 5 + 1));
    WpKorbeLine line(text);
    writeGroupElements(line, labels, p, groups, piece.group, piece.from, piece.to);
  });
}

// A label on a line of its own, in 7 columns while it fits, else in 10 (read as I10).
template <class Out>
void labelLine(Out& out, int32_t label) {
  out.i(label > 9999999 || label < -999999 ? 10 : 7, label);
  out.nl();
}

void loadSet(WpKorbeText& out, const double* v, double scale, int32_t label) {
  out.lit("    1 \n");
  for (int k = 0; k < 3; ++k) {
    out.e(19, 10, v[k] / scale);
    out.lit(" ");
  }
  out.nl();
  labelLine(out, label);
}

// Load case: the title, then per element group its counts and its loads. The nodal loads, in
// the first group, are those of the nodes and then the penalty loads of the mid-side nodes
// held at prescribed values (their labels follow the node labels).
void write_korbe_load_cases_stress(WpKorbeText& out, const char* title,
                                          const wpMesh* model, const Groups& groups,
                                          const Plan& p, const WpMidSideSupports& midSides) {
  out.lit(title);
  out.lit("     QUA=   0   MID=  0\n");
  bool anyLoad = false;
  // Per group its load counts and its loaded members (in member order), on all threads.
  struct GroupLoads {
    int tractions[4] = {0, 0, 0, 0};
    int pressures[4] = {0, 0, 0, 0};
    int volumes = 0;
    std::vector<int32_t> loaded;
  };
  // The slots whose tetrahedra have face or volume loads at all, found in slot order, so that
  // the walks of the groups, in member order, read the records of those only.
  const int32_t slots = std::max(model->maxTetENumber, 0);
  WpWorkArray<uint8_t> withLoads(static_cast<size_t>(slots));
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < slots; ++i) {
    const iTetEP* t = model->tets[i];
    withLoads[static_cast<size_t>(i)] = t && t->faceLoads;
  }
  std::vector<GroupLoads> loads(static_cast<size_t>(groups.count()));
#pragma omp parallel for schedule(dynamic)
  for (int g = 0; g < groups.count(); ++g) {
    GroupLoads& l = loads[static_cast<size_t>(g)];
    const int32_t* members = groups.members(g);
    const int32_t size = groups.size(g);
    for (int32_t m = 0; m < size; ++m) {
      if (!withLoads[static_cast<size_t>(members[m])]) continue;
      const iTetEP* t = model->tets[members[m]];
      bool any = false;
      for (int k = 0; k < 4; ++k) {
        if (nonZero(wpFaceLoad(t, k, kWpTractionTriple))) ++l.tractions[k], any = true;
        if (nonZero(wpFaceLoad(t, k, kWpPressureTriple))) ++l.pressures[k], any = true;
      }
      if (nonZero(wpElementTraction(t))) ++l.volumes, any = true;
      if (any) l.loaded.push_back(members[m]);
    }
  }
  for (int g = 0; g < groups.count(); ++g) {
    const GroupLoads& l = loads[static_cast<size_t>(g)];
    int loadedNodes = 0, loadedMidSides = 0;
    const int32_t nodes = model->maxNodeNumber;
    const int32_t sides = p.midSideNodes ? model->sideCount : 0;
    if (g == 0) {
#pragma omp parallel for reduction(+ : loadedNodes) schedule(static, 4096)
      for (int32_t i = 0; i < nodes; ++i)
        if (isActive(model->nodes[i]) && model->nodes[i]->load) ++loadedNodes;
      if (midSides.anySets() && sides > 0) {
#pragma omp parallel for reduction(+ : loadedMidSides) schedule(static, 4096)
        for (int32_t i = 0; i < sides; ++i) {
          double f[3];
          if (const iSideP* s = writtenMidSide(model, i); s && midSides.load(s, f))
            ++loadedMidSides;
        }
      }
    }
    // Face k (0-based) of a tetrahedron, opposite its corner k + 1, is the engine's edge
    // k + 1: tractions are global edge sets, pressures (0, 0, p) local ones.
    int faceSets = 0;
    for (int k = 0; k < 4; ++k) faceSets += l.tractions[k] + l.pressures[k];
    if (loadedNodes || loadedMidSides || faceSets || l.volumes) anyLoad = true;
    out.i(p.nodeSlots > 9999999 ? 10 : 7, loadedNodes + loadedMidSides);
    const int counts[6] = {0, 0, 0, l.volumes, 0, 0};
    for (int v : counts) out.i(5, v);
    for (int v : l.tractions) out.i(5, v);
    for (int v : l.pressures) out.i(5, v);
    out.lit(" 1\n");
    out.lit("    0    0    0\n");
    if (loadedNodes)
      writeInChunks(out, nodes, 0, [model](WpKorbeLine& out, int64_t i) {
        const iNodeP* n = model->nodes[i];
        if (!isActive(n) || !n->load) return;
        for (int k = 0; k < 3; ++k) out.e(20, 11, n->load[k]);
        out.nl();
        labelLine(out, n->label);
      });
    if (loadedMidSides)
      writeInChunks(out, sides, 0, [&](WpKorbeLine& out, int64_t i) {
        const iSideP* s = writtenMidSide(model, i);
        double f[3];
        if (!s || !midSides.load(s, f)) return;
        for (double v : f) out.e(20, 11, v);
        out.nl();
        labelLine(out, std::abs(s->midLabel));
      });
    for (int32_t member : l.loaded) {
      const iTetEP* t = model->tets[member];
      const double* v = wpElementTraction(t);
      if (nonZero(v)) loadSet(out, v, 1e9, t->tetraNumber);
    }
    // The edge sets in the reader's order: tractions face by face, then pressures.
    for (int triple : {kWpTractionTriple, kWpPressureTriple})
      for (int k = 0; k < 4; ++k)
        for (int32_t member : l.loaded) {
          const iTetEP* t = model->tets[member];
          const double* v = wpFaceLoad(t, k, triple);
          if (nonZero(v)) loadSet(out, v, 1000000.0, t->tetraNumber);
        }
  }
  if (!anyLoad && wpGlobals.analysisKind != 4) failNoStrings(kMsgWpNoLoad);
}

void write_load_factors(WpKorbeText& out, const WpAnalysisControl& c) {
  if (wpGlobals.analysisKind == 2) {
    int written = 0;
    for (int k = 0; k < 100; ++k) {
      const double v = c.loadFactors[k];
      if (std::fabs(v) < 1e-20) break;
      if (k > 0 && k % 4 == 0) out.nl();
      out.lit("  ");
      out.e(18, 8, v);
      ++written;
    }
    // The last line of factors ends, and an empty line follows: the engine reads factors until
    // a zero value (or as many as it needs), so it must find the empty line, not the banner.
    if (written) out.nl();
  } else {
    out.lit("  ");
    out.e(18, 8, 1.0);
    out.nl();
  }
  out.nl();
}

void write_run_banner(WpKorbeText& out, const char* title) {
  out.lit(kRule);
  out.nl();
  out.lit(title);
  out.nl();
  out.lit("UDM Name                    : ");
  out.lit(wpGlobals.studyFile);
  out.nl();
  if (!wpGlobals.interfaceResults) {
    out.lit("Mechanical Properties from database \n");
  } else {
    out.lit("Mechanical Properties         : ");
    out.lit(wpGlobals.interfaceResultsFile);
    out.nl();
    out.lit("In-Mold Residual stress file  : ");
    out.lit(wpGlobals.interfaceResultsFile);
    out.nl();
  }
  out.nl();
  out.lit(kRule);
  out.nl();
}

}  // namespace

void set_analysis_control(WpAnalysisControl* c) {
  const WpGlobals& g = wpGlobals;
  const bool nonlinear = g.analysisKind == 2 || g.analysisKind == 5;
  *c = WpAnalysisControl{};
  c->nonlinearOption = nonlinear ? 2 : 0;
  c->controlMode = nonlinear ? g.solutionMethod : 1;
  c->incrementCount = nonlinear ? g.stepLimit : 1;
  c->stepValue = nonlinear ? -(g.printSteps < 0 ? c->incrementCount : g.printSteps) : -1;
  c->iterationStrategy = g.iterationStrategy;
  c->iterationMax = g.iterationMax;
  c->displacementControl[0] = g.displacementControl[0];
  c->displacementControl[1] = g.displacementControl[1];
  c->tolerance = g.tolerance;
  c->stepSizeFactor = g.stepSizeFactor;
  c->loadFactorMax = g.loadFactorMax;
  c->shiftFlag = 1;
  if (g.analysisKind == 3 || g.analysisKind == 4) {
    const int n = g.eigenCount;
    c->eigenCount = n;
    c->subspaceSize = n == 1 ? 2 : std::min(2 * n + 1, n + 8);
    c->eigenTolerance = g.eigenTolerance;
    c->eigenSwitch = g.eigenSwitch;
    c->eigenMode = g.analysisKind == 3 ? 2 : 3;
    c->eigenFlag = -2;
  } else {
    c->eigenMode = 0;
    c->eigenCount = 0;
    c->subspaceSize = 5;
    c->eigenTolerance = 0.001;
    c->eigenSwitch = 0;
    c->eigenFlag = 2;
  }
  const double scale = c->controlMode == 2 || c->controlMode == 3 ? 1000.0 : 1.0;
  for (int k = 0; k < 100; ++k) c->loadFactors[k] = g.LoadFactorTable[k] * scale;
}

void swap_shear_components(wpMesh* model) {
  const int32_t tets = model->maxTetENumber;
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < tets; ++i) {
    iTetEP* t = model->tets[i];
    if (t && t->ini_strnP) std::swap(t->ini_strnP[4], t->ini_strnP[5]);
  }
  // The material records on this thread: they may be made here.
  if (wpGlobals.residualStressModel)
    for (int32_t i = 0; i < tets; ++i) {
      iTetEP* t = model->tets[i];
      if (!t) continue;
      wpTetMaterial& m = wpEditMaterial(t);
      std::swap(m.G[1], m.G[2]);
    }
}

void repair_orthotropic_constants(iTetEP* tet, int* badCount, int activeCount) {
  if (!wpGlobals.residualStressModel) return;
  double c[6] = {tet->mat->E[0],  tet->mat->E[1],  tet->mat->E[2],
                 tet->mat->nu[0], tet->mat->nu[1], tet->mat->nu[2]};
  for (int failures = 0;;) {
    const double E1 = c[0], E2 = c[1], E3 = c[2], n12 = c[3], n23 = c[4], n13 = c[5];
    const double d1 = 1.0 - n23 * n23 * E3 / E2;
    const double d2 = 1.0 - n13 * n13 * E3 / E1;
    const double d3 = 1.0 - n12 * n12 * E2 / E1;
    const double dd = d1 + d2 + d3 - 2.0 - 2.0 * n12 * n23 * n13 * E3 / E1;
    if (d1 >= 0 && d2 >= 0 && d3 >= 0 && dd >= 0) break;
    if (++failures == 1) ++*badCount;
    if (wpGlobals.debug) {
      std::printf(" B iele %5d e11,e22,e33 %12.5e  %12.5e %12.5e\n", tet->tetraNumber, E1, E2,
                  E3);
      std::printf(" v12 v23 v13 %6.3f %6.3f %6.3f\n", n12, n23, n13);
      std::printf(" d1 d2 d3 dd %6.3f %6.3f %6.3f %6.3f\n", d1, d2, d3, dd);
    }
    if (failures == 1) {
      double sum[6] = {};
      int used = 0;
      for (const iTetEP* nb : tet->neighbour) {
        if (!nb || nb->state == WP_INACTIVE || nb->state == WP_NO_ELEMENT) continue;
        const wpTetMaterial& n = *nb->mat;
        const double v[6] = {n.E[0], n.E[1], n.E[2], n.nu[0], n.nu[1], n.nu[2]};
        for (int k = 0; k < 6; ++k) sum[k] += v[k];
        ++used;
      }
      if (used > 0) {
        for (int k = 0; k < 6; ++k) c[k] = sum[k] / used;
        continue;
      }
    }
    c[3] = c[4] = c[5] = 0.35;
    break;
  }
  if (*badCount > 0.005 * activeCount) {
    std::printf("  mRsTetE %5d \n", activeCount);
    std::printf(" f    %5d \n", *badCount);
    failNoStrings(kMsgWpBadOrthotropic);
  }
  // A tetrahedron takes its own copy of the constants only when they change.
  const wpTetMaterial& was = *tet->mat;
  bool changed = false;
  for (int k = 0; k < 3; ++k)
    changed = changed || std::memcmp(&was.E[k], &c[k], sizeof c[k]) != 0 ||
              std::memcmp(&was.nu[k], &c[3 + k], sizeof c[k]) != 0;
  if (!changed) return;
  wpTetMaterial& m = wpEditMaterial(tet);
  for (int k = 0; k < 3; ++k) {
    m.E[k] = c[k];
    m.nu[k] = c[3 + k];
  }
}

void write_korbe_input(wpMesh* model, int /*unused*/, int localAxesCount,
                       int constraintSetCount, int32_t* activeNodes, int32_t* neighbourCount,
                       const double* constraintSets, const double* localAxes) {
  // The colouring of the groups, which is serial, goes on beside the checks and counts below.
  WpGroupsAhead grouping(model);
  wpCheckEngineValues(model, localAxesCount, localAxes, constraintSetCount, constraintSets);

  const char* path = wpGlobals.engineInputFile;
  std::FILE* file = std::fopen(path, "w");
  if (!file) {
    const char* strings[] = {path};
    wpFail(kMsgWpEngineInputOpen, 1, strings);
  }
  gOpenFile = file;
  gOpenPath = path;

  Plan p;
  set_analysis_control(&p.control);
  // The element order is settled before anything is counted, so that the counts and the
  // records that follow agree on whether mid-side nodes are written.
  int active4 = 0, active10 = 0;
  const int32_t tetSlots = model->maxTetENumber;
#pragma omp parallel for reduction(+ : active4, active10) schedule(static, 4096)
  for (int32_t i = 0; i < tetSlots; ++i) {
    const iTetEP* t = model->tets[i];
    if (!t || t->state < WP_ACTIVE) continue;
    if (t->order == 1) ++active4;
    if (t->order >= 2) ++active10;
  }
  p.activeTets = active4 + active10;
  if (active10 == 0) wpGlobals.elementOrder = 1;
  p.midSideNodes = wpGlobals.elementOrder != 1;

  count_node_neighbours(model, &p.largest, &p.mean);
  if (wpGlobals.inserts || wpGlobals.secondShot) p.largest = -p.largest;
  int activeSides = 0;
  if (p.midSideNodes) count_active_sides(model, &activeSides);
  int64_t nodes = 0;
  const int32_t nodeSlots = model->maxNodeNumber;
#pragma omp parallel for reduction(+ : nodes) schedule(static, 4096)
  for (int32_t i = 0; i < nodeSlots; ++i)
    if (model->nodes[i] && model->nodes[i]->state > WP_NO_ELEMENT) ++nodes;
  p.activeNodes = nodes + activeSides;

  // Slots: every label written must lie within them (the engine indexes by label).
  int64_t slots = static_cast<int64_t>(model->maxNodeNumber) + model->sideCount;
  if (p.midSideNodes) {
    const int32_t sides = model->sideCount;
#pragma omp parallel for reduction(max : slots) schedule(static, 4096)
    for (int32_t i = 0; i < sides; ++i) {
      const iSideP* s = model->sideAddress[i];
      if (s && s->midLabel != 0 && s->state >= WP_ACTIVE)
        slots = std::max<int64_t>(slots, std::abs(s->midLabel));
    }
  }
  p.nodeSlots = slots;
  p.tetSlots = model->maxTetENumber;
  p.modelCode = wpGlobals.coarseMesh ? 5 : wpGlobals.elementOrder == 1 ? 3 : 4;
  p.wide = p.nodeSlots > 99999 || p.tetSlots > 99999;
  p.dataFlag = wpGlobals.residualStressModel || wpGlobals.secondShotData;
  p.perMember = p.dataFlag || wpGlobals.inserts || wpGlobals.secondShot;

  const WpMidSideSupports midSides(model, p.midSideNodes ? constraintSetCount : 0,
                                   constraintSets);

  swap_shear_components(model);
  p.typeCode = typeCodeOf();
  p.solverKind = solverKindOf(p);
  planLinks(model, p);

  Groups groups;
  grouping.take(&groups.rows4, &groups.rows10, &groups.count4, &groups.count10);
  WpKorbeText out(file);
  writeControlCards(out, p, localAxesCount, constraintSetCount + midSides.extraCount(),
                    groups.count());
  writeLocalAxes(out, localAxesCount, localAxes);
  writeNodes(out, model, p, midSides);
  writeConstraintSets(out, constraintSetCount, constraintSets);
  writeConstraintSets(out, midSides.extraCount(), midSides.extraSets());
  writeLinks(out, model, p);
  writeGroups(out, model, p, groups);
  write_korbe_load_cases_stress(out, kWpKorbeTitle, model, groups, p, midSides);
  write_load_factors(out, p.control);
  write_run_banner(out, kWpKorbeTitle);

  int err = 0;
  if (!out.flush()) err = out.error();
  if (!err && (std::fflush(file) != 0 || std::ferror(file))) err = errno ? errno : EIO;
  gOpenFile = nullptr;
  gOpenPath = nullptr;
  if (std::fclose(file) != 0 && !err) err = errno ? errno : EIO;
  if (err) {
    std::remove(path);
    const char* strings[] = {path, std::strerror(err)};
    wpFail(kMsgWpEngineInputWrite, 2, strings);
  }
  *activeNodes = static_cast<int32_t>(p.activeNodes);
  *neighbourCount = p.largest;
}
