// The element-group input: group control records, derived sizes, heading, sets, element
// records, coordinates and activation, connection lists and the element-data file.
#include "input/elemin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/partition.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "input/inperr.h"
#include "input/matinp.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

constexpr int kLayerRows = 20;        // layer angles per orientation set (rows of ANGLAY)
constexpr int kOrientSets = 10000;    // orientation sets (ANGMOS, columns of ANGLAY)
constexpr int kNeverDies = 501;       // death step of an element that lives to the end
constexpr int kNarrowLimit = 99999;   // largest node or element number of the narrow records
constexpr int kListLimit = 250;       // MAXCON above which the sparse solvers build no lists
constexpr int kMsgFewLayers = 200490;

constexpr const char* kModuleNames[10] = {
    "    PLANE TRUSS     ", "    SPACE TRUSS     ", "    GRID            ",
    "    PLANE FRAME     ", "    SPACE FRAME     ", "    PLANE MEMBRANE  ",
    "    PLATE BENDING   ", "    MEMBRANE-PLATE  ", "DOUBLY CURVED SHELL ",
    "    CURVED 3-D SOLID"};
// Storage locations per Gauss point by ITYPE.
constexpr int kNwg[10] = {6, 6, 8, 8, 25, 10, 18, 18, 26, 14};

constexpr const char* kHeading1 =
    R"f(("1",/,/,/,28X,24("*"),/,28X,"*",22X,"*",/,28X,"* CONTROL  INFORMATION *",/,28X,"* FOR ELEMENT GROUP ",I4," *",/,28X,"* ",5A4," *",/,28X,"*",22X,"*",/,28X,24("*"),/,/,16X,"CODE NUMBER OF ELEMENT MODULE . . .ITYPE =  ",I7,/,16X,"ELEMENT SUBTYPE . . . . . . . . . .ISTYP =  ",I7,/,16X,"GLOBAL LINK FOR NODAL DOF . . . . .LINK  =  ",I7,/,16X,"NONLINEAR OPTION  . . . . . . . . .NLOPT =  ",I7,/,16X,"CODE FOR MATERIAL MODULE  . . . . .MTMOD =  ",I7,/,16X,"NUMBER OF ELEMENTS FOR THIS GROUP  NELE  =  ",I7))f";
constexpr const char* kHeading2 =
    R"f((16X,"NUMBER OF MATERIAL PROPERTY SETS . NMPS  =  ",I7,/,16X,"NUMBER OF MATERIAL ORIENT'N SETS. NMOS  =  ",I7,/,16X,"NUMBER OF GEOMETRIC PROPERTY SETS  NGPS  =  ",I7,/,16X,"NUMBER OF MATERIAL PROPERTIES . . .NMP   =  ",I7,/,16X,"NUMBER OF GEOMETRIC PROPERTIES. . .NGQ   =  ",I7,/,16X,"MAXIMUM NUM.OF NODES FOR ANY ELEM. NNM   =  ",I7,/,16X,"GAUSS NUMERICAL INT.ORDER IN R. . .NGR   =  ",I7,/,16X,"GAUSS NUMERICAL INT.ORDER IN S. . .NGS   =  ",I7,/,16X,"NUMERICAL INT.ORDER IN T DIRECTION NGT   =  ",I7,/,16X,"NUMBER OF EXCESS NODES  . . . . .  NEX   =  ",I7,/,16X,"ANALYSIS TYPE INDICATOR . . . . .  NCO   =  ",I7,/,16X,"NUMBER OF NODAL DEGREES OF FREEDOM NNF   =  ",I7,/,16X,"NUMBER OF ELEMENT D.O.F.  . . . . .NDF   =  ",I7,/,16X,"STORAGE LOCATIONS AT GAUSS POINTS .NWG   =  ",I7,/,16X,"NUMBER OF GAUSS POINTS FOR ELEMENT NPT   =  ",I7,/,16X,"SIZE OF WORKING ARRAY . . . . . . .NWA   =  ",I7,/,16X,"SIZE OF ELEMENT STIFFNESS MATRIX. .NWS   =  ",I7,/))f";

std::string str(int64_t v) { return std::to_string(v); }

// The fatal stops of this input; ERRMSG ends the run for these codes.
[[noreturn]] void stop(int code, int i1, int i2, const std::string& context) {
  ERRMSG(code, i1, i2, 0.0, 0.0, context, 3);
  STPRUN("STOP");
}
[[noreturn]] void badControl(int group, const std::string& what) {
  stop(1, 0, 0, "ELEMENT GROUP " + str(group) + " CONTROL DATA: " + what);
}
std::string elementText(int group, int label) {
  return "ELEMENT " + str(label) + " OF ELEMENT GROUP " + str(group);
}

// An order that is not 1 to 10 becomes 2.
void correctOrder(int& n) {
  if (n <= 0 || n > 10) n = 2;
}

// A derived size as a group word: it must fit 32 bits.
int sizeWord(int64_t v, int group, const char* name) {
  if (v < 0 || v > INT32_MAX) badControl(group, std::string(name) + " = " + str(v) + " IS OUT OF RANGE");
  return static_cast<int>(v);
}

// The sizes and switches of one group, derived from its control records.
struct GroupSizes {
  int NMOS = 0, NGQRD = 0, KSHNRM = 0;
  int NPCRV[4] = {0, 0, 0, 0};
  int KCRV[4] = {0, 0, 0, 0};
};

