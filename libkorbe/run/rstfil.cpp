// The restart file: packing of the control blocks, save, load and step set-up.
#include "run/rstfil.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/grpblk.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/skew.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "equations/sparsk.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

constexpr int kBlocks = 17;
constexpr int kMaxLoadCases = 10;
constexpr int kRfacWords = 1000 * kNWDBL;  // RFAC: 500 x 2 reals
constexpr int kLoadIndexWords = decltype(LodctlBlock::INDLO)::size();

// ---- the word lists of the blocks ----

// One stretch of a block: n words at p, or n spare words (p null: zeros when packed, skipped
// when unpacked).
struct Span {
  void* p;
  int n;
};

// The fields of one block in their order in the buffer.
class Fields {
 public:
  Fields& operator()(int32_t& w) { return add(&w, 1); }
  Fields& operator()(double& x) { return add(&x, kNWDBL); }
  template <int N>
  Fields& operator()(FixedText<N>& t) {
    static_assert(N % 4 == 0, "texts are packed as whole words");
    return add(t.data(), N / 4);
  }
  template <int N>
  Fields& operator()(FArray<int32_t, N>& a, int count = N) {
    return add(a.data(), checked(count, N));
  }
  template <int N>
  Fields& operator()(FArray<double, N>& a, int count = N) {
    return add(a.data(), checked(count, N) * kNWDBL);
  }
  template <int N, int L>
  Fields& operator()(FArray<FixedText<L>, N>& a, int count) {
    for (int i = 1; i <= checked(count, N); ++i) (*this)(a(i));
    return *this;
  }
  Fields& spare(int n) { return add(nullptr, n); }

  int words() const {
    int n = 0;
    for (const Span& s : spans_) n += s.n;
    return n;
  }
  // The block's words into w (words() of them), and back.
  void get(int32_t* w) const {
    for (const Span& s : spans_) {
      if (s.p)
        copyWords(w, s.p, s.n);
      else
        std::fill(w, w + s.n, 0);
      w += s.n;
    }
  }
  void set(const int32_t* w) const {
    for (const Span& s : spans_) {
      if (s.p) copyWords(s.p, w, s.n);
      w += s.n;
    }
  }

 private:
  Fields& add(void* p, int n) {
    spans_.push_back({p, n});
    return *this;
  }
  static int checked(int count, int n) {
    if (count < 0 || count > n) throw std::logic_error("restart block: count beyond its array");
    return count;
  }
  std::vector<Span> spans_;
};

