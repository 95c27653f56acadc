// The material sets of an element group: reading them by material model, and the completion
// and listing of a group once its element records are in.
#include "input/matinp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/vecops.h"
#include "elements/solid3d.h"
#include "input/hypinp.h"
#include "input/inperr.h"
#include "input/matsvc.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

constexpr int kLayerRows = 20;      // layer angles per orientation set (rows of ANGLAY)
constexpr int kOrientSets = 10000;  // orientation sets (ANGMOS, columns of ANGLAY)
constexpr int kLayer = 10;          // values per layer of the layered models
constexpr int kSection = 64;        // values of the 8 x 8 section matrix
constexpr int kLabelDigits = 8;     // digits of the element labels in the listing
constexpr int kNarrowLimit = 99999;

// Listing names by material model; 10 and 11 have names of our own.
constexpr const char* kModelName[12] = {
    "                        ", "ELASTIC ISOTROPIC       ", "ELASTIC ORTHOTROPIC     ",
    "ELASTOPLASTIC IVANOV    ", "ELASTOPLASTIC VON MISES ", "HYPERELASTIC            ",
    "not currently available ", "LAYERED ORTHOTROPIC     ", "LAYERED ORTHOTROPIC     ",
    "LAYERED ORTHOTROPIC     ", "ORTHOTROPIC, MAT. AXES  ", "ANISOTROPIC STIFFNESS   "};
// Labels of the first five properties of models 1 to 4.
constexpr const char* kPropLabel[5] = {
    "YOUNG`S MODULUS . . . .  YM =", "POISSON`S RATIO . . . .  PR =",
    "YIELD STRESS  . . . . . YLD =", "STRAIN HARDENING MOD. .  HP =",
    "MASS DENSITY  . . . . . . . ="};

std::string str(long long v) {
  return std::to_string(v);
}
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7G", v);
  return b;
}
std::string groupText() {
  return "MATERIAL SETS OF ELEMENT GROUP " + str(engineState().GRPCTL.IGRP);
}

// ---- listing pieces ----

void listMaterialSet(int IOUT, int s, int MTMOD, const F1<const double>& P, int NMP, int NGT,
                     int NMPS, int NMOS, const F2<const double>& ANGLAY) {
  unitio::WRITE(IOUT, R"f((/,/,16X,"MATERIAL SET NUMBER ",I6," - ",A24,/,16X,53("-")))f", s,
                kModelName[MTMOD]);
  if (MTMOD <= 4) {
    unitio::WRITE(IOUT, "()");
    for (int k = 1; k <= std::min(5, NMP); ++k)
      unitio::WRITE(IOUT, R"f((11X," PROP(",I2,")  ",A,E14.6E3))f", k, kPropLabel[k - 1], P(k));
    for (int k = 6; k <= NMP; ++k)
      unitio::WRITE(IOUT, R"f((11X," PROP(",I2,")  FURTHER VALUE . . . . . . . =",E14.6E3))f", k,
                    P(k));
  } else if (MTMOD >= 7 && MTMOD <= 9) {
    if (NMPS == NMOS) {
      LAYANG(&P(1), &ANGLAY(1, s), NGT, IOUT);
    } else {
      WRTMSG("WARNING: MATERIAL SET NUMBER IS DIFFERENT FROM");
      WRTMSG("         FIBER ORIENTATION SET NUMBER !       ");
      WRTMSG("         IT SHOULD NOT OCCUR FOR MTMOD=8.CHECK");
      LAYTAB(&P(1), NGT, IOUT);
    }
  } else if (MTMOD == 10) {
    MATL10(&P(1), IOUT);
  } else if (MTMOD == 11) {
    MATL11(&P(1), IOUT);
  }
}

}  // namespace

void MATL10(const double* P, const int& IOUT) {
  unitio::WRITE(IOUT, "(3E12.3E3,3F6.3,2E12.3E3,/,2E12.3E3,6F6.3)", arr(P, 16));
}

void MATL11(const double* P, const int& IOUT) {
  unitio::WRITE(IOUT, "(7E18.3E3)", arr(P, 21));
}

