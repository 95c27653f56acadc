// Small routines of the equilibrium-iteration module.
#include "solution/eqaux.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "control/msgstop.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

void STPFAC(double* RFAC_, const int& K, const double& FAC, const double& SIGN, const int& ISW) {
  constexpr double kTiny = 1e-10;
  constexpr double kSmallest = static_cast<double>(0.001f);
  F1<double> RFAC(RFAC_, std::max(K, 1));
  double f = FAC * RFAC(1);
  // With ISW 1 the product's own sign is dropped: FAC RFAC(1) = -0.5 and SIGN = 2 give 0.5. A SIGN
  // of zero counts as positive.
  if (ISW == 1) f = std::copysign(std::fabs(f), SIGN < 0.0 ? -1.0 : 1.0);
  if (std::fabs(f) < kTiny) f = kSmallest;
  RFAC(K) = f;
}

int EQCNT(const int* LM_, const int& NDF, const int& NELE, const int& NEQ, int* ICNT_,
          int* INUM_) {
  F2<const int> LM(LM_, std::max(NDF, 1));
  F1<int> ICNT(ICNT_, NEQ), INUM(INUM_, NEQ);
  for (int e = 1; e <= NEQ; ++e) ICNT(e) = 0;
  for (int iel = 1; iel <= NELE; ++iel)
    for (int k = 1; k <= NDF; ++k) {
      const int e = LM(k, iel);
      // Must come before ICNT is indexed: words outside 1..NEQ have no counter.
      if (e < 1 || e > NEQ) continue;
      bool before = false;
      // Looks back only within the same column, so no marker array is needed; a column 4, 7, 4
      // adds one to equation 4 and one to 7.
      for (int j = 1; j < k && !before; ++j) before = LM(j, iel) == e;
      if (!before) ++ICNT(e);
    }
  int count = 0;
  // Counts 2, 0, 1 give INUM 1, 0, 2 and the return value 2.
  for (int e = 1; e <= NEQ; ++e) INUM(e) = ICNT(e) > 0 ? ++count : 0;
  return count;
}

void AMGDMP(const int& N, const int& NNZ, const int* IA_, const int* JA_, const double* A_,
            const double* B_) {
  constexpr int kUnit = 33;
  unitio::OpenRequest req;
  req.file = "amg.dat";
  req.status = unitio::FileStatus::Unknown;
  if (unitio::unitOpen(kUnit, req) != 0) {
    WRTMSG(" AMGDMP: THE FILE amg.dat CANNOT BE OPENED ON UNIT 33; THE SYSTEM IS NOT WRITTEN");
    return;
  }
  // N is widened first so that N + 1 is formed in 64 bits.
  F1<const int> IA(IA_, int64_t{N} + 1), JA(JA_, NNZ);
  F1<const double> A(A_, NNZ), B(B_, N);
  unitio::WRITE(kUnit, "(2I10)", N, NNZ);
  for (int i = 1; i <= N + 1; ++i) unitio::WRITE(kUnit, "(I10)", IA(i));
  // E15.5 keeps five significant digits, so the values on the file are rounded: 1/3 is read back
  // as 0.33333.
  for (int k = 1; k <= NNZ; ++k) unitio::WRITE(kUnit, "(E15.5,I10)", A(k), JA(k));
  for (int i = 1; i <= N; ++i) unitio::WRITE(kUnit, "(E15.5)", B(i));
  unitio::unitClose(kUnit);
}