// Block k (1..17) of state E; block 17 holds NLC load-case titles.
Fields blockFields(EngineState& E, int k, int NLC) {
  Fields f;
  ModsizBlock& M = E.MODSIZ;
  SolctlBlock& S = E.SOLCTL;
  MpcptrBlock& Q = E.MPCPTR;
  switch (k) {
    case 1:
      f(E.RSTCTL.IFVERS)(E.RSTCTL.NEED)(E.RSTCTL.IPOS);
      break;
    case 2:
      f(M.MODEX)(M.NRE)(M.NSN)(M.NROTN)(M.MPC)(M.SP3)(M.NEG)(M.NBS)(M.SP4)(M.NLA)(M.SP5)(M.NSF)
          (M.IDOF)(M.KEEPRS)(M.NSOLVE)(M.NAW)(M.NPFAC)(M.NNZ)(M.SP6)(M.IMPRUN)(M.NSNMAX)
          (M.NELMAX)(M.IBUCKL)(M.KMODEL)(M.IRUNTH)(M.NRTHRD);
      break;
    case 3:
      for (int w = 1; w <= PointrBlock::kWords; ++w) f(E.POINTR.at(w));
      break;
    case 4: {
      GrpctlBlock& G = E.GRPCTL;
      f(G.MODNAM)(G.ITYPE)(G.ISTYP)(G.LINK)(G.NLOPT)(G.MTMOD)(G.NELE)(G.NMPS)(G.NGPS)(G.NMP)
          (G.NGQ)(G.NNM)(G.NEX)(G.NCO)(G.NNF)(G.NDF)(G.NWG)(G.NPT)(G.NWA)(G.NWS)(G.IGRP)(G.SP1)
          (G.SP2)(G.SP3)(G.NELTOT);
      break;
    }
    case 5: {
      LodctlBlock& L = E.LODCTL;
      f(L.NLC)(L.NCLOAD)(L.NGTRAC)(L.NLTRAC)(L.NVLOAD)(L.NISTRS)(L.NISTRN)(L.NTCP)(L.INDLO, 37);
      break;
    }
    case 6: {
      IounitBlock& U = E.IOUNIT;
      // Behind the units, the solver-family code and the GPU mode as the run left them, so
      // that a restarted run solves where this one did.
      SoloptBlock& O = E.SOLOPT;
      f(U.IUKEY)(U.IUSCR)(U.IUOUT)(U.IUSUM)(U.IUINP)(U.IUKE)(U.IUKF)(U.IUEL)(U.IUPO)(U.IURS)
          (U.IULO)(U.LRSKF)(U.LRSEL)(U.LRSPO)(U.LRSLO)(U.LRSKE)(U.IUPF)(U.LINDKF)(U.LINDKE)
          (U.LINDEL)(U.LINDPO)(U.LINDLO)(U.IDBG)(O.ISOLID)(O.IGPU).spare(1);
      break;
    }
    case 7: {
      RenctlBlock& R = E.RENCTL;
      f(R.IBW1)(R.IPF1)(R.MCON)(R.NREN)(R.IBW2)(R.IPF2)(R.IDPTH)(R.MAXCON)(R.NCNODE)(R.IREDU);
      break;
    }
    case 8:
      f(M.BM)(M.STOL)(M.RSP1)(M.RSP2)(M.SP1)(M.NEQ)(M.NMAXA)(M.NBLOCK)(M.MK)(M.NWK)(M.NWM)
          (M.ISTOR)(M.NFACT)(M.NREDS)(M.KPOSD)(M.NSTPSW)(M.SP2);
      break;
    case 9: {
      EigctlBlock& V = E.EIGCTL;
      f(V.SHIFT0)(V.EPS)(V.NSEIG)(V.NROOT)(V.NC)(V.NNC)(V.NITEM)(V.IFSS)(V.IEIG)(V.NEIGSO)
          (V.INEIG);
      break;
    }
    case 10:
      f(S.DLMAX)(S.RTOL)(S.RLAST)(S.RPREV)(S.RHOMAX)(S.RSP1)(S.NSTEP)(S.NPRIN)(S.SP1)(S.LIMEQN)
          (S.NIREF)(S.ITEMAX)(S.ITOPT)(S.SP2)(S.SP3)(S.NITSUM)(S.INCIS)(S.SP4)(S.NLT)(S.LIMEQ1)
          (S.LIMEQ2)(S.KSTEP)(S.NSAVWA)(S.ITEMIN)(S.NPRV)(S.NPRA)(S.NFAC)(S.SP5)(S.SP6);
      break;
    case 11:
      f(E.TIMES);
      break;
    case 12:
      // The constraint words: the starts and counts of the constraint workspace, then the
      // equation counts.
      f(Q.ETOL)(Q.CTOL)(Q.RELAX)(Q.LMSLN)(Q.LMSLD)(Q.LMPCC)(Q.LMNTR)(Q.LMMND)(Q.LMMDF)(Q.LMCOF)
          (Q.LSMNF)(Q.LSMCF)(Q.LSMMF)(Q.LSMNP)(Q.LSMCP)(Q.LSMMP)(Q.LIRED)(Q.LISLX)(Q.LRSLV)
          (Q.LRMST)(Q.LROFF)(Q.LRPNT)(Q.LRFAC)(Q.LTSRD)(Q.LTSSL)(Q.LTSNM)(Q.LNORD)(Q.LINVO)
          (Q.LPMAP)(Q.LRWRK)(Q.LGBLK)(Q.LISMP)(Q.LSMZC)(Q.LSROW)(Q.LISSP)(Q.LSSZC)(Q.LMHTC)
          (Q.LSMZV)(Q.LSSZV)(Q.LWVMQ)(Q.LWVSQ)(Q.LWVMP)(Q.LMPEND)(Q.NSLF)(Q.NSLP)(Q.NRED)(Q.NSLV)
          (Q.MWSS)(Q.MWSM)(Q.MWSX)(Q.NSEQ)(Q.NMEQ)(Q.LSSZ)(Q.LSMZ)(Q.LSMZMX)(Q.LSSZMX)(Q.KMPSAV)
          (Q.NEQCON)(Q.NEQMPC)(Q.LMPN)(Q.LNU0)(Q.IOUTDR).spare(1);
      break;
    case 13:
      f(E.RUNDAT.RDATE)(E.RUNDAT.RTIME);
      break;
    case 14:
      f(Q.NGR)(Q.NGS)(Q.NGT)(Q.NWDBL).spare(1);
      break;
    case 15: {
      DyndatBlock& D = E.DYNDAT;
      f(D.ADAMP)(D.BDAMP)(D.DELTA)(D.ALPHA)(D.THETA)(D.C1)(D.C2)(D.C3)(D.OUTDIR)(D.RSP1)(D.RSP2)
          (D.RSP3)(D.RSP4)(D.RSP5)(D.RSP6)(D.TCUR)(D.TLAST)(D.IMASS)(D.IDAMP)(D.IDYN)(D.IMASSN)
          (D.IDAMPN)(D.IVELN)(D.IACCN);
      break;
    }
    case 16:
      f(M.LSTSTP)(M.NLTRST)(M.SP7)(M.INPDON)(M.RSTRT)(M.SP8)(M.SP9)(M.SP10)(M.SP11)(M.SP12)
          (M.SP13);
      break;
    case 17:
      f(Q.TEXT36)(Q.TITLE)(Q.LCTITL, NLC);
      break;
    default:
      break;
  }
  return f;
}