void LAYANG(const double* P_, const double* ANG_, const int& NGT, const int& IOUT) {
  F1<const double> P(P_), ANG(ANG_);
  const auto v = [&](int j, int k) { return P(kLayer * (j - 1) + k); };
  unitio::WRITE(
      IOUT,
      R"f((/,"LAY",6X,"E1",7X,"V12",11X,"DE",12X,"E2",11X,"G12",11X,"G13",11X,"G23",8X,"ANGLE"))f");
  for (int j = 1; j <= NGT; ++j)
    unitio::WRITE(IOUT, "(I2,E14.6E3,1X,F7.5,5(E14.6E3),3X,F6.1)", j, v(j, 1), v(j, 2), v(j, 5),
                  v(j, 6), v(j, 7), v(j, 8), v(j, 9), ANG(j));
}

void LAYTAB(const double* P_, const int& NGT, const int& IOUT) {
  F1<const double> P(P_);
  unitio::WRITE(
      IOUT,
      R"f((/,"LAY",6X,"E1",7X,"V12",7X,"C1",6X,"C2",11X,"DE",12X,"E2",11X,"G12",11X,"G13",11X,"G23",8X,"H"))f");
  for (int j = 1; j <= NGT; ++j)
    unitio::WRITE(IOUT, "(I2,E14.6E3,1X,F7.5,2(1X,F8.4),5(E14.6E3),1X,F9.7)", j,
                  arr(&P(kLayer * (j - 1) + 1), kLayer));
}

namespace {

void listGeometricSet(int IOUT, int s, const F1<const double>& T, int NNM, int NGQ) {
  unitio::WRITE(IOUT, R"f((/,/,19X,"GEOMETRIC PROPERTIES FOR SET NUMBER ",I6,/,19X,42("-"),/))f",
                s);
  for (int k = 1; k <= std::min(NNM, NGQ); ++k)
    unitio::WRITE(IOUT, R"f((11X," THICKNESS(",I2,") . . . . . . . . . . . . =",E14.6E3))f", k,
                  T(k));
  if (NGQ > 8)
    unitio::WRITE(IOUT, R"f((/,11X," MIDSURFACE ECCENTRICITY . . . . . . . =",E14.6E3))f", T(9));
  if (NGQ == 18)
    unitio::WRITE(
        IOUT,
        R"f((/,11X,"PROJECTION OF NORMAL AT NODE 1 - X . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 1 - Y . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 1 - Z . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 2 - X . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 2 - Y . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 2 - Z . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 3 - X . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 3 - Y . . =",E14.6E3,/,11X,"PROJECTION OF NORMAL AT NODE 3 - Z . . =",E14.6E3))f",
        arr(&T(10), 9));
}

constexpr const char* kConnectivityHeading =
    R"f((/,/,21X,38("*"),/,21X,"*",36X,"*",/,21X,"*       ELEMENT CONNECTIVITIES       *",/,21X,"* MATERIAL AND GEOMETRIC SET NUMBERS *",/,21X,"*",36X,"*",/,21X,38("*"),/,/,21X,"MPS = MATERIAL   PROPERTY  SET NUMBER",/,21X,"GPS = GEOMETRIC  PROPERTY  SET NUMBER",/,21X,"MOS = MATERIAL ORIENTATION SET NUMBER",/,21X,"BIR = TIME STEP FOR ELEMENT BIRTH",/,21X,"DEA = TIME STEP FOR ELEMENT DEATH",/,/,/," ELEM  MPS  GPS  MOS  BIR  DEA ",7(A4,I1,1X),A4,I2,/,1X,79("-"),/))f";

// ---- the layered sections of model 8 ----

// The layered sets of one group, integrated through the thickness for each pair of material
// set and geometric set the elements use: the first pair of a set completes it in PROPM, every
// later pair must give the same section.
class LayeredSections {
 public:
  LayeredSections(const F2<double>& PROPM, int NMP, int NMPS, int NGT, int NWG, int NWA)
      : propm_(PROPM),
        nmp_(NMP),
        nmps_(NMPS),
        ngt_(NGT),
        nwg_(NWG),
        nwa_(NWA),
        raw_(PROPM.data(), PROPM.data() + int64_t{NMP} * NMPS),
        first_(static_cast<size_t>(NMPS), 0),
        firstGps_(first_) {}