// Steps 1 to 11 of one group: control records, corrections, defaults, sizes, NLT.
void groupControl(int ig, const int& IINP, const int& NSTEP, int& NLT, const int& IEIG,
                  int& NGR, int& NGS, int& NGT, int& NWSMAX, const int& MODEX,
                  const int& INCIS, const int& IMPRUN, GroupSizes& g) {
  EngineState& E = engineState();
  GrpctlBlock& G = E.GRPCTL;
  int& LINECT = E.SOLOPT.LINECT;

  // Group control record.
  int ITYPE = 0, ISTYP = 0, NLOPT = 0, MTMOD = 0, NELE = 0, NMPS = 0, NGPS = 0, NMP = 0,
      NCO = 0;
  LINECT += 1;
  readInputRecord("ELEMIN", 14, IINP, "(14I5)", ITYPE, ISTYP, NLOPT, MTMOD, NELE, NMPS, NGPS,
                  g.NMOS, NMP, g.NGQRD, NGR, NGS, NGT, NCO);
  if (ITYPE < 1 || ITYPE > 10) badControl(ig, "ITYPE " + str(ITYPE) + " IS NOT 1 TO 10");
  if (ITYPE == 10 && (ISTYP < 0 || ISTYP > 7))
    badControl(ig, "ISTYP " + str(ISTYP) + " OF A SOLID GROUP IS NOT 0 TO 7");
  if (ITYPE == 6 && (ISTYP < 0 || ISTYP > 2))
    badControl(ig, "ISTYP " + str(ISTYP) + " OF A PLANE MEMBRANE GROUP IS NOT 0 TO 2");
  // The membrane plate keeps its laws' records in 18 words per point (8 NGT + 9 for MTMOD 4).
  if (ITYPE == 8 && (MTMOD < 1 || MTMOD > 4))
    badControl(ig, "MTMOD " + str(MTMOD) + " OF A MEMBRANE-PLATE GROUP IS NOT 1 TO 4");
  const struct {
    const char* name;
    int value;
  } counts[] = {{"NELE", NELE}, {"NMPS", NMPS}, {"NGPS", NGPS}, {"NMP", NMP}, {"NGQ", g.NGQRD}};
  for (const auto& c : counts)
    if (c.value < 0) badControl(ig, std::string(c.name) + " " + str(c.value) + " IS NEGATIVE");
  if (g.NMOS > kOrientSets)
    badControl(ig, "NMOS " + str(g.NMOS) + " IS ABOVE " + str(kOrientSets));
  const bool layered = MTMOD >= 7 && MTMOD <= 9;
  if (layered && NGT > kLayerRows)
    badControl(ig, "NGT " + str(NGT) + " OF A LAYERED MATERIAL IS ABOVE " + str(kLayerRows));

  if (IMPRUN == 1 && INCIS <= 1) NLOPT = 0;

  // Layered and anisotropic material models.
  if (layered) {
    if (NGT < 5) {
      int length = 0;
      MSGPUT(kMsgFewLayers, 1, length, " ", 0, nullptr);
    }
    NMP = layeredSetSize(MTMOD, NGT, NMP);
  } else if (MTMOD == 10 || MTMOD == 11) {
    NMP = 22;
  }

  NLOPCK(NLOPT, ITYPE, MODEX, IEIG, NSTEP, ig);

  // Geometric properties per set.
  int NGQ = g.NGQRD;
  g.KSHNRM = 0;
  if (ITYPE == 9 && ISTYP > 2 && (g.NGQRD == 13 || (g.NGQRD >= 4 && g.NGQRD <= 6))) {
    NGQ = g.NGQRD == 13 ? 18 : g.NGQRD + 5;
    g.KSHNRM = 1;
    if (g.NGQRD == 5 || g.NGQRD == 6) g.NGQRD = 4;
  } else if (ITYPE >= 6 && ITYPE <= 9 && (g.NGQRD == 1 || g.NGQRD == 3 || g.NGQRD == 4)) {
    NGQ = 8;
  }
  // The flat triangles test their nodal normals for NGQ 10 and above, with directions only
  // for the codes 10, 11 and 18.
  if (ITYPE == 9 && ISTYP >= 3 && ISTYP <= 6 && NGQ > 11 && NGQ != 18)
    badControl(ig, "NGQ " + str(NGQ) + " OF SUBTYPE " + str(ISTYP) +
                       " IS NOT A NODAL-NORMAL CODE 10, 11 OR 18");

  // Defaults by ITYPE.
  int LINK = 0, NNM = 0, NEX = 0, NNF = 0;
  int64_t NPT = 0;
  switch (ITYPE) {
    case 1:
    case 2:
    case 3:
    case 4: {
      constexpr int links[4] = {12, 123, 345, 126};
      LINK = links[ITYPE - 1];
      NNM = 3;
      NEX = 1;
      NNF = ITYPE == 1 ? 2 : 3;
      correctOrder(NGR);
      NGS = NGT = 1;
      NPT = NGR;
      break;
    }
    case 5:
      LINK = 1234567;
      NNM = 3;
      NEX = 1;
      NNF = 7;
      correctOrder(NGR);
      if (NGT <= 0) NGT = 1;
      NPT = NGR;
      break;
    case 6:
    case 7:
    case 8:
    case 9: {
      constexpr int links[4] = {12, 345, 12345, 123456};
      constexpr int nnf[4] = {2, 3, 5, 6};
      LINK = links[ITYPE - 6];
      NNM = 8;
      NEX = 4;
      NNF = nnf[ITYPE - 6];
      correctOrder(NGR);
      correctOrder(NGS);
      if (ITYPE == 6) {
        NGT = 1;
      } else if (NGT <= 0) {
        if (MTMOD == 4) NGT = 6;
        else if (MTMOD < 4) NGT = 1;
      }
      NPT = int64_t{NGR} * NGS;
      // The flat triangle of subtype 3 has rules of 1, 3 and 7 points; both orders at 4 or
      // above would give it the 13-point rule.
      if (ITYPE == 9 && ISTYP == 3 && std::min(NGR, NGS) >= 4)
        badControl(ig, "SUBTYPE 3 TAKES THE RULES OF 1, 3 OR 7 POINTS");
      // The layered triangles have no membrane and bending law for the curve-based code 5.
      if (ITYPE == 9 && ISTYP >= 4 && ISTYP <= 6 && MTMOD == 5)
        badControl(ig, "MTMOD 5 HAS NO MEMBRANE AND BENDING LAW IN SUBTYPES 4 TO 6");
      break;
    }
    default:  // 10
      LINK = 123;
      NNF = 3;
      NGQ = 1;
      switch (ISTYP) {
        case 3:
        case 4:
          NNM = ISTYP == 3 ? 10 : 4;
          NEX = ISTYP == 3 ? 6 : 1;
          NGR = NGS = 1;
          NPT = NGT > 1 ? NGT : ISTYP == 3 ? 4 : 1;
          break;
        case 5:
        case 6:
          NNM = ISTYP == 5 ? 15 : 6;
          NEX = ISTYP == 5 ? 9 : 1;
          // Triangle rules of 1, 3 and 7 points times NGT points across.
          if (NGR < 1 || NGR > 3)
            badControl(ig, "NGR " + str(NGR) + " OF A WEDGE GROUP IS NOT 1 TO 3");
          if (NGT < 1) badControl(ig, "NGT " + str(NGT) + " OF A WEDGE GROUP IS BELOW 1");
          NPT = int64_t{NGT} * (NGR == 1 ? 1 : NGR == 2 ? 3 : 7);
          break;
        default:  // 0, 1, 2, 7
          NNM = ISTYP <= 1 ? 20 : ISTYP == 2 ? 8 : 16;
          NEX = ISTYP <= 1 ? 12 : ISTYP == 2 ? 1 : 8;
          correctOrder(NGR);
          correctOrder(NGS);
          correctOrder(NGT);
          NPT = int64_t{NGR} * NGS * NGT;
          break;
      }
      break;
  }
  int NWG = kNwg[ITYPE - 1];
  FixedText<20> name;
  name.set(kModuleNames[ITYPE - 1]);

  // Override record: replaces the derived values when its LINK field is not zero.
  {
    char oname[20];
    int olink = 0, onnm = 0, onex = 0, onnf = 0, onpt = 0, onwg = 0;
    LINECT += 1;
    readInputRecord("ELEMIN", 15, IINP, "(5A4,I10,5I5)", unitio::ftextarr(oname, 4, 5), olink,
                    onnm, onex, onnf, onpt, onwg);
    if (olink != 0) {
      if (olink < 0) badControl(ig, "LINK " + str(olink) + " IS NEGATIVE");
      if (onnm < 1) badControl(ig, "NNM " + str(onnm) + " IS BELOW 1");
      if (onnf < 1 || onnf > 7) badControl(ig, "NNF " + str(onnf) + " IS NOT 1 TO 7");
      if (onex < 0 || onex > onnm)
        badControl(ig, "NEX " + str(onex) + " IS NOT 0 TO NNM " + str(onnm));
      if (onpt < 0 || onwg < 0)
        badControl(ig, "NPT " + str(onpt) + " OR NWG " + str(onwg) + " IS NEGATIVE");
      name.set(std::string_view(oname, 20));
      LINK = olink;
      NNM = onnm;
      NEX = onex;
      NNF = onnf;
      NPT = onpt;
      NWG = onwg;
      // The 2-D solid has shape functions for 8 nodes and its records need their words.
      if (ITYPE == 6) {
        const int words = MTMOD == 3 || MTMOD == 4 ? 10 : 8;
        if (NNM > 8) badControl(ig, "NNM " + str(NNM) + " OF A PLANE MEMBRANE GROUP IS ABOVE 8");
        if (NWG < words)
          badControl(ig, "NWG " + str(NWG) + " OF A PLANE MEMBRANE GROUP IS BELOW " + str(words));
      }
    }
  }

  // Curve-based materials: an even number of layers from 4 to 10 and the curve controls.
  if (MTMOD == 5 || MTMOD == 6) {
    NGT = std::clamp((NGT + 1) / 2 * 2, 4, 10);
    int pairs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    LINECT += 1;
    readInputRecord("ELEMIN", 16, IINP, "(8I5)", arr(pairs, 8));
    for (int k = 0; k < 4; ++k) {
      g.NPCRV[k] = pairs[2 * k];
      g.KCRV[k] = pairs[2 * k + 1];
      if (g.NPCRV[k] < 0)
        badControl(ig, "POINT COUNT " + str(g.NPCRV[k]) + " OF CURVE " + str(k + 1) +
                           " IS NEGATIVE");
    }
    const int64_t n1 = g.NPCRV[0], n2 = g.NPCRV[1], n3 = g.NPCRV[2], n4 = g.NPCRV[3];
    int64_t nmp;
    if (n2 + n3 == 0) nmp = 48 * n1 + 42;
    else if (n2 == 0) nmp = 24 * (n1 + n3) + 42;
    else nmp = 12 * (n1 + n2 + n3 + n4) + 42;
    NMP = sizeWord(nmp, ig, "NMP");
  }

  // Derived sizes.
  const int64_t ndf = int64_t{NNM} * NNF;
  const int NDF = sizeWord(ndf, ig, "NDF");
  int NWS = sizeWord(ndf * (ndf + 1) / 2, ig, "NWS");
  if (ITYPE == 9 && ISTYP >= 3) NWS = 171;
  int64_t nwa = 0;
  if (ITYPE == 5) {
    NGQ = sizeWord(2 * int64_t{NGQ}, ig, "NGQ");
    if (MTMOD == 4) NWG = sizeWord(3 * int64_t{NGT} + 25, ig, "NWG");
    else if (MTMOD == 5 || MTMOD == 6) NWG = sizeWord(2 * int64_t{NGT} + 25, ig, "NWG");
  }
  if (MTMOD == 4 && ITYPE >= 7)
    NWG = sizeWord(int64_t{NWG / 2 - 1} * NGT + 9, ig, "NWG");
  if (ITYPE == 9 && ISTYP <= 3) {
    if (MTMOD == 4) NWG = sizeWord(8 * int64_t{NGT} + 17, ig, "NWG");
    else if (MTMOD == 5 || MTMOD == 6) NWG = 35;  // the records of the curve-based law
  }
  // The layered triangles (subtype 6 prepared as 5): three point records and the angle words.
  if (ITYPE == 9 && ISTYP >= 4 && ISTYP <= 6) {
    const bool withStates = NCO != 0;
    switch (MTMOD) {
      case 3:
      case 4:
      case 6:
      case 10:
      case 11:
        WRTMSG(" SORRY, WE DO NOT SUPPORT MTMOD=3,4,6,9,10");
        STPRUN("STOP");
      case 5: NWG = withStates ? 26 : 18; break;
      case 7:
        NWG = sizeWord(withStates ? 10 * int64_t{NGT} + 16 : 5 * int64_t{NGT} + 8, ig, "NWG");
        break;
      default: NWG = withStates ? 16 : 8; break;
    }
    NPT = 3;
    nwa = 3 * int64_t{NWG} + (layered ? NGT : 1);
  } else {
    nwa = int64_t{NWG} * NPT;
  }

  NWSMAX = std::max(NWSMAX, NWS);
  const bool plastic = MTMOD >= 3 && MTMOD <= 5;
  if (NLOPT == 1) {
    if (NLT == 0) NLT = 1;
    else if (NLT == 2) NLT = 3;
  } else if (NLOPT >= 2) {
    if (NLT == 0) NLT = plastic ? 3 : 2;
    else if (NLT == 1) NLT = 3;
    else if (NLT == 2 && plastic) NLT = 3;
  }

  G.MODNAM = name;
  G.ITYPE = ITYPE;
  G.ISTYP = ISTYP;
  G.LINK = LINK;
  G.NLOPT = NLOPT;
  G.MTMOD = MTMOD;
  G.NELE = NELE;
  G.NMPS = NMPS;
  G.NGPS = NGPS;
  G.NMP = NMP;
  G.NGQ = NGQ;
  G.NNM = NNM;
  G.NEX = NEX;
  G.NCO = NCO;
  G.NNF = NNF;
  G.NDF = NDF;
  G.NWG = NWG;
  G.NPT = sizeWord(NPT, ig, "NPT");
  G.NWA = sizeWord(nwa, ig, "NWA");
  G.NWS = NWS;
  // The solids and the flat membranes of subtype 0 take one geometric set of unit thickness.
  if ((ITYPE == 10 || (ITYPE == 6 && ISTYP == 0)) && G.NGPS < 1) G.NGPS = 1;
}

