// The element loop of one group and pass, the element-routine dispatch and the loop's rules.
#include "solution/elloop.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "control/errmsg.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "elements/elcontext.h"
#include "elements/frame.h"
#include "elements/plane2d.h"
#include "elements/plate.h"
#include "elements/shell1.h"
#include "elements/shell3.h"
#include "elements/shell4.h"
#include "elements/solid3d.h"
#include "elements/truss.h"
#include "equations/sparsk.h"
#include "solution/gather.h"
#include "control/grpblk.h"
#include "solution/skyasm.h"
#include "unitio/fview.h"

int linearStiffnessOnly(int NLOPT, int KPASS, int KINIT, int IDYN) {
  if (NLOPT + KPASS != 1) return 0;
  const bool linear = KINIT < 0 || (KINIT == 0 && IDYN <= 0) || (KINIT >= 1 && NLOPT != 0);
  return linear ? 1 : 0;
}

int gaussPointCount(int KSHAPE, int NGR, int NGS, int NGT, int NPT) {
  const int n = std::min({NGR, NGS, 4});
  switch (KSHAPE) {
    case 2: return NGR * NGS;
    case 3: return 4;
    case 4: {
      const int m = std::min({NGT, 4, NGS, NGR});
      return (m * (m - 1) + 1) * NGT;
    }
    case 5: return NGR * NGS * NGT;
    case 6: return NPT;
    default: return n * (n - 1) + 1;
  }
}

bool listsGaussPoints(int KPASS, int MODEX, int IDYN, int NSTEP, int KSTEP, int KFIRST,
                      int NPRIN, int KMODEL, int KINIT) {
  if (KPASS == 3) return true;
  if (MODEX == 2 && (IDYN == 0 || (IDYN == 1 && NSTEP >= 2))) return false;
  if (KPASS != 1 || KSTEP == KFIRST || NPRIN == 0) return false;
  if ((KSTEP - 2) % std::abs(NPRIN) != 0) return false;
  return !(KMODEL >= 3 && KINIT >= 1);
}

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Module names by group type, for messages.
const char* typeName(int ITYPE) {
  static const char* const kNames[] = {"PLANE TRUSS",    "SPACE TRUSS",         "GRID",
                                       "PLANE FRAME",    "SPACE FRAME",         "PLANE MEMBRANE",
                                       "PLATE BENDING",  "MEMBRANE-PLATE",      "DOUBLY CURVED SHELL",
                                       "CURVED 3-D SOLID"};
  return ITYPE >= 1 && ITYPE <= 10 ? kNames[ITYPE - 1] : "PLANE TRUSS";
}

// Group types without an element routine: their elements contribute zeros.
bool contributesZeros(int ITYPE) { return ITYPE == 3 || ITYPE == 4 || ITYPE == 7; }

// Group types whose element routine this engine has: the trusses, the space frame, the 2-D
// solid, the membrane plate, the curved shell, the 3-D solid, and the bar that serves type 1
// and every code outside 1 to 10.
bool routineBuilt(int ITYPE) {
  return ITYPE == 1 || ITYPE == 2 || ITYPE == 5 || ITYPE == 6 || ITYPE == 8 || ITYPE == 9 ||
         ITYPE == 10 || ITYPE < 1 || ITYPE > 10;
}
}  // namespace

void SOLNUL() {}

void ELDISP(ElementContext& E) {
  switch (E.ITYPE) {
    case 2:
      ELTRUS(E);
      return;
    case 5:
      ELFRAM(E);
      return;
    case 6:
      ELPLAN(E);
      return;
    case 8:
      ELMPLT(E);
      return;
    case 9:
      if (E.ISTYP == 3) {
        ELSHL3(E);
      } else if (E.ISTYP == 4) {
        ELSHL4(E);
      } else if (E.ISTYP == 5 || E.ISTYP == 6) {
        ELSHL5(E);
      } else {
        ELSHL1(E);
      }
      return;
    case 10:
      ELSOLD(E);
      return;
    default:
      if (routineBuilt(E.ITYPE)) ELBAR(E);
      return;
  }
}