  // Element LABEL of material set MPS and geometric set GPS (thickness PROPG(1, GPS)), WAE its
  // working array (the layer angles at 3 NWG + j).
  void element(int label, int mps, int gps, const F2<double>& PROPG, const double* WAe) {
    if (mps < 1 || mps > nmps_) return;
    const int NGPS = static_cast<int>(PROPG.columns());
    if (!pairs_.insert(int64_t{mps} * (int64_t{NGPS} + 1) + gps).second) return;
    if (ngt_ < 7) {
      WRTMSG("NGT MUST BE LARGER THAN 7 FOR MTMOD=8!");
      STPRUN("STOP");
    }
    const std::string at = groupText() + ": ELEMENT " + str(label) + " OF MATERIAL SET " + str(mps);
    if (gps < 1 || gps > NGPS)
      materialError(4, gps, NGPS,
                    at + ": A LAYERED SECTION NEEDS THE THICKNESS OF A GEOMETRIC SET, SET " +
                        str(gps) + " OF " + str(NGPS));
    if (int64_t{3} * nwg_ + ngt_ > nwa_)
      materialError(1, 0, 0,
                    at + ": THE LAYER ANGLES NEED " + str(int64_t{3} * nwg_ + ngt_) +
                        " WORDS PER ELEMENT, NWA IS " + str(nwa_));
    const double t = PROPG(1, gps);
    F2<const double> RAW(raw_.data(), nmp_, nmps_);
    double ds_[kSection];
    F1<double> ds(ds_, kSection);
    double vnum = 0.0, vnue = 0.0, rhom = 0.0;
    static constexpr int kModel = 8;
    materialServices().layint(ngt_, nwg_, nwa_, nmp_, kModel, t, WAe, &RAW(1, mps), ds_, vnum, vnue,
                              rhom);

    F1<double> P(&propm_(1, mps), nmp_);
    F1<int> first(first_.data(), nmps_), firstGps(firstGps_.data(), nmps_);
    if (firstGps(mps) == 0) {
      first(mps) = label;
      firstGps(mps) = gps;
      ZEROD(&P(1), nmp_);
      for (int k = 1; k <= kSection; ++k) P(k) = ds(k);
      for (int j = 1; j <= ngt_; ++j) {
        const int r = kLayer * (j - 1), q = 58 + 6 * j;
        P(q + 1) = RAW(r + 1, mps);   // E1
        P(q + 2) = RAW(r + 6, mps);   // E2
        P(q + 3) = RAW(r + 2, mps);   // V12
        P(q + 4) = RAW(r + 7, mps);   // G12
        P(q + 5) = RAW(r + 9, mps);   // G23
        P(q + 6) = RAW(r + 10, mps);  // H
      }
      P(nmp_ - 2) = vnue;
      P(nmp_ - 1) = rhom;
      P(nmp_) = vnum;
      return;
    }
    bool same = P(nmp_ - 2) == vnue && P(nmp_ - 1) == rhom && P(nmp_) == vnum;
    for (int k = 1; k <= kSection && same; ++k) same = P(k) == ds(k);
    if (!same)
      materialError(1, 0, 0,
                    at + " AND GEOMETRIC SET " + str(gps) + " (THICKNESS " + num(t) +
                        ") NEEDS ANOTHER SECTION THAN ELEMENT " + str(first(mps)) +
                        " OF GEOMETRIC SET " + str(firstGps(mps)) +
                        "; A MATERIAL SET HOLDS ONE SECTION: GIVE EACH SECTION A SET OF ITS OWN");
  }