// Writes the group heading to the listing.
void groupHeading(int ig, int IOUT, int NMOS, int NGR, int NGS, int NGT) {
  const GrpctlBlock& G = engineState().GRPCTL;
  unitio::WRITE(IOUT, kHeading1, ig, unitio::ftextarr(G.MODNAM.data(), 4, 5), G.ITYPE, G.ISTYP,
                G.LINK, G.NLOPT, G.MTMOD, G.NELE);
  unitio::WRITE(IOUT, kHeading2, G.NMPS, NMOS, G.NGPS, G.NMP, G.NGQ, G.NNM, NGR, NGS, NGT,
                G.NEX, G.NCO, G.NNF, G.NDF, G.NWG, G.NPT, G.NWA, G.NWS);
}

}  // namespace

void NLOPCK(int& NLOPT, const int& ITYPE, const int& MODEX, const int& IEIG, const int& NSTEP,
            const int& IGRP) {
  const bool frameOrShell = ITYPE == 5 || ITYPE == 9;
  const int nlopt0 = NLOPT;
  if (MODEX == 3 && IEIG == 2 && NSTEP > 1) {
    NLOPT = frameOrShell ? 3 : 2;
  } else if (NLOPT == 1 && NSTEP == 1 && IEIG == 2) {
    NLOPT = 0;
  } else if (frameOrShell && NLOPT == 2) {
    NLOPT = 3;
  } else if (!frameOrShell && NLOPT == 3) {
    NLOPT = 2;
  }
  if (NLOPT != nlopt0) ERRMSG(21, NLOPT, IGRP, 0.0, 0.0, "ELEMENT GROUP CONTROL DATA", 3);
}

