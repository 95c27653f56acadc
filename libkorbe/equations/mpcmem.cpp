// The constraint workspace: seven phases of its layout in the work array.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "shell/msgvw.h"

namespace {

// Lays the tables of the constraint equations out in one work array by storing a start word for
// each in the engine's shared blocks. MPCMEM runs one phase per call; a phase walks a 64-bit
// position forward over its tables and ends the run if that position passes LIMIT. Later phases
// read the starts, counts and widths held in those blocks and overlay space that earlier ones no
// longer need, so the phases depend on ascending order. Once phase 7 has packed the surviving
// tables, mpcArrays turns the start words into typed pointers.
constexpr int kMsgWorkspace = 201430;
// Master terms per equation.
constexpr int64_t kTerms = 18;

// Callers go on without testing a result, so STPRUN must not return.
[[noreturn]] void overflow() {
  int none = 0;
  MSGPUT(kMsgWorkspace, 1, none, " ", 0, nullptr);
  STPRUN("STOP");
}

// Stores `start` in the start word w and returns the start after n words.
int64_t put(int32_t& w, int64_t start, int64_t n) {
  // Only the stored word is clamped. The returned position comes from the unclamped start, so
  // check still sees the real end of an oversized layout.
  w = clampWord(start);
  return nextStart(start, n);
}

// The end of a phase within A (an end equal to LIMIT fits).
void check(int64_t end, int64_t limit) {
  if (end > limit) overflow();
}

// A zone's capacity: a quarter of the words left behind its start (single precision).
int32_t zoneCapacity(int64_t limit, int64_t start) {
  // With a limit of 1000000 and a start of 200000, the rest is 800000 and the capacity 200000
  // words. A start at or past the limit gives 0.
  const float rest = static_cast<float>(limit - start);
  return rest > 0.0f ? static_cast<int32_t>(0.25f * rest) : 0;
}

class Layout {
 public:
  Layout(int32_t* A, int limit)
      : E(engineState()), Q(E.MPCPTR), P(E.POINTR), M(E.MODSIZ), a(A, limit), limit(limit) {}

  // Starts at P.LCH, which phase 2 overwrites, so a repeat after phase 2 would begin at another
  // place.
  void phase1() {
    const int64_t mpc = M.MPC, nsn = M.NSN;
    // The division truncates: 20 equations give 3 records for KMODEL up to 2, and 6 above it.
    const int64_t nrec = M.KMODEL <= 2 ? mpc / 6 : mpc / 3;
    int64_t s = P.LCH;
    s = put(Q.LMSLN, s, mpc);
    s = put(Q.LMSLD, s, mpc);
    s = put(Q.LMPCC, s, realWords(2 * mpc));
    s = put(Q.LMNTR, s, mpc);
    s = put(Q.LMMND, s, kTerms * mpc);
    s = put(Q.LMMDF, s, kTerms * mpc);
    s = put(Q.LMCOF, s, realWords(kTerms * mpc));
    s = put(Q.LSMNF, s, mpc);
    s = put(Q.LSMCF, s, mpc);
    s = put(Q.LSMMF, s, kTerms * mpc);
    s = put(Q.LSMNP, s, mpc);
    s = put(Q.LSMCP, s, mpc);
    s = put(Q.LSMMP, s, kTerms * mpc);
    s = put(Q.LIRED, s, nsn);
    s = put(Q.LISLX, s, nsn);
    // The node-number map; the records behind it are released with it by phase 2.
    Q.LMPEND = clampWord(s);
    s = put(P.LINV, s, M.NSNMAX);
    s = put(Q.LRSLV, s, nrec);
    s = put(Q.LRMST, s, (M.KMODEL <= 2 ? 3 : 4) * nrec);
    if (M.KMODEL <= 2) {
      s = put(Q.LROFF, s, realWords(nrec));
      s = put(Q.LRPNT, s, realWords(3 * nrec));
      s = put(Q.LRFAC, s, realWords(nrec));
    } else {
      // No words are reserved here; the three starts share the next free position.
      Q.LROFF = Q.LRPNT = Q.LRFAC = clampWord(s);
    }
    check(s, limit);
  }

  // NRED and NSLV must be set by now, since they size the tables that overwrite the end of phase
  // 1's layout.
  void phase2() {
    const int64_t nconkb = E.RENCTL.MAXCON, nred = Q.NRED, nslv = Q.NSLV;
    int64_t s = Q.LMPEND;
    s = put(P.LCH, s, nred * nconkb);
    s = put(Q.LTSRD, s, nslv * nconkb);
    s = put(Q.LTSSL, s, nslv * nconkb);
    s = put(Q.LTSNM, s, nslv * nconkb);
    s = put(P.LINV, s, M.NSNMAX);
    Q.LMPEND = clampWord(s);
    // The element groups are laid out behind the workspace.
    Q.LNU0 = Q.LMPEND;
    check(s, limit);
  }