 private:
  F2<double> propm_;
  int nmp_, nmps_, ngt_, nwg_, nwa_;
  std::vector<double> raw_;            // the sets as read
  std::vector<int> first_, firstGps_;  // per set: label and geometric set of its first element
  std::unordered_set<int64_t> pairs_;  // (material set, geometric set) pairs integrated
};

// ---- values of a set as read ----

// The moduli among the values of a layer (E1, V12, C1, C2, DE, E2, G12, G13, G23, H) and of
// an orthotropic set of model 10 (E1, E2, E3, three Poisson's ratios, G12, G13, G23, ...).
struct Modulus {
  int k;  // position
  const char* name;
};
constexpr Modulus kLayerModuli[] = {{1, "E1"}, {6, "E2"}, {7, "G12"}, {8, "G13"}, {9, "G23"}};
constexpr Modulus kOrthotropicModuli[] = {{1, "E1"}, {2, "E2"}, {3, "E3"},
                                          {7, "G12"}, {8, "G13"}, {9, "G23"}};

// The values a set of model MTMOD takes as read: N values (for the layered models LAYERS
// layers of ten) from line FIRST on. Every value must be a finite number; an isotropic set
// needs a positive Young's modulus and a Poisson's ratio above -1 and below 0.5, an
// orthotropic one positive moduli (a Poisson's ratio of orthotropic constants may exceed 0.5).
void checkSet(const double* P_, int s, int MTMOD, int N, int LAYERS, int FIRST) {
  const std::string record =
      "MATERIAL SET " + str(s) + " OF ELEMENT GROUP " + str(engineState().GRPCTL.IGRP);
  // Values per line of the set's records.
  const int perLine = MTMOD == 10 ? 8 : MTMOD == 11 ? 7 : 5;
  requireFinite(record, "VALUE", P_, N, FIRST, perLine);
  F1<const double> P(P_, N);
  const auto lineOf = [&](int k) { return FIRST + (k - 1) / perLine; };
  const auto positive = [&](int k, const std::string& name) {
    if (k <= N && !(P(k) > 0.0)) refuseValue(record, lineOf(k), name, P(k), "MUST BE ABOVE 0");
  };
  if (MTMOD == 1 || MTMOD == 3 || MTMOD == 4) {
    positive(1, "YOUNG'S MODULUS YM");
    if (N >= 2 && !(P(2) > -1.0 && P(2) < 0.5))
      refuseValue(record, lineOf(2), "POISSON'S RATIO PR", P(2),
                  "MUST BE ABOVE -1 AND BELOW 0.5");
  } else if (MTMOD == 2) {
    positive(1, "MODULUS E1");
  } else if (MTMOD >= 7 && MTMOD <= 9) {
    for (int j = 1; j <= LAYERS; ++j)
      for (const Modulus& m : kLayerModuli)
        positive(kLayer * (j - 1) + m.k, "LAYER " + str(j) + " MODULUS " + m.name);
  } else if (MTMOD == 10) {
    for (const Modulus& m : kOrthotropicModuli) positive(m.k, std::string("MODULUS ") + m.name);
  }
}

}  // namespace

MaterialServices& materialServices() {
  static MaterialServices services;
  return services;
}

void resetMaterialServices() {
  materialServices() = MaterialServices{};
}

void materialError(int CODE, int I1, int I2, std::string_view CONTEXT) {
  ERRMSG(CODE, I1, I2, 0.0, 0.0, CONTEXT, 3);
  STPRUN("STOP");
}

int layeredSetSize(int MTMOD, int NGT, int NMP) {
  int64_t n = NGT < 16 ? 160 : std::max<int64_t>(NMP, 10 * int64_t{NGT});
  if (MTMOD == 8 || MTMOD == 9) n = std::max<int64_t>(n, kSection + 6 * int64_t{NGT} + 3);
  return static_cast<int>(std::min<int64_t>(n, INT32_MAX));
}