void ELEMIN(const int& NSN, const int& NEG, const int& NSF, const int& IOUT, const int& IINP,
            const int& IUEL, const int& LINDEL, const int& IFVERS, const int& MPC,
            const int& KMODEL, int& MCON, const int& MAXCON, const int& IREDU, const int& NSTEP,
            int& NLT, const int& IEIG, int& NGR, int& NGS, int& NGT, int& NWSMAX,
            const int& MODEX, const int& NSOLVE, const int& INCIS, const int& IMPRUN,
            const int& NSNMAX, const int& NELMAX, const int& MAMAX, const int* IDOF, int* IA,
            int* LEST_, int* LINV_, const int* NODEXT_, double* A, const int& NMAXEL,
            double* ANGMOS, double* ANGLAY, const int* IDSET) {
  EngineState& E = engineState();
  GrpctlBlock& G = E.GRPCTL;
  const PointrBlock& P = E.POINTR;
  const WorkArray a(IA, MAMAX);
  F1<int> LEST(LEST_, NEG);
  F1<int> LINV(LINV_, NSNMAX);
  F1<const int> NODEXT(NODEXT_, NSN);

  MCON = 1;
  NLT = 0;
  NWSMAX = 0;
  if (IFVERS < 5) G.NELTOT = 0;

  // Internal node number by external number.
  ZEROI(LINV_, NSNMAX);
  for (int i = 1; i <= NSN; ++i) {
    const int n = NODEXT(i);
    if (n < 1 || n > NSNMAX)
      stop(2, n, 0, "NODE " + str(n) + ": NODE NUMBERS RUN FROM 1 TO " + str(NSNMAX));
    LINV(n) = i;
  }

  // With constraint equations the connection tables lie in the constraint workspace.
  MpcptrBlock& Q = E.MPCPTR;
  if (MPC > 0) {
    Q.MWSS = 1;
    Q.MWSM = 1;
  }

  int32_t* INDE = a.ints(P.LEB, LINDEL);
  for (int ig = 1; ig <= NEG; ++ig) {
    G.IGRP = ig;
    GroupSizes g;
    groupControl(ig, IINP, NSTEP, NLT, IEIG, NGR, NGS, NGT, NWSMAX, MODEX, INCIS, IMPRUN, g);
    Q.NGR = NGR;
    Q.NGS = NGS;
    Q.NGT = NGT;
    groupHeading(ig, IOUT, g.NMOS, NGR, NGS, NGT);

    // The group's slices, cleared.
    LOCATI(2, MAMAX, IA, A, NMAXEL);
    const int NELE = G.NELE, NNM = G.NNM, NDF = G.NDF, NWA = G.NWA;
    int* INFEL = a.ints(P.LMS, 10 * int64_t{NELE});
    double* PROPM = a.reals(P.LMP, int64_t{G.NMP} * G.NMPS);
    double* PROPG = a.reals(P.LGP, int64_t{G.NGQ} * G.NGPS);
    double* XYZ = a.reals(P.LCO, 3 * int64_t{NNM} * NELE);
    int* NODEX = a.ints(P.LEX, int64_t{G.NEX} * NELE);
    int* LM = a.ints(P.LLM, int64_t{NDF} * NELE);
    double* WA = a.reals(P.LWA, int64_t{NWA} * NELE);
    ZEROD(WA, NWA * NELE);
    ZEROD(PROPM, G.NMP * G.NMPS);
    ZEROI(LM, NDF * NELE);
    // No stale words in the block: the free INFEL word and the coordinates behind the nodes
    // present of an element start at zero as well.
    ZEROI(INFEL, 10 * NELE);
    ZEROD(XYZ, 3 * NNM * NELE);

    ELEDEF(NODEXT_, INFEL, PROPM, PROPG, WA, NODEX, LM, LINV_, g.NPCRV, g.KCRV, G.MTMOD, NSN,
           G.ITYPE, G.ISTYP, NELE, G.NMPS, g.NMOS, G.NGPS, G.NMP, G.NGQ, g.NGQRD, NWA, G.NWG,
           NNM, G.NEX, NDF, NGR * NGS, IINP, g.KSHNRM, NSNMAX, NELMAX, NMAXEL, ANGMOS, ANGLAY,
           IDSET);
    ELCORD(a.ints(P.LID, int64_t{NSF} * NSN), a.reals(P.LXY, 3 * int64_t{NSN}), LM, XYZ, NSN,
           NSF, IDOF, G.LINK, NELE, NNM, G.NNF, NDF, 3 * NNM);
    if (MPC > 0) {
      const int64_t nred = Q.NRED, nslv = Q.NSLV, nconkb = MAXCON;
      int* NCT = a.ints(P.LCH, nred * nconkb);
      int* SRT = a.ints(Q.LTSRD, nslv * nconkb);
      int* SST = a.ints(Q.LTSSL, nslv * nconkb);
      const int* IREDN = a.ints(Q.LIRED, NSN);
      const int* ISLVX = a.ints(Q.LISLX, NSN);
      const int IDUM = 0;
      if (KMODEL < 4)
        CONTB1(NSN, NELE, NNM, NDF, IDUM, ig, IDUM, IDUM, Q.NSLF, Q.NSLP, Q.NRED, Q.NSLV,
               MAXCON, IREDN, ISLVX, MCON, Q.MWSS, Q.MWSM, NCT, SRT, SST, LM, NODEXT_);
      else
        CONTB2(NSN, NELE, NNM, NDF, IDUM, ig, IDUM, IDUM, Q.NSLF, Q.NSLP, Q.NRED, Q.NSLV,
               MAXCON, a.ints(Q.LMPN, NSN), IREDN, ISLVX, MCON, Q.MWSS, Q.MWSM, NCT, SRT, SST,
               LM, a.ints(Q.LSMNF, int64_t{MPC}), a.ints(Q.LSMNP, int64_t{MPC}), NODEXT_);
    } else {
      const int64_t lch = std::max<int64_t>(NSF, MAXCON) * NSN;
      CONTB0(a.ints(P.LCH, lch), LM, NSN, NELE, NNM, NDF, MCON, MAXCON, kListLimit, IREDU,
             NSOLVE, ig, MPC, KMODEL, NODEXT_, INFEL);
    }
    ELGOUT(NODEXT_, INFEL, PROPM, PROPG, WA, LM, NGT, NSN, NSNMAX, NELMAX, g.NMOS, IOUT, NMAXEL,
           ANGMOS, ANGLAY);

    // The group block.
    LEST(ig) = P.LES - P.LNU;
    F1<int32_t> NUME(a.ints(P.LNU, 100), 100);
    ZEROI(&NUME(1), 100);
    G.getWords(&NUME(1), 24);
    NUME(31) = NGR;
    NUME(32) = NGS;
    NUME(33) = NGT;
    for (int k = 0; k < 14; ++k) NUME(36 + k) = P.at(12 + k);  // LNU .. LEE
    if (ig == 1) RANDIO(IA, INDE, IUEL, IOUT, LEST(1), LINDEL);
    RANDWR(a.ints(P.LNU, LEST(ig)), INDE, IUEL, IOUT, ig, LEST(ig), LINDEL);
    if (IFVERS < 5) G.NELTOT += NELE;
  }

  // The block lengths; without any group the file is opened for them alone.
  if (NEG < 1) {
    const int one = 1;
    RANDIO(IA, INDE, IUEL, IOUT, one, LINDEL);
  }
  RANDWR(LEST_, INDE, IUEL, IOUT, LINDEL - 4, std::max(NEG, 0), LINDEL);
}