// The one-based buffer position `pos` as a pointer.
int32_t* at(int32_t* IBUF, int pos) { return IBUF + (pos - 1); }
const int32_t* at(const int32_t* IBUF, int pos) { return IBUF + (pos - 1); }

// The last word of an index of LIND words (its record length), 0 for an index never set up.
int recordLengthOf(const int32_t* INDX, int LIND) {
  return LIND >= 1 ? F1<const int32_t>(INDX, LIND)(LIND) : 0;
}

// ---- the restart unit ----

[[noreturn]] void restartFileError(const char* text) {
  const IounitBlock& U = engineState().IOUNIT;
  const int deleteRestart = 4;
  CLSFIL(U.IUOUT, U.IUINP, U.IURS, deleteRestart);
  STPRUN(text);
}

constexpr size_t kRecordBytes = kRestartRecordWords * sizeof(int32_t);

// One array of the work array kept on the restart file: n words at p.
struct Stretch {
  void* p;
  int64_t n;
};

void writeRestartRecords(int unit, const int32_t* IBUF, int nrec,
                         const std::vector<Stretch>& arrays) {
  bool ok = unitio::unitRewind(unit) == 0;
  for (int r = 1; ok && r <= nrec; ++r)
    ok = unitio::unitWriteUnf(unit, at(IBUF, (r - 1) * kRestartRecordWords + 1), kRecordBytes) == 0;
  for (size_t k = 0; ok && k < arrays.size(); ++k)
    ok = unitio::unitWriteUnf(unit, arrays[k].p,
                              static_cast<size_t>(arrays[k].n) * sizeof(int32_t)) == 0;
  ok = ok && unitio::unitFlush(unit) == 0;
  if (!ok) restartFileError("*** Error writing to restart file, ABORTING...");
}