namespace {

// What the loop needs of the group, fixed for the whole pass.
struct Group {
  int ITYPE, ISTYP, LINK, NLOPT, MTMOD, NELE, NMPS, NGPS, NMP, NGQ, NNM, NEX, NCO, NNF, NDF,
      NWG, NPT, NWA, NWS;
  int NOMAT1, NOMAT3, KPASS, KSTEP, NITE, KFIRST, IDYN, NSTEP;
  int KLIN;
  bool KMATS;
  int count0;
};

// The arrays of one thread.
struct ThreadWork {
  std::vector<double> S, SAVE, COORD, EDIS, EDISI, EDINC, ELOD, ELODI;
  ElementContext E;
  double telem = 0.0, tasm = 0.0, tregion = 0.0;
  char written = 0;  // the written mark when matrices are not kept for the file
};

void prepare(ThreadWork& T, const ElementLoopArgs& L, const Group& g) {
  const size_t nd = static_cast<size_t>(std::max(g.NDF, 1));
  const size_t ns = std::max({static_cast<size_t>(std::max(g.NWS, 0)), nd * (nd + 1) / 2, nd + 1}) + 1;
  T.S.assign(ns, 0.0);
  if (L.KDIFF == 3) T.SAVE.assign(ns, 0.0);
  T.COORD.assign(3 * static_cast<size_t>(std::max(g.NNM, 1)), 0.0);
  for (auto* v : {&T.EDIS, &T.EDISI, &T.EDINC, &T.ELOD, &T.ELODI}) v->assign(nd, 0.0);
  ElementContext& E = T.E;
  E = ElementContext{};
  E.S = T.S.data();
  E.COORD = T.COORD.data();
  E.EDIS = T.EDIS.data();
  E.EDINC = T.EDINC.data();
  E.ELOD = T.ELOD.data();
  E.ELODI = T.ELODI.data();
  E.ITYPE = g.ITYPE;
  E.ISTYP = g.ISTYP;
  E.LINK = g.LINK;
  E.NLOPT = g.NLOPT;
  E.MTMOD = g.MTMOD;
  E.NMP = g.NMP;
  E.NGQ = g.NGQ;
  E.NEX = g.NEX;
  E.NCO = g.NCO;
  E.NNF = g.NNF;
  E.NWG = g.NWG;
  E.NWA = g.NWA;
  E.NWS = g.NWS;
  E.NGR = L.NGR;
  E.NGS = L.NGS;
  E.NGT = L.NGT;
  E.IGRP = L.IGRP;
  E.NOMAT1 = g.NOMAT1;
  E.NOMAT3 = g.NOMAT3;
  E.KPASS = g.KPASS;
  E.NITE = g.NITE;
  E.KLIN = g.KLIN;
  E.MODEX = L.MODEX;
  E.IMASS = L.IMASS;
  E.INCIS = L.INCIS;
  E.ITOPT = L.ITOPT;
  E.NLC = L.NLC;
  E.LEVOUT = L.LEVOUT;
  E.FACEPS = L.FACEPS;
}

bool active(const F2<const int>& INFEL, int iel, int KSTEP) {
  return INFEL(iel, 4) <= KSTEP && KSTEP < INFEL(iel, 5);
}

// The element steps of element IEL. KESLOT receives the matrix when it goes to the
// element-matrix file (WRITTEN then set).
void elementSteps(const ElementLoopArgs& L, const Group& g, ThreadWork& T, int IEL,
                  double* KESLOT, char& WRITTEN) {
  F2<const int> INFEL(L.INFEL, g.NELE, 10);
  F2<const int> LM(L.LM, g.NDF, g.NELE);
  ElementContext& E = T.E;
  double* S = T.S.data();
  double* ELOD = T.ELOD.data();
  double* ELODI = T.ELODI.data();
  ZEROD(S, g.NWS);
  ZEROD(ELOD, g.NDF);
  const int NNOD = INFEL(IEL, 8), KSHAPE = INFEL(IEL, 9);
  const int NDOFE = NNOD * g.NNF;
  ZEROD(ELODI, g.NDF);
  WRITTEN = 0;
  if (!active(INFEL, IEL, g.KSTEP)) return;
  const int* lm = &LM(1, IEL);
  int nomat1 = g.NOMAT1;

  if (g.ISTYP != -1) {
    const Clock::time_point t0 = Clock::now();
    E.IEL = IEL;
    E.IELEXT = INFEL(IEL, 1);
    E.NNOD = NNOD;
    E.NDOFE = NDOFE;
    E.KSHAPE = KSHAPE;
    // The 3-D solids of subtype 1 and above and the layered triangles (their groups hold three
    // point records) take the group's count.
    const bool groupCount =
        (g.ITYPE == 10 && g.ISTYP >= 1) || (g.ITYPE == 9 && g.ISTYP >= 4 && g.ISTYP <= 6);
    E.NPT = groupCount ? g.NPT : gaussPointCount(KSHAPE, L.NGR, L.NGS, L.NGT, g.NPT);
    E.PROPM = L.PROPM + static_cast<int64_t>(INFEL(IEL, 2) - 1) * g.NMP;
    E.PROPG = L.PROPG + static_cast<int64_t>(INFEL(IEL, 3) - 1) * g.NGQ;
    E.NODEX = L.NODEX + static_cast<int64_t>(IEL - 1) * g.NEX;
    E.WA = L.WA + static_cast<int64_t>(IEL - 1) * g.NWA;
    E.ISTYP = g.ISTYP;
    E.KSUB = 0;
    E.NOMAT1 = g.NOMAT1;
    E.FACPRV = L.FACPRV;
    E.FACCUR = L.FACCUR;
    const double* xyz = L.XYZ + static_cast<int64_t>(IEL - 1) * 3 * g.NNM;
    auto gather = [&](int KSUB) {
      ELVGAT(L.ID, L.IDSET, L.DIRCOS, xyz, lm, T.COORD.data(), T.EDIS.data(), T.EDISI.data(),
             T.EDINC.data(), L.DISLI, L.DISPI, L.DISP, L.REXT, L.MODEX, L.NSN, L.NLA, L.NSF,
             L.IDOF, g.LINK, g.NLOPT, L.NEQ, L.NEQS, g.NNM, g.NNF, g.NDF, NNOD, L.KINIT,
             g.KPASS, g.IDYN, KSUB, INFEL(IEL, 7), L.EQN);
    };
    if (L.KDIFF == 3) {
      // Reference state first, with the factors of the step's start.
      E.KSUB = 1;
      E.NOMAT1 = 0;
      E.FACPRV = L.FACPRV - L.FACINC;
      E.FACCUR = L.FACCUR - L.FACINC;
      gather(1);
      ELDISP(E);
      VECCPY(S, T.SAVE.data(), g.NWS);
      ZEROD(S, g.NWS);
      E.FACPRV = L.FACPRV;
      E.FACCUR = L.FACCUR;
      E.KSUB = 2;
    }
    gather(E.KSUB);
    ELDISP(E);
    if (L.KDIFF == 3) VECSUB(S, T.SAVE.data(), S, g.NWS);
    nomat1 = E.NOMAT1;
    T.telem += since(t0);
  }

  if (INFEL(IEL, 7) != 0) {
    double* none = nullptr;
    SKWTRN(L.ID, L.IDSET, L.DIRCOS, lm, S, none, ELODI, ELOD, L.NSN, L.NLA, L.NSF, L.IDOF,
           g.LINK, g.NNF, g.NDF, NNOD, nomat1, g.NOMAT3, g.KPASS, L.KINIT, 2, L.EQN);
  }

  // Equilibrium loads.
  if (g.KPASS < 4) {
    F1<const int> e_(lm);
    F1<double> RE(L.RE), R(L.R), FINT(L.FINT);
    F1<const double> ELOD_(ELOD), ELODI_(ELODI);
    if (L.INCIS == 0) {
      const bool forcesOnly = L.KINIT < 1 && g.KPASS >= 3;
      for (int i = 1; i <= NDOFE; ++i) {
        int e = e_(i);
        if (e == 0) continue;
        if (e < 0) e = L.NEQS - e;
        if (!forcesOnly) RE(e) -= ELOD_(i);
        FINT(e) += ELOD_(i);
      }
    } else if (L.INCIS == 1 && L.KINIT >= 1) {
      for (int i = 1; i <= NDOFE; ++i) {
        int e = e_(i);
        if (e == 0) continue;
        if (e < 0) e = L.NEQS - e;
        const double f = ELOD_(i) - ELODI_(i) * L.RHO;
        RE(e) -= f;
        if (g.KPASS == 1) R(e) += ELODI_(i);  // once per step (the pass driver rebuilds R)
        FINT(e) += f;
      }
    }
  }

  // Lumped mass.
  if (g.KPASS == 5 && L.IMASS != 3) {
    const Clock::time_point t0 = Clock::now();
    ADDEQV(lm, L.AA, S, NDOFE);
    // The masses of slave freedoms behind those of the retained equations (entry NEQS + s of
    // slave equation s), for the condensation to take them to their masters.
    if (L.MPC >= 1) {
      F1<const int> e(lm);
      F1<const double> m(S);
      F1<double> V(L.AA);
      for (int i = 1; i <= NDOFE; ++i)
        if (e(i) < 0) V(L.NEQS - e(i)) += m(i);
    }
    T.tasm += since(t0);
    return;
  }

  if (!L.LFORM) return;
  if (g.KMATS && KESLOT) {
    std::copy(S, S + g.NWS, KESLOT);
    WRITTEN = 1;
    return;
  }
  const Clock::time_point t0 = Clock::now();
  static constexpr int kUnused = 0, kOneBlock = 1;
  if (L.NSOLVE == 0 && L.MPC == 0) {
    ADDBLK(lm, L.MAXA, L.AA, S, L.NFIRST, L.NLAST, L.MA0, NDOFE);
  } else if (L.NSOLVE > 0 && L.MPC == 0) {
    SPADDM(lm, S, L.SPIA, L.SPJA, L.AA, NDOFE);
  } else if (L.NSOLVE > 0) {
    ASMSPA(lm, S, L.SPIA, L.SPJA, L.AA, NDOFE, kUnused, kUnused, L.NSEQ, kUnused, L.LSMZ, L.ISMZ,
           L.ISMZP, L.SMZ, kUnused, L.ISSZ, L.ISSZP, L.SSZ);
  } else if (L.NSOLVE == 0) {
    ASMSKY(L.NFIRST, L.NLAST, L.MA0, NDOFE, kUnused, L.NSEQ, kUnused, kUnused, kOneBlock,
           kOneBlock, lm, L.MAXA, L.AA, S, L.LSMZ, L.ISMZ, L.ISMZP, L.SMZ, kUnused, L.ISSZ,
           L.ISSZP, L.SSZ);
  }
  T.tasm += since(t0);
}

std::string groupText(int ig, const std::string& what) {
  return "ELEMENT GROUP " + std::to_string(ig) + ": " + what;
}

}  // namespace