void ELEDEF(const int* /*NODEXT*/, int* INFEL_, double* PROPM, double* PROPG_, double* WA_,
            int* NODEX_, int* LM_, const int* LINV_, const int* NPCRV, const int* KCRV,
            const int& MTMOD, const int& /*NSN*/, const int& ITYPE, const int& ISTYP,
            const int& NELE, const int& NMPS, const int& NMOS, const int& NGPS, const int& NMP,
            const int& NGQ, const int& NGQRD, const int& NWA, const int& NWG, const int& NNM,
            const int& NEX, const int& NDF, const int& NGRS, const int& IINP,
            const int& KSHNRM, const int& NSNMAX, const int& NELMAX, const int& /*NMAXEL*/,
            double* ANGMOS_, double* ANGLAY_, const int* IDSET_) {
  EngineState& E = engineState();
  int& LINECT = E.SOLOPT.LINECT;
  const int NGT = E.MPCPTR.NGT;
  const int ig = E.GRPCTL.IGRP;
  F2<int> INFEL(INFEL_, NELE, 10);
  F2<double> PROPG(PROPG_, NGQ, NGPS);
  F2<double> WA(WA_, NWA, NELE);
  F2<int> NODEX(NODEX_, NEX, NELE);
  F2<int> LM(LM_, NDF, NELE);
  F1<const int> LINV(LINV_, NSNMAX);
  F1<const int> IDSET(IDSET_);
  F1<double> ANGMOS(ANGMOS_, kOrientSets);
  F2<double> ANGLAY(ANGLAY_, kLayerRows, kOrientSets);

  // Material sets.
  ZEROD(PROPM, NMP * NMPS);
  MATINP(PROPM, NPCRV, KCRV, MTMOD, NMPS, NMP, NGT, IINP);

  ZEROD(PROPG_, NGQ * NGPS);

  // Thicknesses of the plane, plate and shell families.
  if (ITYPE >= 6 && ITYPE <= 9) {
    for (int s = 1; s <= NGPS; ++s) {
      if (KSHNRM == 0) {
        if (NGQRD < 1) continue;
        LINECT += (NGQRD + 4) / 5;
        readInputRecord("ELEDEF", 18, IINP, "(5D16.10)", arr(&PROPG(1, s), NGQRD));
        if (NGQRD == 1 || NGQRD == 3 || NGQRD == 4) THKEXP(&PROPG(1, s), NGQ, NGQRD, NNM);
        continue;
      }
      // Corner thicknesses, eccentricity and, for 18 values, the shell normals.
      LINECT += 1;
      readInputRecord("ELEDEF", 18, IINP, "(5D16.10)", arr(&PROPG(1, s), 4));
      if (NGQ == 18) {
        double v[9];
        LINECT += 3;
        readInputRecord("ELEDEF", 18, IINP, "(3D16.10)", arr(v, 9));
        for (double x : v)
          if (std::abs(x) > 1.0) stop(9, s, 0, "GEOMETRIC PROPERTIES");
        for (int k = 1; k <= 9; ++k) PROPG(9 + k, s) = v[k - 1];
        for (int k = 5; k <= 8; ++k) PROPG(k, s) = 0.0;
      }
      PROPG(9, s) = PROPG(4, s);
      PROPG(4, s) = 0.0;
    }
  }

  // Material orientation sets of the plane, plate and shell families.
  if (ITYPE >= 6 && ITYPE <= 9) {
    for (int s = 1; s <= NMOS; ++s) {
      if (MTMOD <= 6) {
        LINECT += 1;
        readInputRecord("ELEDEF", 19, IINP, "(D20.14)", ANGMOS(s));
      } else if (MTMOD <= 9) {
        // Codes 7 and 8 give the lower half of a symmetric lay-up.
        const int n = MTMOD == 9 ? NGT : NGT / 2;
        if (n < 1) continue;
        LINECT += (n + 4) / 5;
        readInputRecord("ELEDEF", 19, IINP, "(5D16.10)", arr(&ANGLAY(1, s), n));
        if (MTMOD != 9)
          for (int k = 1; k <= n; ++k) ANGLAY(NGT + 1 - k, s) = ANGLAY(k, s);
      }
    }
  }

  // Thin-walled sections of the space frames.
  if (ITYPE == 5) {
    for (int s = 1; s <= NGPS; ++s) {
      const std::string set = "GEOMETRIC PROPERTIES OF SET " + str(s) + " OF ELEMENT GROUP " +
                              str(ig) + ": ";
      if (NGQ < 11) stop(1, 0, 0, set + "A SET HOLDS ONLY " + str(NGQ) + " VALUES");
      PROPG(1, s) = 0.0;
      int IWRP = 0, NMD = 0, NSG = 0, IOR = 0;
      LINECT += 2;
      readInputRecord("ELEDEF", 20, IINP, "(3D16.10,4I5,/,3D16.10)", arr(&PROPG(2, s), 3), IWRP,
                      NMD, NSG, IOR, arr(&PROPG(9, s), 3));
      PROPG(5, s) = IWRP;
      PROPG(6, s) = NMD;
      PROPG(7, s) = NSG;
      PROPG(8, s) = IOR;
      if (NMD < 0 || NSG < 0)
        stop(1, 0, 0, set + "NEGATIVE POINT OR SEGMENT COUNT");
      const int64_t need = NSG == 0 ? 31 : 11 + 3 * int64_t{NMD} + 5 * int64_t{NSG};
      if (need > NGQ)
        stop(1, 0, 0, set + str(need) + " VALUES DO NOT FIT INTO " + str(NGQ));
      if (NSG == 0) {
        LINECT += 4;
        readInputRecord("ELEDEF", 20, IINP, "(5D16.10)", arr(&PROPG(12, s), 20));
        if (IWRP > 0 && PROPG(24, s) <= 0.0) {
          PROPG(5, s) = 0.0;
          ERRMSG(13, s, 0, 0.0, 0.0, "GEOMETRIC PROPERTIES", 3);
        }
        continue;
      }
      int k = 12;
      for (int p = 1; p <= NMD; ++p, k += 3) {
        int label = 0;
        LINECT += 1;
        readInputRecord("ELEDEF", 20, IINP, "(I5,2D16.10)", label, PROPG(k + 1, s),
                        PROPG(k + 2, s));
        PROPG(k, s) = label;
      }
      for (int q = 1; q <= NSG; ++q, k += 5) {
        int IA = 0, IB = 0, NSTAT = 0, NLAYR = 0;
        double thick = 0.0;
        LINECT += 1;
        readInputRecord("ELEDEF", 20, IINP, "(4I5,D16.10)", IA, IB, NSTAT, NLAYR, thick);
        PROPG(k, s) = IA;
        PROPG(k + 1, s) = IB;
        PROPG(k + 2, s) = thick;
        PROPG(k + 3, s) = NSTAT;
        PROPG(k + 4, s) = NLAYR;
      }
    }
  }

  // Element records.
  const bool narrow = NSNMAX <= kNarrowLimit && NELMAX <= kNarrowLimit;
  const bool twoLines = ITYPE == 10 && NNM > 10;
  const char* fmt = narrow ? (twoLines ? "(16I5,(/,30X,10I5))" : "(16I5)")
                           : (twoLines ? "(I10,5I5,10I10,(/,35X,10I10))" : "(I10,5I5,10I10)");
  const int lines = ITYPE == 10 && (ISTYP <= 1 || ISTYP == 5 || ISTYP == 7) ? 2 : 1;
  // Nodes a solid of fixed shape cannot do without.
  const int required = ITYPE != 10 || ISTYP == 0                    ? 0
                       : ISTYP == 2 || ISTYP == 4 || ISTYP == 6 ? NNM
                                                                   : NNM - NEX;
  const bool forcedGeometry = ITYPE == 10 || (ITYPE == 6 && ISTYP == 0);
  // One line per record unless the nodes go on to further lines: the team parses the lines.
  const unitio::EditList& recordFormat = unitio::editList(fmt);
  auto check = [&](int e) {
    const int label = INFEL(e, 1);
    const int mps = INFEL(e, 2), gps = INFEL(e, 3);
    if (mps < 0 || mps > NMPS || (mps == 0 && NMPS > 0))
      stop(4, mps, NMPS,
           elementText(ig, label) + ": MATERIAL SET " + str(mps) + ", THE GROUP HAS " +
               str(NMPS));
    if (!forcedGeometry && (gps < 0 || gps > NGPS || (gps == 0 && NGPS > 0)))
      stop(4, gps, NGPS,
           elementText(ig, label) + ": GEOMETRIC SET " + str(gps) + ", THE GROUP HAS " +
               str(NGPS));
    for (int j = 1; j <= required; ++j)
      if (LM(j, e) == 0)
        stop(3, label, j, elementText(ig, label) + ": NODE " + str(j) + " IS MISSING");
    int& MOS = INFEL(e, 6);
    MOS = std::min(MOS, NMOS);
    if (ITYPE == 9 && MOS > 0) {
      if (ISTYP >= 4 && ISTYP <= 6) {
        if (MTMOD >= 7 && MTMOD <= 9) {
          for (int j = 1; j <= NGT; ++j) WA(3 * NWG + j, e) = ANGLAY(j, MOS);
        } else {
          WA(3 * NWG + 1, e) = ANGMOS(MOS);
        }
      } else {
        for (int k = 1; k <= NGRS && k * NWG <= NWA; ++k) WA(k * NWG, e) = ANGMOS(MOS);
      }
    } else if (ITYPE == 6 && MOS > 0 && (MTMOD == 2 || MTMOD == 7 || MTMOD == 8)) {
      // The orthotropic 2-D solid reads its material angle from the last word of its first
      // Gauss point; every point gets it, as the shells have it.
      for (int k = 1; k <= NGRS && k * NWG <= NWA; ++k) WA(k * NWG, e) = ANGMOS(MOS);
    }
  };
  if (twoLines) {
    for (int e = 1; e <= NELE; ++e) {
      LINECT += lines;
      readInputRecord("ELEDEF", 21, IINP, recordFormat, arr(&INFEL(e, 1), 6, NELE),
                      arr(&LM(1, e), NNM));
      check(e);
    }
  } else {
    auto parse = [&](int e, std::string_view line) {
      return unitio::READ(line, recordFormat, arr(&INFEL(e, 1), 6, NELE), arr(&LM(1, e), NNM));
    };
    readInputRecords("ELEDEF", 21, IINP, NELE, lines, LINECT, parse, check);
  }

  ELSHAP(ITYPE, ISTYP, LM_, INFEL_, NDF, NNM, NELE);

  // The mid-side nodes of a 2-D solid triangle sit at positions 5 to 7; the shape functions
  // have no node at position 8.
  if (ITYPE == 6 && NNM >= 8)
    for (int e = 1; e <= NELE; ++e)
      if (INFEL(e, 9) == 1 && LM(8, e) != 0)
        stop(3, INFEL(e, 1), 8, elementText(ig, INFEL(e, 1)) + ": A TRIANGLE HAS NO NODE 8");

  // Positions of the excess nodes present.
  ZEROI(NODEX_, NEX * NELE);
  if (!(ITYPE == 10 && (ISTYP == 2 || ISTYP == 4 || ISTYP == 6))) {
    for (int e = 1; e <= NELE; ++e) {
      const int shape = INFEL(e, 9);
      const int w = ITYPE == 10 && ISTYP > 0 ? 0
                    : shape == 1             ? 1
                    : shape == 3             ? 4
                    : shape == 4             ? 2
                                             : 0;
      int c = 0;
      for (int k = NNM - NEX + 1; k <= NNM; ++k)
        if (LM(k, e) != 0) NODEX(++c, e) = k - w;
    }
  }

  // External node numbers to internal ones; the local-axes flag. The look-ups miss the cache
  // (nodes scattered over the model), so the team maps the elements; an element naming an
  // unknown node is left as read, and the first of them in element order stops the run.
  auto internal = [&](int ext) { return ext >= 1 && ext <= NSNMAX ? LINV(ext) : 0; };
  int firstBad = NELE + 1;
#pragma omp parallel for schedule(static) reduction(min : firstBad) if (NELE >= 1024)
  for (int e = 1; e <= NELE; ++e) {
    bool known = true;
    for (int j = 1; j <= NNM && known; ++j)
      known = LM(j, e) == 0 || internal(LM(j, e)) != 0;
    if (!known) {
      firstBad = std::min(firstBad, e);
      continue;
    }
    INFEL(e, 7) = 0;
    for (int j = 1; j <= NNM; ++j) {
      const int ext = LM(j, e);
      if (ext == 0) continue;
      const int n = internal(ext);
      LM(j, e) = n;
      if (IDSET(n) > 0) INFEL(e, 7) = 1;
    }
  }
  if (firstBad <= NELE) {
    const int e = firstBad;
    for (int j = 1; j <= NNM; ++j)
      if (const int ext = LM(j, e); ext != 0 && internal(ext) == 0)
        stop(3, INFEL(e, 1), ext,
             elementText(ig, INFEL(e, 1)) + ": NODE " + str(ext) + " IS NOT A NODE OF THE MODEL");
  }

  // Solids and flat membranes: one geometric set of unit thickness.
  if (forcedGeometry) {
    for (int e = 1; e <= NELE; ++e) INFEL(e, 3) = 1;
    F1<double> p(PROPG_, int64_t{NGQ} * NGPS);
    for (int64_t k = 1; k <= int64_t{NGQ} * NGPS; ++k) p(k) = 1.0;
  }
}