// Reads the records the saving run wrote: the first names their number (its NEED). Returns
// the number of records read.
int readRestartRecords(int unit, int32_t* IBUF) {
  const auto record = [&](int r) {
    size_t got = 0;
    const int ios =
        unitio::unitReadUnf(unit, at(IBUF, (r - 1) * kRestartRecordWords + 1), kRecordBytes, &got);
    return ios == 0 && got == kRecordBytes;
  };
  const char* const error = "*** Error reading from restart file, ABORTING...";
  if (unitio::unitRewind(unit) != 0 || !record(1)) restartFileError(error);
  const int need = IBUF[1];
  if (need < 1 || need > kRestartBufferWords) restartFileError(error);
  const int nrec = std::min(need / kRestartRecordWords + 1, kRestartBufferWords / kRestartRecordWords);
  for (int r = 2; r <= nrec; ++r)
    if (!record(r)) restartFileError(error);
  return nrec;
}

// The arrays behind the buffer's records, each one record of exactly its length.
void readRestartArrays(int unit, const std::vector<Stretch>& arrays) {
  for (const Stretch& a : arrays) {
    const size_t bytes = static_cast<size_t>(a.n) * sizeof(int32_t);
    size_t got = 0;
    if (unitio::unitReadUnf(unit, a.p, bytes, &got) != 0 || got != bytes)
      restartFileError("*** Error reading from restart file, ABORTING...");
  }
}

// The constraint data that the solution phase works with and that no scratch file holds, in
// the slices the restored pointers give: the equation tables, the SM and SS zones with their
// end pointers and, for the sparse solvers, the structure of the condensed system (the
// skyline addresses are on ".KF7"). The zone values and the work vectors are filled again by
// every step. None for a model without constraint equations.
std::vector<Stretch> constraintArrays(int32_t* IA, const int& MAMAX) {
  const EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  if (M.MPC < 1) return {};
  const MpcptrBlock& Q = E.MPCPTR;
  const PointrBlock& P = E.POINTR;
  const MpcArrays c = mpcArrays(IA, MAMAX);
  const int64_t mpc = M.MPC, terms = 18 * mpc, nseq = Q.NSEQ;
  std::vector<Stretch> r = {{c.MSLNOD, mpc},
                            {c.MSLDOF, mpc},
                            {c.MPCCON, realWords(2 * mpc)},
                            {c.MNTERM, mpc},
                            {c.MMNOD, terms},
                            {c.MMDOF, terms},
                            {c.MCOEF, realWords(terms)},
                            {c.ISMZP, nseq},
                            {c.ISMZ, Q.LSMZ},
                            {c.ISSZP, nseq},
                            {c.ISSZ, Q.LSSZ}};
  if (M.NSOLVE >= 1) {
    const WorkArray w(IA, MAMAX);
    const int64_t rows = int64_t{Q.NMEQ} + 1;
    r.push_back({w.ints(P.LIA, rows), rows});
    r.push_back({w.ints(P.LIAC, M.NNZ), M.NNZ});
  }
  std::erase_if(r, [](const Stretch& a) { return a.n < 1; });
  return r;
}

// ---- the operations ----