void ELLOOP(ElementLoopArgs& L) {
  // Times are summed per thread (wall time of each thread), so that eight threads report the
  // work they did, not eight times the process clock.
  const Clock::time_point tstart = Clock::now();
  GrpctlBlock& G = *L.G;
  F1<double> CPUREC(L.CPUREC, 20);

  // Start of the group: the nonlinear option for this pass and the linear-stiffness switch.
  if (L.MODEX == 2 && G.NLOPT >= 1) G.NLOPT = 0;
  Group g{};
  g.NOMAT1 = L.KPSTAT[0];
  g.NOMAT3 = L.KPSTAT[1];
  g.KPASS = L.KPSTAT[2];
  g.KSTEP = L.KPSTAT[3];
  g.NITE = L.KPSTAT[5];
  g.KFIRST = L.KPSTAT[6];
  g.IDYN = L.KPSTAT[7];
  g.NSTEP = L.KPSTAT[8];
  g.KLIN = linearStiffnessOnly(G.NLOPT, g.KPASS, L.KINIT, g.IDYN);
  if (L.KDIFF == 1) G.NLOPT = 0;

  g.ITYPE = G.ITYPE;
  g.LINK = G.LINK;
  g.NLOPT = G.NLOPT;
  g.MTMOD = G.MTMOD;
  g.NELE = G.NELE;
  g.NMPS = G.NMPS;
  g.NGPS = G.NGPS;
  g.NMP = G.NMP;
  g.NGQ = G.NGQ;
  g.NNM = G.NNM;
  g.NEX = G.NEX;
  g.NCO = G.NCO;
  g.NNF = G.NNF;
  g.NDF = G.NDF;
  g.NWG = G.NWG;
  g.NPT = G.NPT;
  g.NWA = G.NWA;
  g.NWS = G.NWS;
  g.KMATS = L.KFLAG && isTrue(L.KFLAG[2]);
  g.count0 = *L.NELCNT;
  const int NELE = g.NELE;

  // Before the elements, in element order: the element words the loop relies on, the density
  // of the mass pass, and whether any element is active in the step.
  F2<const int> INFEL(L.INFEL, std::max(NELE, 1), 10);
  bool anyActive = false;
  const bool massCheck = g.KPASS == 5 && g.MTMOD != 7 && g.MTMOD != 8;
  const int dw = densityWord(g.ITYPE, g.MTMOD);
  for (int iel = 1; iel <= NELE; ++iel) {
    const int mps = INFEL(iel, 2);
    const bool act = active(INFEL, iel, g.KSTEP);
    if ((massCheck || act) && (mps < 1 || mps > g.NMPS || (massCheck && dw > g.NMP))) {
      char t[160];
      std::snprintf(t, sizeof t, "ELEMENT %d: MATERIAL SET %d OF %d SETS WITH %d WORDS",
                    INFEL(iel, 1), mps, g.NMPS, g.NMP);
      stopGroup(groupText(L.IGRP, t).c_str());
    }
    if (massCheck) {
      F2<const double> PROPM(L.PROPM, g.NMP);
      if (PROPM(dw, mps) <= 0.0) {
        static constexpr int kDensity = 68, kUnits = 3;
        static constexpr double kNone = 0.0;
        ERRMSG(kDensity, L.IGRP, mps, kNone, kNone, "MASS MATRIX", kUnits);
      }
    }
    if (!act) continue;
    anyActive = true;
    const int gps = INFEL(iel, 3), nnod = INFEL(iel, 8);
    if (gps < 1 || gps > std::max(g.NGPS, 1) || nnod < 1 || nnod > g.NNM ||
        int64_t{nnod} * g.NNF > g.NDF) {
      char t[160];
      std::snprintf(t, sizeof t, "ELEMENT %d: GEOMETRIC SET %d OF %d, %d NODES OF AT MOST %d",
                    INFEL(iel, 1), gps, g.NGPS, nnod, g.NNM);
      stopGroup(groupText(L.IGRP, t).c_str());
    }
  }

  // Group words that the element routines change are settled here, once: the 3-D solid
  // clears ISTYP at its first call, the 2-D solid runs material 4 as 3 outside plane stress.
  if (anyActive && G.ISTYP != -1) {
    if (!contributesZeros(g.ITYPE) && !routineBuilt(g.ITYPE)) {
      char t[120];
      std::snprintf(t, sizeof t, "ELEMENT TYPE %d (%s) IS NOT BUILT IN THIS VERSION", g.ITYPE,
                    typeName(g.ITYPE));
      stopGroup(groupText(L.IGRP, t).c_str());
    }
    if (g.ITYPE == 10) G.ISTYP = 0;
    if (g.ITYPE == 6 && G.ISTYP != 2 && G.MTMOD == 4) G.MTMOD = g.MTMOD = 3;
  }
  g.ISTYP = G.ISTYP;

  // Colours of blocks of consecutive elements: no two blocks of a colour share an equation.
  // The block length depends on the group only, never on the thread count.
  BlockColours colours;
  const int block = std::clamp(NELE / 256, 1, 256);
  if (anyActive) {
    // Elements that share a slave add into the same zone runs.
    colourElementBlocks(L.LM, g.NDF, NELE, g.NDF, L.NEQ, L.NSEQ, block, colours);
  }

  const int nthrd = std::max(L.NTHRD, 1);
  std::vector<ThreadWork> work(static_cast<size_t>(nthrd));
  for (ThreadWork& T : work) prepare(T, L, g);
  // Matrices for the element-matrix file go through a buffer of whole blocks and are written
  // in colour order after each chunk of blocks, outside the parallel part.
  const bool toFile = g.KMATS && L.LFORM;
  int chunk = std::max(NELE / block + 1, 1);
  std::vector<double> kebuf;
  std::vector<char> written;
  if (toFile) {
    constexpr size_t kBufferReals = size_t{1} << 20;
    const size_t perBlock = static_cast<size_t>(block) * std::max(g.NWS, 1);
    chunk = static_cast<int>(std::max<size_t>(1, kBufferReals / perBlock));
    kebuf.assign(static_cast<size_t>(chunk) * perBlock, 0.0);
    written.assign(static_cast<size_t>(chunk) * block, 0);
  }

  // The error reported is that of the first failing element in loop order (colour, block,
  // element), as on one thread.
  FirstFailure failure;
  const int ncolour = anyActive ? colours.count() : 0;
  const int* blocks = colours.blocks.data();

  const Clock::time_point tregion = Clock::now();
#pragma omp parallel num_threads(nthrd) if (nthrd >= 2)
  {
    ThreadWork& T = work[static_cast<size_t>(omp_get_thread_num())];
    const Clock::time_point tin = Clock::now();
    for (int c = 0; c < ncolour; ++c) {
      const int first = colours.start[c], last = colours.start[c + 1];
      for (int k0 = first; k0 < last; k0 += chunk) {
        const int k1 = std::min(last, k0 + chunk);
#pragma omp for schedule(dynamic, 1)
        for (int k = k0; k < k1; ++k) {
          const int b = blocks[k];
          for (int iel = colours.first(b); iel <= colours.last(b); ++iel) {
            const int64_t at = int64_t{k} * block + (iel - colours.first(b));
            if (failure.skip(at)) break;
            const size_t slot = static_cast<size_t>(k - k0) * block + (iel - colours.first(b));
            try {
              if (toFile)
                elementSteps(L, g, T, iel, &kebuf[slot * g.NWS], written[slot]);
              else
                elementSteps(L, g, T, iel, nullptr, T.written);
            } catch (...) {
              failure.keep(at);
            }
          }
        }
        if (toFile) {
#pragma omp single
          {
            if (!failure.failed()) {
              try {
                for (int k = k0; k < k1; ++k) {
                  const int b = blocks[k];
                  for (int iel = colours.first(b); iel <= colours.last(b); ++iel) {
                    const size_t slot =
                        static_cast<size_t>(k - k0) * block + (iel - colours.first(b));
                    if (!written[slot]) continue;
                    const int record = g.count0 + iel;
                    RANDWR(&kebuf[slot * g.NWS], L.KEINDX, L.IUKE, L.IOUT, record, g.NWS * 2,
                           L.LINDKE);
                    L.KFILST[2] = kTrue;
                  }
                }
              } catch (...) {
                failure.keep(int64_t{k1} * block - 1);  // after the chunk's elements
              }
            }
          }
        }
      }
    }
    T.tregion += since(tin);
  }
  const double tserial = since(tstart) - since(tregion);
  if (failure.failed()) {
    // An element's engine error, written now that the region is over.
    ERRMSGREPLAY(failure.error());
    std::rethrow_exception(failure.error());
  }
  *L.NELCNT = g.count0 + NELE;

  // End of the group: the time sums.
  double telem = 0.0, tasm = 0.0, tthreads = 0.0;
  for (const ThreadWork& T : work) {
    telem += T.telem;
    tasm += T.tasm;
    tthreads += T.tregion;
  }
  CPUREC(12) += telem;
  CPUREC(13) += tasm;
  const double rest = tserial + tthreads - telem - tasm;
  if (rest > 0.0) CPUREC(11) += rest;
  if (G.ISTYP == -1) return;

  // Gauss-point listing, with the group's own point count.
  if (!listsGaussPoints(g.KPASS, L.MODEX, g.IDYN, g.NSTEP, g.KSTEP, g.KFIRST, L.NPRIN,
                        L.KMODEL, L.KINIT) ||
      L.LEVOUT < 1)
    return;
  const Clock::time_point t0 = Clock::now();
  static constexpr int kNoControl = 0;
  if (g.ITYPE == 5) {
    SPRFRM(L.INFEL, L.PROPG, &INFEL(1, 3), L.WA, G.MODNAM.view(), g.MTMOD, NELE, g.NGPS, g.NGQ,
           g.NWG, g.NWA, L.IGRP, L.IOUT, kNoControl, L.NGR, L.MODEX);
  } else {
    const int npt = g.NWG > 0 ? std::min(g.NPT, g.NWA / g.NWG) : 0;
    SPRSEL(L.INFEL, L.PROPM, L.PROPG, &INFEL(1, 2), &INFEL(1, 3), L.WA, G.MODNAM.view(),
           g.ITYPE, g.MTMOD, NELE, g.NMPS, g.NGPS, g.NMP, g.NGQ, g.NWG, npt, g.NWA, L.IGRP,
           L.IOUT, kNoControl, L.NGR, L.MODEX);
  }
  CPUREC(17) += since(t0);
}