void ELCORD(int* ID_, const double* XY_, const int* LM_, double* XYZ_, const int& NSN,
            const int& NSF, const int* IDOF_, const int& LINK, const int& NELE, const int& NNM,
            const int& NNF, const int& NDF, const int& NXYZ) {
  F2<int> ID(ID_, NSF, NSN);
  F1<const double> XY(XY_, 3 * int64_t{NSN});
  F2<const int> LM(LM_, NDF, NELE);
  F2<double> XYZ(XYZ_, NXYZ, NELE);
  F1<const int> IDOF(IDOF_, 7);

  // Rows of ID of the group's freedoms: digit j of LINK goes to the first IDOF entry not below
  // it, the search for the next digit starting after that entry.
  const int nrows = std::min(NSF, 7);
  int pos[7];
  int npos = 0;
  int start = 1;
  int scale = 1;
  for (int j = 1; j < NNF; ++j) scale *= 10;
  for (int j = 1; j <= NNF && j <= 7; ++j, scale /= 10) {
    const int digit = LINK / scale % 10;
    int p = start;
    while (p <= nrows && IDOF(p) < digit) ++p;
    if (p > nrows)
      stop(6, digit, LINK,
           "ELEMENT GROUP " + str(engineState().GRPCTL.IGRP) + ": FREEDOM " + str(digit) +
               " OF LINK " + str(LINK) + " IS NOT A FREEDOM OF THE MODEL");
    pos[npos++] = p;
    start = p + 1;
  }

  // The freedoms of the group's nodes become active (a support keeps its code): each node in
  // use once, by the thread that marks it first. The node and coordinate accesses miss the
  // cache (nodes scattered over the model), so even small groups are worth the team.
  std::vector<unsigned char> used(static_cast<size_t>(std::max(NSN, 0)) + 1, 0);
  F1<unsigned char> USED(used.data(), NSN);
  const bool team = NELE >= 1024;
#pragma omp parallel for schedule(static) if (team)
  for (int e = 1; e <= NELE; ++e)
    for (int j = 1; j <= NNM; ++j) {
      const int n = LM(j, e);
      if (n <= 0 ||
          std::atomic_ref<unsigned char>(USED(n)).exchange(1, std::memory_order_relaxed) != 0)
        continue;
      for (int k = 0; k < npos; ++k) {
        int& code = ID(pos[k], n);
        if (code >= 0 && code != 1) code = 0;
      }
    }
  // The coordinates of each element's nodes, element by element on the team.
#pragma omp parallel for schedule(static) if (team)
  for (int e = 1; e <= NELE; ++e) {
    int c = 0;
    for (int j = 1; j <= NNM; ++j) {
      const int n = LM(j, e);
      if (n <= 0) continue;
      XYZ(c + 1, e) = XY(n);
      XYZ(c + 2, e) = XY(NSN + n);
      XYZ(c + 3, e) = XY(2 * int64_t{NSN} + n);
      c += 3;
    }
  }
}