  void phase3() {
    const int64_t nred = Q.NRED, nslv = Q.NSLV;
    // A negative width counts as 0, which leaves an empty table.
    const int64_t nsrt = nslv * std::max(Q.MWSM, 0), nsst = nslv * std::max(Q.MWSS, 0);
    // The slave tables keep their first NSLV x width words; they move down behind the node
    // table (through copies, so that neither move can overwrite the other's source).
    const std::vector<int32_t> srt(a.ints(Q.LTSRD, nsrt), a.ints(Q.LTSRD, nsrt) + nsrt);
    const std::vector<int32_t> sst(a.ints(Q.LTSSL, nsst), a.ints(Q.LTSSL, nsst) + nsst);
    int64_t s = nextStart(P.LCH, nred * std::max(E.RENCTL.MCON, 0));
    // The new end is tested before the copies, because they write into A at the new positions.
    check(nextStart(nextStart(s, nsrt), nsst), limit);
    copyWords(a.ints(s, nsrt), srt.data(), nsrt);
    s = put(Q.LTSRD, s, nsrt);
    copyWords(a.ints(s, nsst), sst.data(), nsst);
    s = put(Q.LTSSL, s, nsst);
    Q.LTSNM = 1;
    s = put(Q.LNORD, s, nred);
    P.LADJ1 = clampWord(s);
    s = put(Q.LINVO, s, nred);
    s = put(Q.LPMAP, s, nred);
    P.LADJ2 = clampWord(s);
    // The end is recorded before LRWRK, so phase 4 reuses those 7 x NRED words.
    Q.LMPEND = clampWord(s);
    s = put(Q.LRWRK, s, 7 * nred);
    check(s, limit);
    P.MAM = clampWord(s);
  }

  void phase4() {
    int64_t s = put(Q.LISMP, Q.LMPEND, Q.NSEQ);
    Q.LSMZC = clampWord(s);
    Q.LSMZMX = zoneCapacity(limit, s);
    s = nextStart(s, Q.LSMZMX);
    s = put(Q.LSROW, s, std::max(Q.MWSM, 0));
    Q.LMPEND = clampWord(s);
    check(s, limit);
  }

  void phase5() {
    // Starts behind the LSMZ words really used, not behind the capacity LSMZMX, so the unused part
    // of the zone and LSROW are overlaid. LSMZ must be final before this call.
    int64_t s = put(Q.LISSP, nextStart(Q.LSMZC, Q.LSMZ), Q.NSEQ);
    Q.LSSZC = clampWord(s);
    Q.LSSZMX = zoneCapacity(limit, s);
    s = nextStart(s, Q.LSSZMX);
    Q.LMPEND = clampWord(s);
    check(s, limit);
  }

  void phase6() {
    const int64_t nmeq = Q.NMEQ;
    int64_t s = nextStart(Q.LSSZC, Q.LSSZ);
    if (M.NSOLVE <= 0) {
      s = put(P.LMA, s, nmeq + 1);
      s = put(Q.LMHTC, s, nmeq);
      P.LAA = P.LIA = P.LIAC = 1;
      M.NAW = 1;
    } else {
      s = put(P.LIA, s, nmeq + 1);
      P.LIAC = clampWord(s);
      const float rest = static_cast<float>(limit - s);
      // NAW is the capacity left for LIAC: 100000 remaining words give 99000. Phase 7 keeps only
      // NNZ of them.
      const int32_t naw = rest > 0.0f ? static_cast<int32_t>(0.99f * rest) : 0;
      M.NAW = naw;
      s = nextStart(s, naw);
    }
    Q.LMPEND = clampWord(s);
    check(s, limit);
  }