void save(const int& KEEP, const int& MAMAX, double* /*A*/, int32_t* IA, int32_t* IBUF, int NREC) {
  EngineState& E = engineState();
  IounitBlock& U = E.IOUNIT;
  const PointrBlock& P = E.POINTR;
  const ModsizBlock& M = E.MODSIZ;
  LodctlBlock& L = E.LODCTL;
  const WorkArray w(IA, MAMAX);
  int32_t* INDPP = w.ints(P.LPP, U.LINDPO);
  int32_t* INDE = w.ints(P.LEB, U.LINDEL);
  int32_t* INDLO = L.INDLO.data();
  if (U.LINDLO > kLoadIndexWords) throw std::logic_error("load-file index too long");
  const bool skyline = M.NSOLVE == 0;

  // 1. The record lengths for the re-open.
  U.LRSPO = recordLengthOf(INDPP, U.LINDPO);
  U.LRSEL = recordLengthOf(INDE, U.LINDEL);
  U.LRSLO = recordLengthOf(INDLO, U.LINDLO);
  if (skyline) {
    U.LRSKE = recordLengthOf(w.ints(P.LKE, U.LINDKE), U.LINDKE);
    U.LRSKF = recordLengthOf(w.ints(P.LIN, U.LINDKF), U.LINDKF);
  }

  // 2. and 3. The blocks, and the restart file.
  E.RSTCTL.NEED = packRestartBlocks(IBUF);
  const int nrec = std::max(NREC, (E.RSTCTL.NEED - 2) / kRestartRecordWords + 1);
  writeRestartRecords(U.IURS, IBUF, nrec, constraintArrays(IA, MAMAX));

  // 4. The load factors.
  if (E.SOLCTL.NSTEP > 0) {
    const int block = L.NLC + 1;
    RANDWR(w.reals(P.LLF, kRfacWords / kNWDBL), INDLO, U.IULO, U.IUOUT, block, kRfacWords, U.LINDLO);
  }

  // 5. The scratch files and the units.
  const int option = isTrue(KEEP) ? 3 : 4;
  RANDGN(INDLO, INDLO, U.IULO, U.IUOUT, U.LINDLO, U.LINDLO, option);
  RANDGN(INDE, INDE, U.IUEL, U.IUOUT, U.LINDEL, U.LINDEL, option);
  RANDGN(INDPP, INDPP, U.IUPO, U.IUOUT, U.LINDPO, U.LINDPO, option);
  const int iout = U.IUOUT;
  CLSFIL(iout, U.IUINP, U.IURS, option);
  if (skyline) {
    int32_t* INDKF = w.ints(P.LIN, U.LINDKF);
    int32_t* INDKE = w.ints(P.LKE, U.LINDKE);
    RANDGN(INDKF, INDKF, U.IUKF, iout, U.LINDKF, U.LINDKF, option);
    RANDGN(INDKE, INDKE, U.IUKE, iout, U.LINDKE, U.LINDKE, option);
  }
}