void CONTB0(int* MHT_, const int* LM_, const int& NSN, const int& NELE, const int& NNM,
            const int& NDF, int& MCON, const int& MAXCON, const int& LIMIT, const int& IREDU,
            const int& NSOLVE, const int& IGROUP, const int& MPC, const int& KMODEL,
            const int* NODEXT, const int* INFEL) {
  if (KMODEL >= 4 || (NSOLVE >= 2 && MAXCON > LIMIT && MPC == 0)) {
    MCON = MAXCON;
    return;
  }
  F2<const int> LM(LM_, NDF, NELE);

  if (IREDU == 0 && NSOLVE == 0) {
    // Only the nodes in use are marked.
    F1<int> MARK(MHT_, NSN);
    if (IGROUP == 1) ZEROI(MHT_, NSN);
    for (int e = 1; e <= NELE; ++e)
      for (int j = 1; j <= NNM; ++j)
        if (LM(j, e) > 0) MARK(LM(j, e)) = 1;
    return;
  }

  const int width = std::max(MAXCON, 0);
  F2<int> MHT(MHT_, NSN, width);
  if (IGROUP == 1 && NSN > 0)
    for (int k = 1; k <= width; ++k) ZEROI(&MHT(1, k), NSN);

  std::vector<int> nodes(static_cast<size_t>(std::max(NNM, 0)));
  std::vector<int> merged(static_cast<size_t>(width) + nodes.size());
  for (int e = 1; e <= NELE; ++e) {
    // The element's distinct nodes, ascending.
    int m = 0;
    for (int j = 1; j <= NNM; ++j)
      if (LM(j, e) > 0) nodes[m++] = LM(j, e);
    std::sort(nodes.begin(), nodes.begin() + m);
    m = static_cast<int>(std::unique(nodes.begin(), nodes.begin() + m) - nodes.begin());

    for (int i = 0; i < m; ++i) {
      const int n = nodes[i];
      // Merge node n's list with the element's other nodes; both are ascending.
      int len = 0, k = 1, j = 0;
      while (k <= width && MHT(n, k) != 0) {
        const int old = MHT(n, k);
        while (j < m && nodes[j] < old) {
          if (nodes[j] != n) merged[len++] = nodes[j];
          ++j;
        }
        if (j < m && nodes[j] == old) ++j;
        merged[len++] = old;
        ++k;
      }
      for (; j < m; ++j)
        if (nodes[j] != n) merged[len++] = nodes[j];
      if (len > width) {
        const int label = INFEL ? INFEL[e - 1] : e;
        const int ext = NODEXT ? NODEXT[n - 1] : n;
        ERRMSG(57, e, MAXCON, 0.0, 0.0,
               "CONNECTIVITIES OF NODE " + str(ext) + " IN ELEMENT " + str(label) +
                   " OF ELEMENT GROUP " + str(IGROUP),
               3);
        STPRUN("STOP");
      }
      if (len >= k)  // something new: write the list back
        for (int q = 1; q <= len; ++q) MHT(n, q) = merged[q - 1];
      MCON = std::max(MCON, len);
    }
  }
}