  void phase7() {
    const int64_t nmeq = Q.NMEQ, nseq = Q.NSEQ, mpc = M.MPC;
    const bool skyline = M.NSOLVE <= 0;
    // The zones and the storage structure move down to where SMN started.
    const int64_t from = Q.LISMP;
    // The old end is read before any start word changes. With NSOLVE at 0 or below it is the start
    // of LMHTC, whose table is not kept.
    const int64_t last = skyline ? int64_t{Q.LMHTC} : nextStart(P.LIAC, M.NNZ);
    const int64_t n = std::min<int64_t>(last, limit) - from + 1;
    const int64_t to = Q.LSMNF;
    // One move is enough because phases 4 to 6 left these tables back to back; the puts below must
    // repeat the same order and lengths to match the moved words.
    copyWords(a.ints(to, n), a.ints(from, n), n);

    int64_t s = put(Q.LISMP, to, nseq);
    s = put(Q.LSMZC, s, Q.LSMZ);
    s = put(Q.LISSP, s, nseq);
    s = put(Q.LSSZC, s, Q.LSSZ);
    if (skyline) {
      s = put(P.LMA, s, nmeq + 1);
      Q.LMHTC = 1;
    } else {
      s = put(P.LIA, s, nmeq + 1);
      s = put(P.LIAC, s, M.NNZ);
      P.LAA = clampWord(s);
    }
    // Values of the zones; a large solid model keeps them outside A.
    if (M.KMODEL < 4) {
      s = put(Q.LSMZV, s, realWords(Q.LSMZ));
      s = put(Q.LSSZV, s, realWords(Q.LSSZ));
    } else {
      // The value zones take no words here, and mpcArrays returns null for both under the same
      // KMODEL test.
      Q.LSMZV = Q.LSSZV = clampWord(s);
    }
    s = put(Q.LWVMQ, s, realWords(nmeq));
    s = put(Q.LWVSQ, s, realWords(nseq));
    s = put(Q.LWVMP, s, realWords(mpc));
    Q.LMPEND = clampWord(s);
    check(s, limit);
    P.MAM = Q.LMPEND;
  }

 private:
  // E must stay declared before the references bound to its blocks, as members are initialised in
  // declaration order.
  EngineState& E;
  MpcptrBlock& Q;
  PointrBlock& P;
  ModsizBlock& M;
  WorkArray a;
  int64_t limit;
};

}  // namespace

void MPCMEM(const int& KODE, const int& LIMIT, int32_t* A) {
  // Codes outside 1 to 11 run phase 1, so 0 and 12 both restart the layout. Codes 8 to 10 do
  // nothing, and 11 reports the overflow directly.
  const int kode = KODE >= 1 && KODE <= 11 ? KODE : 1;
  if (kode >= 8 && kode <= 10) return;
  if (kode == 11) overflow();
  Layout l(A, LIMIT);
  switch (kode) {
    case 1: l.phase1(); break;
    case 2: l.phase2(); break;
    case 3: l.phase3(); break;
    case 4: l.phase4(); break;
    case 5: l.phase5(); break;
    case 6: l.phase6(); break;
    default: l.phase7(); break;
  }
}

// Valid only after phase 7, which sets the last of these starts. The pointers are computed from
// the current start words, so they must be fetched again if a phase moves the tables.
MpcArrays mpcArrays(int32_t* A, int64_t MAMAX) {
  const EngineState& E = engineState();
  const MpcptrBlock& Q = E.MPCPTR;
  const int64_t mpc = E.MODSIZ.MPC, nmeq = Q.NMEQ, nseq = Q.NSEQ;
  const WorkArray a(A, MAMAX);
  MpcArrays r{};
  r.MSLNOD = a.ints(Q.LMSLN, mpc);
  r.MSLDOF = a.ints(Q.LMSLD, mpc);
  r.MPCCON = a.reals(Q.LMPCC, 2 * mpc);
  r.MNTERM = a.ints(Q.LMNTR, mpc);
  r.MMNOD = a.ints(Q.LMMND, kTerms * mpc);
  r.MMDOF = a.ints(Q.LMMDF, kTerms * mpc);
  r.MCOEF = a.reals(Q.LMCOF, kTerms * mpc);
  r.ISMZP = a.ints(Q.LISMP, nseq);
  r.ISMZ = a.ints(Q.LSMZC, Q.LSMZ);
  r.ISSZP = a.ints(Q.LISSP, nseq);
  r.ISSZ = a.ints(Q.LSSZC, Q.LSSZ);
  const bool inA = E.MODSIZ.KMODEL < 4;
  r.SMZ = inA ? a.reals(Q.LSMZV, Q.LSMZ) : nullptr;
  r.SSZ = inA ? a.reals(Q.LSSZV, Q.LSSZ) : nullptr;
  r.WMEQ = a.reals(Q.LWVMQ, nmeq);
  r.WSEQ = a.reals(Q.LWVSQ, nseq);
  r.WMPC = a.reals(Q.LWVMP, mpc);
  return r;
}