void load(const int& MAMAX, double* /*A*/, int32_t* IA, int32_t* IBUF) {
  EngineState& E = engineState();
  IounitBlock& U = E.IOUNIT;
  ModsizBlock& M = E.MODSIZ;

  // 1. The listing, summary and restart file, by the names stored at the start of the run.
  const int one = 1;
  KFILES(U.IUOUT, U.IUINP, U.IURS, " ", " ", one, one, M.RSTRT);

  // 2. and 3.
  const int nrec = readRestartRecords(U.IURS, IBUF);
  const int next = unpackRestartBlocks(IBUF);
  if (next == 0 || next - 2 >= nrec * kRestartRecordWords)
    restartFileError("*** Error reading from restart file, ABORTING...");
  E.RSTCTL.NEED = next;
  readRestartArrays(U.IURS, constraintArrays(IA, MAMAX));

  // 4. to 8. The scratch files and the arrays on them, at the restored layout.
  const PointrBlock& P = E.POINTR;
  LodctlBlock& L = E.LODCTL;
  const WorkArray w(IA, MAMAX);
  const int iout = U.IUOUT;
  if (U.LINDLO > kLoadIndexWords) restartFileError("*** Error reading from restart file, ABORTING...");
  int32_t* INDPP = w.ints(P.LPP, U.LINDPO);
  int32_t* INDE = w.ints(P.LEB, U.LINDEL);
  int32_t* INDLO = L.INDLO.data();
  RANDIO(IA, INDPP, U.IUPO, iout, U.LRSPO, U.LINDPO);
  RANDIO(IA, INDE, U.IUEL, iout, U.LRSEL, U.LINDEL);
  RANDIO(IA, INDLO, U.IULO, iout, U.LRSLO, U.LINDLO);

  const int NSN = M.NSN, NSF = M.NSF;
  const int64_t nsnsf = int64_t{NSN} * NSF;
  const auto po7 = [&](int rec, int32_t* into, int64_t nw) {
    RANDRD(into, INDPP, U.IUPO, iout, rec, wordIndex(nw), U.LINDPO);
  };
  po7(2, w.ints(P.LNN, NSN), NSN);
  po7(5, w.ints(P.LID, nsnsf), nsnsf);
  const int lestRecord = U.LINDEL - 4;
  RANDRD(w.ints(P.LEL, M.NEG), INDE, U.IUEL, iout, lestRecord, M.NEG, U.LINDEL);

  if (M.NSOLVE == 0) {
    int32_t* INDKF = w.ints(P.LIN, U.LINDKF);
    int32_t* INDKE = w.ints(P.LKE, U.LINDKE);
    RANDIO(IA, INDKF, U.IUKF, iout, U.LRSKF, U.LINDKF);
    RANDIO(IA, INDKE, U.IUKE, iout, U.LRSKE, U.LINDKE);
    const int base = 4 * M.NBLOCK;
    RANDRD(w.ints(P.LMA, M.NMAXA), INDKF, U.IUKF, iout, base + 3, M.NMAXA, U.LINDKF);
    RANDRD(w.ints(P.LNC, M.NBLOCK), INDKF, U.IUKF, iout, base + 4, M.NBLOCK, U.LINDKF);
    RANDRD(w.ints(P.LIC, M.NBLOCK), INDKF, U.IUKF, iout, base + 5, M.NBLOCK, U.LINDKF);
  }
  if (M.NSOLVE >= 1 && M.MPC == 0 && isTrue(M.RSTRT)) {
    // No file holds the structure of the sparse solvers: a restart run builds it again from
    // the equation lists of the element groups.
    sparseRowsFromGroups(IA, w.ints(P.LEL, M.NEG), INDE, iout, U.IUEL, U.LINDEL,
                         w.ints(P.LIA, int64_t{M.NEQ} + 1), w.ints(P.LIAC, std::max(M.NAW, 0)));
  }
  // The solver-family code is chosen by the control input, which a restart run does not read.
  SoloptBlock& O = E.SOLOPT;
  if (M.NSOLVE == 5 && O.ISOLID == 0 && isTrue(M.RSTRT)) O.ISOLID = O.IGPU >= 1 ? 44 : 33;

  const int NLC = L.NLC, NEQ = M.NEQ;
  const auto lo7 = [&](int rec, int start, int64_t nreals) {
    RANDRD(w.reals(start, nreals), INDLO, U.IULO, iout, rec, wordIndex(realWords(nreals)),
           U.LINDLO);
  };
  if (E.SOLCTL.NSTEP != 0) {
    if (NLC > 0) lo7(1, P.LLV, NEQ);
    lo7(NLC + 1, P.LLF, kRfacWords / kNWDBL);
    lo7(NLC + 2, P.LDP, NEQ);
    if (E.DYNDAT.IDYN > 0 && NLC > 0 && (NLC == 1 || E.SOLCTL.INCIS == 1))
      lo7(3 * NLC + 2, P.LTC, 2 * int64_t{L.NTCP});
  }

  if (M.NLA > 0) {
    po7(3, w.ints(P.LDS, NSN), NSN);
    const int64_t n = 9 * int64_t{M.NLA};
    RANDRD(w.reals(P.LDC, n), INDPP, U.IUPO, iout, 7, wordIndex(realWords(n)), U.LINDPO);
  }
  if (M.NBS > 0) {
    po7(4, w.ints(P.LST, NSN), NSN);
    const int64_t n = int64_t{NSF} * M.NBS;
    RANDRD(w.reals(P.LSP, n), INDPP, U.IUPO, iout, 8, wordIndex(realWords(n)), U.LINDPO);
  }
}