void THKEXP(double* PROPG_, const int& NGQ, const int& NGQRD, const int& NNM) {
  F1<double> T(PROPG_, NGQ);
  const auto mean = [&](int i, int j) { return 0.5 * (T(i) + T(j)); };
  if (NGQRD == 1) {
    for (int k = 2; k <= std::min(NNM, NGQ); ++k) T(k) = T(1);
  } else if (NGQRD == 3 && NGQ >= 6) {
    T(4) = mean(1, 2);
    T(5) = mean(2, 3);
    T(6) = mean(3, 1);
  } else if (NGQRD == 4 && NGQ >= 8) {
    T(5) = mean(1, 2);
    T(6) = mean(2, 3);
    T(7) = mean(3, 4);
    T(8) = mean(4, 1);
  }
}

void ELSHAP(const int& ITYPE, const int& ISTYP, const int* LM_, int* INFEL_, const int& NDF,
            const int& NNM, const int& NELE) {
  F2<const int> LM(LM_, NDF, NELE);
  F2<int> INFEL(INFEL_, NELE, 10);
  for (int e = 1; e <= NELE; ++e) {
    const auto present = [&](int j) { return j <= NNM && LM(j, e) != 0; };
    int count = 0;
    for (int j = 1; j <= NNM; ++j)
      if (LM(j, e) != 0) ++count;
    INFEL(e, 8) = ITYPE == 10 && ISTYP > 0 ? NNM : count;
    if (INFEL(e, 5) == 0) INFEL(e, 5) = kNeverDies;
    int shape;
    if (ITYPE <= 5) {
      shape = 6;
    } else if (ITYPE != 10) {
      shape = present(4) ? 2 : 1;
    } else {
      switch (ISTYP) {
        case 0: shape = !present(5) ? 3 : !present(8) ? 4 : 5; break;
        case 3:
        case 4: shape = 3; break;
        case 5:
        case 6: shape = 4; break;
        default: shape = 5; break;  // 1, 2, 7
      }
    }
    INFEL(e, 9) = shape;
  }
}