void MATINP(double* PROPM_, const int* NPCRV, const int* KCRV, const int& MTMOD, const int& NMPS,
            const int& NMP, const int& NGT, const int& IINP) {
  if (NMPS < 1) return;
  int& LINECT = engineState().SOLOPT.LINECT;
  if (MTMOD < 1 || MTMOD > 11)
    materialError(1, 0, 0, groupText() + ": MATERIAL MODEL " + str(MTMOD) + " IS NOT 1 TO 11");
  const bool layered = MTMOD >= 7 && MTMOD <= 9;
  if (layered && NGT < 1)
    materialError(1, 0, 0, groupText() + ": A LAYERED MATERIAL NEEDS LAYERS, NGT IS " + str(NGT));

  // Values a set stores (the curve-based sets are checked as they are read).
  int64_t need = 0;
  if (layered) need = kLayer * int64_t{NGT};
  if (MTMOD == 8 || MTMOD == 9) need = std::max<int64_t>(need, kSection + 6 * int64_t{NGT} + 3);
  if (MTMOD == 10) need = 22;
  if (MTMOD == 11) need = 21;
  if (need > NMP)
    materialError(1, 0, 0,
                  groupText() + ": MATERIAL MODEL " + str(MTMOD) +
                      (layered ? " WITH " + str(NGT) + " LAYERS" : std::string()) + " STORES " +
                      str(need) + " VALUES PER SET, NMP IS " + str(NMP));
  if (NMP < 1) return;

  F2<double> PROPM(PROPM_, NMP, NMPS);
  const int halfLayers = (NGT + 1) / 2;  // layers given for a symmetric lay-up
  for (int s = 1; s <= NMPS; ++s) {
    double* P = &PROPM(1, s);
    const int first = LINECT + 1;  // the set's first line
    switch (MTMOD) {
      case 1:
      case 2:
      case 3:
      case 4:
        LINECT += (NMP + 4) / 5;
        readInputRecord("ELEDEF", 17, IINP, "(5D16.10)", arr(P, NMP));
        checkSet(P, s, MTMOD, NMP, NGT, first);
        break;
      case 5:
      case 6:
        HYPINP(P, NPCRV, KCRV, NMP, IINP);
        break;
      case 7:
      case 8:
      case 9: {
        const int n = kLayer * (MTMOD == 9 ? NGT : halfLayers);
        LINECT += (n + 4) / 5;
        readInputRecord("ELEDEF", 17, IINP, "(5D16.10)", arr(P, n));
        checkSet(P, s, MTMOD, n, n / kLayer, first);
        if (MTMOD != 9)
          for (int j = 1; j <= NGT / 2; ++j)
            VECCPY(&PROPM(kLayer * (j - 1) + 1, s), &PROPM(kLayer * (NGT - j) + 1, s), kLayer);
        break;
      }
      case 10:
        LINECT += 2;
        readInputRecord("ELEDEF", 17, IINP, "(3D15.7,3F8.5,2D15.7,/,2D15.7,6F10.6)", arr(P, 16));
        checkSet(P, s, MTMOD, 16, NGT, first);
        break;
      default:  // 11
        LINECT += 3;
        readInputRecord("ELEDEF", 17, IINP, "(7D15.7)", arr(P, 21));
        checkSet(P, s, MTMOD, 21, NGT, first);
        break;
    }
  }
}