// The nodal values of step K in record `rec` of ".PO7" (read into `buffer`, NSF per node), in
// global axes, scattered to the equations of ID into `to` (NEQ reals, cleared first).
void scatterNodal(const WorkArray& w, int rec, int buffer, int to) {
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  const int NSN = M.NSN, NSF = M.NSF;
  const int64_t nsnsf = int64_t{NSN} * NSF;
  int32_t* INDPP = w.ints(P.LPP, U.LINDPO);
  double* values_ = w.reals(buffer, nsnsf);
  RANDRD(values_, INDPP, U.IUPO, U.IUOUT, rec, wordIndex(realWords(nsnsf)), U.LINDPO);
  ZEROD(w.reals(to, M.NEQ), M.NEQ);
  F2<const double> values(values_, NSF, NSN);
  F1<double> target(w.reals(to, M.NEQ), M.NEQ);
  F2<const int32_t> ID(w.ints(P.LID, nsnsf), NSF, NSN);
  const int32_t* IDSET = M.NLA > 0 ? w.ints(P.LDS, NSN) : nullptr;
  const double* DIRCOS = M.NLA > 0 ? w.reals(P.LDC, 9 * int64_t{M.NLA}) : nullptr;
  const int rotated = std::min(NSF, 6);
  for (int i = 1; i <= NSN; ++i) {
    // The node's values; those of a node with local axes turned into global axes (six at
    // most: translations and rotations; a seventh, warping value is not turned).
    std::array<double, 7> v{};
    for (int j = 1; j <= std::min(NSF, 7); ++j) v[static_cast<size_t>(j - 1)] = values(j, i);
    if (M.NLA > 0) {
      std::array<double, 6> t{};
      std::copy_n(v.begin(), rotated, t.begin());
      const int none = 0, node = i, mode = -3;
      SKWTRN(w.ints(P.LID, nsnsf), IDSET, DIRCOS, nullptr, nullptr, t.data(), nullptr, nullptr,
             NSN, M.NLA, NSF, M.IDOF.data(), node, none, none, none, none, none, none, none, mode);
      std::copy_n(t.begin(), rotated, v.begin());
    }
    for (int j = 1; j <= NSF; ++j) {
      const int e = std::abs(ID(j, i));
      const int pos = j <= 7 ? M.IDOF(j) : 0;
      if (e > 0 && e <= M.NEQ && pos >= 1 && pos <= std::min(NSF, 7))
        target(e) = v[static_cast<size_t>(pos - 1)];
    }
  }
}

void stepSetup(const int& MAMAX, int32_t* IA) {
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const SolctlBlock& S = E.SOLCTL;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  const WorkArray w(IA, MAMAX);
  int K = S.KSTEP;

  // 1. From the start: only the working arrays of a restart run with steps.
  const bool fromStart = K == 0;
  if (fromStart) {
    if (!isTrue(M.RSTRT) || S.NSTEP == 0) return;
    K = 1;
  }

  // 2. to 4. The state of step K.
  if (!fromStart) {
    scatterNodal(w, 6 * K + 5, P.LDI, P.LDT);
    if (E.DYNDAT.IDYN > 1) {
      scatterNodal(w, 6 * K + 6, P.LRE, P.LVL);
      scatterNodal(w, 6 * K + 7, P.LRE, P.LAC);
    }
    if (S.NLT >= 2) {
      const int64_t n = 3 * int64_t{M.NROTN};
      RANDRD(w.reals(P.LRO, n), w.ints(P.LPP, U.LINDPO), U.IUPO, U.IUOUT, 6 * K + 9,
             wordIndex(realWords(n)), U.LINDPO);
    }
  }

  // 5. The working arrays of the step in the element-group blocks.
  const int32_t* LEST = w.ints(P.LEL, M.NEG);
  const int64_t mamax = MAMAX;
  for (int g = 1; g <= M.NEG; ++g) {
    readGroupBlock(g, LEST, IA, mamax);
    const GrpctlBlock& G = E.GRPCTL;
    const bool ownState = G.MTMOD == 3 || G.MTMOD == 4 || G.MTMOD > 6;
    if (!ownState) continue;
    int record = 0;
    LOCIDX(K, M.NEG, g, S.NPRIN, record);
    const int64_t n = int64_t{G.NELE} * G.NWA;
    RANDRD(w.reals(P.LWA, n), w.ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, record,
           wordIndex(realWords(n)), U.LINDEL);
    writeGroupBlock(g, LEST, IA, mamax);
  }
}

}  // namespace

int restartNeed(int NLC) {
  return 54 * kNWDBL + 20 * NLC + 419;
}

int packRestartBlocks(int32_t* IBUF) {
  EngineState& E = engineState();
  const int NLC = E.LODCTL.NLC;
  std::array<int32_t, kRestartBufferWords> block{};
  int pos = 1;
  for (int k = 1; k <= kBlocks; ++k) {
    const Fields f = blockFields(E, k, NLC);
    const int n = f.words();
    if (pos - 1 + n > kRestartBufferWords) throw std::logic_error("restart buffer overflow");
    f.get(block.data());
    int next = 0;
    ICOPYA(block.data(), at(IBUF, pos), n, pos, next);
    // The positions of this save, kept for the next one (block 1 carries those of the last).
    E.RSTCTL.IPOS(k) = pos;
    pos = next;
  }
  E.RSTCTL.IPOS(kBlocks + 1) = pos;
  return pos;
}

int unpackRestartBlocks(const int32_t* IBUF) {
  EngineState& E = engineState();
  // The load-case count (the first word of block 5) sizes block 17.
  int pos = 1;
  for (int k = 1; k < 5; ++k) pos = (pos + blockFields(E, k, 0).words()) | 1;  // as ICOPYA
  const int NLC = *at(IBUF, pos);
  if (NLC < 0 || NLC > kMaxLoadCases) return 0;

  const int32_t rstrt = E.MODSIZ.RSTRT;
  std::array<int32_t, kRestartBufferWords> block{};
  pos = 1;
  for (int k = 1; k <= kBlocks; ++k) {
    const Fields f = blockFields(E, k, NLC);
    const int n = f.words();
    int next = 0;
    ICOPYA(at(IBUF, pos), block.data(), n, pos, next);
    f.set(block.data());
    E.RSTCTL.IPOS(k) = pos;
    pos = next;
  }
  E.RSTCTL.IPOS(kBlocks + 1) = pos;
  E.MODSIZ.RSTRT = rstrt;
  return pos;
}

void RSTFIL(const int& IOPT, const int& KEEP, const int& MAMAX, double* A, int32_t* IA) {
  EngineState& E = engineState();
  std::array<int32_t, kRestartBufferWords> IBUF{};
  int NREC = 0;
  if (IOPT >= 1) {
    const int NEED = restartNeed(E.LODCTL.NLC);
    E.RSTCTL.NEED = NEED;
    if (NEED > kRestartBufferWords) STPRUN("*** Not enough space in IBUF array, ABORTING...");
    NREC = NEED / kRestartRecordWords + 1;
  }
  switch (IOPT) {
    case 1:
      load(MAMAX, A, IA, IBUF.data());
      break;
    case 2:
      save(KEEP, MAMAX, A, IA, IBUF.data(), NREC);
      break;
    case 3:
      stepSetup(MAMAX, IA);
      break;
    default:
      break;
  }
}