void ELGOUT(const int* NODEXT_, const int* INFEL_, double* PROPM_, double* PROPG_, double* WA_,
            const int* LM_, const int& NGT, const int& NSN, const int& NSNMAX, const int& NELMAX,
            const int& NMOS, const int& IOUT, const int& /*NMAXEL*/, const double* ANGMOS_,
            const double* ANGLAY_) {
  EngineState& E = engineState();
  GrpctlBlock& G = E.GRPCTL;
  const int ITYPE = G.ITYPE, NELE = G.NELE, NMPS = G.NMPS, NGPS = G.NGPS, NMP = G.NMP, NGQ = G.NGQ,
            NNM = G.NNM, NDF = G.NDF, NWG = G.NWG, NWA = G.NWA;
  int MTMOD = G.MTMOD;
  const bool list = E.RUNOPT.IXTOUT == 2;
  const bool sets = NMPS >= 1 && NMP >= 1;
  F1<const int> NODEXT(NODEXT_, NSN);
  F2<const int> INFEL(INFEL_, NELE, 10);
  F2<const int> LM(LM_, NDF, NELE);
  F1<const double> ANGMOS(ANGMOS_, kOrientSets);
  F2<const double> ANGLAY(ANGLAY_, kLayerRows, kOrientSets);
  // The sets as columns (a group without sets has none to address).
  F2<double> PROPM(PROPM_, std::max(NMP, 1), sets ? NMPS : 0);
  F2<double> PROPG(PROPG_, std::max(NGQ, 1), NGQ >= 1 ? NGPS : 0);
  F2<double> WA(WA_, std::max(NWA, 1), NWA >= 1 ? NELE : 0);
  const auto set = [&](int s) { return F1<const double>(&PROPM(1, s), NMP); };

  // 1. The curve-based sets.
  if (sets && (MTMOD == 5 || MTMOD == 6))
    for (int s = 1; s <= NMPS; ++s) CRVSUM(&PROPM(1, s), NMP, IOUT, s);

  // 2. Material sets.
  if (list && sets && MTMOD >= 1 && MTMOD <= 11)
    for (int s = 1; s <= NMPS; ++s)
      listMaterialSet(IOUT, s, MTMOD, set(s), NMP, NGT, NMPS, NMOS, ANGLAY);

  // 3. Geometric sets: the space-frame sections at every level.
  if (ITYPE == 5) {
    materialServices().bmsect(PROPG_, NGPS, NGQ, IOUT);
  } else if (list && ITYPE >= 6 && ITYPE <= 9 && NGQ >= 1) {
    for (int s = 1; s <= NGPS; ++s)
      listGeometricSet(IOUT, s, F1<const double>(&PROPG(1, s), NGQ), NNM, NGQ);
  }

  // 4. Orientation angles.
  if (list && NMOS > 0 && ITYPE != 10) {
    if (MTMOD == 1 || MTMOD == 2 || MTMOD == 5) {
      unitio::WRITE(
          IOUT,
          R"f((/,/,23X,"MATERIAL ORIENTATION ANGLES (DEGS)",/,23X,34("-"),/,/,5(" SET NO  ANGLE  "),/,78("-"),/))f");
      // Five (set, angle) pairs per line: one statement over all pairs, the edit list
      // reverting for each line.
      std::vector<int> no_(static_cast<size_t>(NMOS));
      std::vector<double> angle_(static_cast<size_t>(NMOS));
      F1<int> no(no_.data(), NMOS);
      F1<double> angle(angle_.data(), NMOS);
      std::vector<unitio::Item> items;
      items.reserve(2 * static_cast<size_t>(NMOS));
      for (int s = 1; s <= NMOS; ++s) {
        no(s) = s;
        angle(s) = ANGMOS(s);
        items.push_back({unitio::Item::I32, &no(s), 1, 1, 0});
        items.push_back({unitio::Item::R64, &angle(s), 1, 1, 0});
      }
      unitio::detail::writeUnit(IOUT, unitio::editList("(5(1X,I4,F9.2,2X))"), items.data(),
                                static_cast<int>(items.size()), true);
    } else if (MTMOD >= 7 && MTMOD <= 9 && NMPS != NMOS) {
      unitio::WRITE(IOUT, R"f((/,/,23X,"MATERIAL ORIENTATION ANGLES (DEGS)",/))f");
      for (int s = 1; s <= NMOS; ++s) {
        unitio::WRITE(IOUT, R"f((1X," SET ",I6))f", s);
        unitio::WRITE(IOUT, "(1X,10(F7.3,1X))", arr(&ANGLAY(1, s), std::min(NGT, kLayerRows)));
      }
    }
  }

  // 5. Connectivity heading.
  if (list)
    unitio::WRITE(IOUT, kConnectivityHeading, "NODE", 1, "NODE", 2, "NODE", 3, "NODE", 4, "NODE", 5,
                  "NODE", 6, "NODE", 7, "NODE", 8);

  // 6. The elements in input order; model 9 is kept as 8, and the layered sets of model 8
  // are integrated for the pairs of material and geometric set the elements use.
  if (MTMOD == 9) G.MTMOD = MTMOD = 8;
  const bool narrow = NSNMAX <= kNarrowLimit && NELMAX <= kNarrowLimit;
  const unitio::EditList& row =
      unitio::editList(narrow ? "(I7,5I5,10I6,:,/,(32X,10I6))" : "(I10,5I5,10I10,:,/,(35X,10I10))");
  std::optional<LayeredSections> layers;
  if (MTMOD == 8 && sets) layers.emplace(PROPM, NMP, NMPS, NGT, NWG, NWA);
  std::vector<int> labels(static_cast<size_t>(std::max(NNM, 0)));
  for (int e = 1; e <= NELE; ++e) {
    if (NWA >= 1) WA(1, e) = 0.0;
    if (list) {
      for (int j = 1; j <= NNM; ++j) {
        const int n = LM(j, e);
        labels[static_cast<size_t>(j - 1)] = n >= 1 && n <= NSN ? NODEXT(n) : 0;
      }
      int high = 0;
      const int label = ISPLIT(INFEL(e, 1), high, kLabelDigits);
      unitio::WRITE(IOUT, row, label, INFEL(e, 2), INFEL(e, 3), INFEL(e, 6), INFEL(e, 4),
                    INFEL(e, 5), arr(labels.data(), NNM));
    }
    if (layers)
      layers->element(INFEL(e, 1), INFEL(e, 2), INFEL(e, 3), PROPG, NWA >= 1 ? &WA(1, e) : nullptr);
  }

  // 7. Orthotropic sets into the stiffness in global axes, the density in word 22.
  if (MTMOD == 10 && sets)
    for (int s = 1; s <= NMPS; ++s) MATPRE(&PROPM(1, s), NMP, s);
}
