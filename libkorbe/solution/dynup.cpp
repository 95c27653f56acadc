// The dynamic time-integration updates of a Newmark or Wilson-theta step: the effective
// stiffness, the effective load of the step start, the inertia and damping forces of an
// iterate, and the update of accelerations, velocities and displacements at the step end.
//
// Stiffness-file records: the assembled stiffness block j at NBLOCK + j; the mass either as
// one lumped vector of NEQ values at 2 NBLOCK + 1 or, consistent (IMASS 3), as skyline blocks
// at 2 NBLOCK + j. The sparse forms (DYNSP1, DYNSP3, DYNSPF) take the stiffness and the mass
// from the sparse storage instead. The damping is C = ADAMP M + BDAMP K (IDAMP > 0) and, with a lumped mass,
// the nodal dampers of the load file.
#include "solution/dynup.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "solution/skysol.h"
#include "unitio/fview.h"

namespace {

// Record of the nodal dampers on the load file, after the 3 NLC + 3 records before it.
constexpr int kRecDampers = 4;

int blockWords(int n, int NWPR) {
  return clampWord(int64_t{n} * NWPR);
}

// LOAD = LOAD + D (cu U + cv V + ca A) for the nodal dampers D of a lumped mass, read from the
// load file into SCRATCH; nothing without dampers or with a consistent mass (whose effective
// stiffness holds no dampers either). U may be null when cu is 0.
void nodalDamperForces(double* SCRATCH_, double* LOAD_, const double* U_, double cu,
                       const double* V_, double cv, const double* A_, double ca, int NEQ,
                       int NWPR) {
  EngineState& E = engineState();
  const DyndatBlock& D = E.DYNDAT;
  if (D.IDAMPN <= 0 || D.IMASS > 2 || NEQ < 1) return;
  const IounitBlock& U = E.IOUNIT;
  RANDRD(SCRATCH_, E.LODCTL.INDLO.data(), U.IULO, U.IUOUT, 3 * E.LODCTL.NLC + kRecDampers,
         blockWords(NEQ, NWPR), U.LINDLO);
  F1<const double> d(SCRATCH_, NEQ), v(V_, NEQ), a(A_, NEQ);
  F1<double> load(LOAD_, NEQ);
  for (int i = 1; i <= NEQ; ++i) load(i) += d(i) * (cv * v(i) + ca * a(i));
  if (!U_) return;
  F1<const double> u(U_, NEQ);
  for (int i = 1; i <= NEQ; ++i) load(i) += d(i) * cu * u(i);
}

// Coefficients of the mass matrix as SKYMUL takes them: a lumped mass is one vector of NEQ
// values on the file, whatever NWM counts (a dynamic analysis without eigenvalues keeps NWM at
// the stiffness matrix's count).
int massCoefficients(int NWM, int NEQ) {
  return engineState().DYNDAT.IMASS <= 2 ? NEQ : NWM;
}

// The buffer the mass is read into: BB for the blocks of a consistent mass; for a lumped one a
// vector of NEQ values of its own, since BB may be a block shorter than the equation count.
double* massBuffer(std::vector<double>& own, double* BB, bool lumped, int NEQ) {
  if (!lumped) return BB;
  own.assign(static_cast<size_t>(std::max(NEQ, 1)), 0.0);
  return own.data();
}

// LOAD = LOAD + M X (KBLOCK 2 NBLOCK, NWM coefficients, B as the buffer) or + K X (KBLOCK
// NBLOCK, NWK coefficients, AA as the buffer).
void addProduct(const int* MAXA, const int* NCOL, int* INDEX, double* BUF, const double* X,
                double* LOAD, int first, int IOUT, int IUKF, int NW, int NWPR, int NBLOCK,
                int ISTOR, int NEQ, int LIND, int KREAD) {
  int kblock = first;
  const int one = 1, accumulate = 1, unused = 0;
  SKYMUL(MAXA, NCOL, INDEX, BUF, X, LOAD, kblock, IOUT, IUKF, NW, NWPR, unused, NBLOCK, ISTOR, NEQ,
         one, NEQ, LIND, KREAD, accumulate);
}

}  // namespace

void DYNUP1(const int* MAXA_, const int* NCOL_, int* INDEX, const double* DAMPER_, double* AA_,
            double* BB_, const int& IOUT, const int& IUKF, const int& NEQ, const int& /*IDUM1*/,
            const int& /*IDUM2*/, const int& NBLOCK, const int& ISTOR, const int& IMASS,
            const int& IDAMPN, const int& IDAMP, const double& ADAMP, const double& BDAMP,
            const double& A0, const double& A1, const int& NWPR, const int& LIND) {
  double sK = 1.0, sM = A0;
  if (IDAMP > 0) {
    sK = 1.0 + BDAMP * A1;
    sM = A0 + A1 * ADAMP;
  }
  const bool lumped = IMASS <= 2;
  const int nw = blockWords(ISTOR, NWPR);
  std::vector<double> lumpedMass;
  double* mass = massBuffer(lumpedMass, BB_, lumped, NEQ);
  if (lumped) RANDRD(mass, INDEX, IUKF, IOUT, 2 * NBLOCK + 1, blockWords(NEQ, NWPR), LIND);
  F1<const double> DAMPER(DAMPER_, IDAMPN > 0 ? NEQ : 0);
  F1<const int> MAXA(MAXA_, NEQ + 1), NCOL(NCOL_, NBLOCK);
  F1<double> AA(AA_, ISTOR);
  int last = 0;
  for (int j = 1; j <= NBLOCK; ++j) {
    const int first = last + 1;
    last += NCOL(j);
    RANDRD(AA_, INDEX, IUKF, IOUT, NBLOCK + j, nw, LIND);
    if (!lumped) {
      RANDRD(BB_, INDEX, IUKF, IOUT, 2 * NBLOCK + j, nw, LIND);
      F1<const double> BB(BB_, ISTOR);
      for (int m = 1; m <= ISTOR; ++m) AA(m) = sK * AA(m) + sM * BB(m);
    } else {
      // The block's coefficients scaled, the masses and dampers on its diagonal.
      F1<const double> BB(mass, NEQ);
      const int ma0 = MAXA(first) - 1;
      const int ncoef = MAXA(last + 1) - MAXA(first);
      for (int m = 1; m <= ncoef; ++m) AA(m) *= sK;
      for (int n = first; n <= last; ++n) {
        double add = sM * BB(n);
        if (IDAMPN > 0) add += A1 * DAMPER(n);
        AA(MAXA(n) - ma0) += add;
      }
    }
    RANDWR(AA_, INDEX, IUKF, IOUT, NBLOCK + j, nw, LIND);
  }
}

namespace {

// The effective load of the step start (DYNUP3) on any storage: ADDK(X, LOAD) and ADDM(X,
// LOAD) add K X and M X to LOAD.
template <class AddK, class AddM>
void stepStartLoad(double* RE_, double* DISLI, const double* DISP_, const double* VEL_,
                   const double* ACC_, int NEQ, int IDAMP, double ADAMP, double BDAMP, double A0,
                   double A1, double A2, double A3, double A4, double A5, int KUTERM, int NWPR,
                   const AddK& addK, const AddM& addM) {
  if (NEQ < 1) return;
  F1<double> RE(RE_, NEQ);
  F1<const double> DISP(DISP_, NEQ), VEL(VEL_, NEQ), ACC(ACC_, NEQ);
  const bool withU = KUTERM == 0;
  double cU = A0, cV = A2, cA = A3;
  if (IDAMP > 0) {
    // The stiffness-proportional damping forces, BDAMP K (A1 U + A4 V + A5 A).
    for (int i = 1; i <= NEQ; ++i) {
      double s = A4 * VEL(i) + A5 * ACC(i);
      if (withU) s += A1 * DISP(i);
      RE(i) = BDAMP * s;
    }
    addK(RE_, DISLI);
    cU = A0 + A1 * ADAMP;
    cV = A2 + A4 * ADAMP;
    cA = A3 + A5 * ADAMP;
  }
  // The inertia and mass-proportional damping forces.
  for (int i = 1; i <= NEQ; ++i) {
    double s = cV * VEL(i) + cA * ACC(i);
    if (withU) s += cU * DISP(i);
    RE(i) = s;
  }
  addM(RE_, DISLI);
  // The nodal dampers, which the effective stiffness holds as A1 D.
  nodalDamperForces(RE_, DISLI, withU ? DISP_ : nullptr, A1, VEL_, A4, ACC_, A5, NEQ, NWPR);
}

// The inertia and damping forces of the current iterate (DYNEFF) on any storage.
template <class AddK, class AddM>
void iterateForces(double* RE_, const double* DISPI_, double* DISLI, const double* VEL_,
                   const double* ACC_, int NEQ, int IDAMP, double ADAMP, double BDAMP, double A0,
                   double A1, double A2, double A3, double A4, double A5, int NWPR,
                   const AddK& addK, const AddM& addM) {
  if (NEQ < 1) return;
  F1<double> RE(RE_, NEQ);
  F1<const double> DISPI(DISPI_, NEQ), VEL(VEL_, NEQ), ACC(ACC_, NEQ);
  if (IDAMP > 0) {
    for (int i = 1; i <= NEQ; ++i) RE(i) = BDAMP * (-A1 * DISPI(i) + A4 * VEL(i) + A5 * ACC(i));
    addK(RE_, DISLI);
  }
  const double cU = A0 + A1 * ADAMP, cV = A2 + A4 * ADAMP, cA = A3 + A5 * ADAMP;
  for (int i = 1; i <= NEQ; ++i) RE(i) = -cU * DISPI(i) + cV * VEL(i) + cA * ACC(i);
  addM(RE_, DISLI);
  nodalDamperForces(RE_, DISLI, DISPI_, -A1, VEL_, A4, ACC_, A5, NEQ, NWPR);
}

// LOAD(1..N) += S X for the symmetric matrix S of the sparse storage (upper triangle by rows,
// diagonal first), or for the diagonal S(1..N) when DIAGONAL.
void addSparseProduct(const int* IA_, const int* JA_, const double* S_, const double* X_,
                      double* LOAD_, int N, bool diagonal) {
  F1<const double> S(S_), X(X_);
  F1<double> LOAD(LOAD_, N);
  if (diagonal) {
    for (int i = 1; i <= N; ++i) LOAD(i) += S(i) * X(i);
    return;
  }
  F1<const int> IA(IA_, int64_t{N} + 1), JA(JA_);
  for (int i = 1; i <= N; ++i) {
    double sum = S(IA(i)) * X(i);
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      const int j = JA(p);
      sum += S(p) * X(j);
      LOAD(j) += S(p) * X(i);
    }
    LOAD(i) += sum;
  }
}

// The products with the stiffness and the mass blocks on the stiffness file that the
// effective loads add: LOAD += K X and LOAD += M X.
struct SkylineProducts {
  const int* MAXA;
  const int* NCOL;
  int* INDEX;
  double* AA;
  double* BB;
  int IOUT, IUKF, NEQ, NBLOCK, NWK, NWM, ISTOR, NWPR, LIND, KREAD;
  std::vector<double> lumpedMass;
  void addK(const double* X, double* LOAD) {
    addProduct(MAXA, NCOL, INDEX, AA, X, LOAD, NBLOCK, IOUT, IUKF, NWK, NWPR, NBLOCK, ISTOR, NEQ,
               LIND, KREAD);
  }
  void addM(const double* X, double* LOAD) {
    double* mass = massBuffer(lumpedMass, BB, engineState().DYNDAT.IMASS <= 2, NEQ);
    addProduct(MAXA, NCOL, INDEX, mass, X, LOAD, 2 * NBLOCK, IOUT, IUKF,
               massCoefficients(NWM, NEQ), NWPR, NBLOCK, ISTOR, NEQ, LIND, KREAD);
  }
};

}  // namespace

void DYNUP3(const int* MAXA, const int* NCOL, int* INDEX, double* RE_, double* DISLI,
            const double* DISP_, const double* VEL_, const double* ACC_, double* AA, double* BB,
            const int& IOUT, const int& IUKF, const int& NEQ, const int& /*IDUM1*/,
            const int& /*IDUM2*/, const int& NBLOCK, const int& NWK, const int& NWM,
            const int& ISTOR, const int& IDAMP, const double& ADAMP, const double& BDAMP,
            const double& A0, const double& A1, const double& A2, const double& A3,
            const double& A4, const double& A5, const int& KUTERM, const int& NWPR, const int& LIND,
            const int& KREAD) {
  SkylineProducts p{MAXA, NCOL, INDEX, AA, BB, IOUT, IUKF, NEQ, NBLOCK, NWK, NWM, ISTOR, NWPR,
                    LIND, KREAD, {}};
  const auto addK = [&](const double* X, double* LOAD) { p.addK(X, LOAD); };
  const auto addM = [&](const double* X, double* LOAD) { p.addM(X, LOAD); };
  stepStartLoad(RE_, DISLI, DISP_, VEL_, ACC_, NEQ, IDAMP, ADAMP, BDAMP, A0, A1, A2, A3, A4, A5,
                KUTERM, NWPR, addK, addM);
}

void DYNEFF(const int* MAXA, const int* NCOL, int* INDEX, double* AA, double* BB, double* RE_,
            const double* DISPI_, double* DISLI, const double* VEL_, const double* ACC_,
            const int& IOUT, const int& IUKF, const int& NEQ, const int& /*IDUM1*/,
            const int& /*IDUM2*/, const int& NBLOCK, const int& NWK, const int& NWM,
            const int& ISTOR, const int& IDAMP, const double& ADAMP, const double& BDAMP,
            const double& A0, const double& A1, const double& A2, const double& A3,
            const double& A4, const double& A5, const int& NWPR, const int& LIND,
            const int& KREAD) {
  SkylineProducts p{MAXA, NCOL, INDEX, AA, BB, IOUT, IUKF, NEQ, NBLOCK, NWK, NWM, ISTOR, NWPR,
                    LIND, KREAD, {}};
  const auto addK = [&](const double* X, double* LOAD) { p.addK(X, LOAD); };
  const auto addM = [&](const double* X, double* LOAD) { p.addM(X, LOAD); };
  iterateForces(RE_, DISPI_, DISLI, VEL_, ACC_, NEQ, IDAMP, ADAMP, BDAMP, A0, A1, A2, A3, A4, A5,
                NWPR, addK, addM);
}

void DYNSP1(const int* IA_, const double* DAMPER_, double* AK_, const double* AM_, const int& N,
            const int& IMASS, const int& IDAMPN, const int& IDAMP, const double& ADAMP,
            const double& BDAMP, const double& A0, const double& A1) {
  if (N < 1) return;
  double sK = 1.0, sM = A0;
  if (IDAMP > 0) {
    sK = 1.0 + BDAMP * A1;
    sM = A0 + A1 * ADAMP;
  }
  F1<const int> IA(IA_, int64_t{N} + 1);
  F1<double> AK(AK_);
  F1<const double> AM(AM_);
  const int nnz = IA(N + 1) - 1;
  if (IMASS > 2) {
    for (int p = 1; p <= nnz; ++p) AK(p) = sK * AK(p) + sM * AM(p);
    return;
  }
  for (int p = 1; p <= nnz; ++p) AK(p) *= sK;
  F1<const double> DAMPER(DAMPER_, IDAMPN > 0 ? N : 0);
  for (int n = 1; n <= N; ++n) {
    double add = sM * AM(n);
    if (IDAMPN > 0) add += A1 * DAMPER(n);
    AK(IA(n)) += add;
  }
}

void DYNSP3(const int* IA, const int* JA, const double* AK, const double* AM, double* RE,
            double* DISLI, const double* DISP, const double* VEL, const double* ACC,
            const int& NEQ, const int& N, const int& IDAMP, const double& ADAMP,
            const double& BDAMP, const double& A0, const double& A1, const double& A2,
            const double& A3, const double& A4, const double& A5, const int& KUTERM,
            const int& NWPR) {
  const bool lumped = engineState().DYNDAT.IMASS <= 2;
  const auto addK = [&](const double* X, double* LOAD) {
    addSparseProduct(IA, JA, AK, X, LOAD, N, false);
  };
  const auto addM = [&](const double* X, double* LOAD) {
    addSparseProduct(IA, JA, AM, X, LOAD, N, lumped);
  };
  stepStartLoad(RE, DISLI, DISP, VEL, ACC, NEQ, IDAMP, ADAMP, BDAMP, A0, A1, A2, A3, A4, A5,
                KUTERM, NWPR, addK, addM);
}

void DYNSPF(const int* IA, const int* JA, const double* AK, const double* AM, double* RE,
            const double* DISPI, double* DISLI, const double* VEL, const double* ACC,
            const int& NEQ, const int& N, const int& IDAMP, const double& ADAMP,
            const double& BDAMP, const double& A0, const double& A1, const double& A2,
            const double& A3, const double& A4, const double& A5, const int& NWPR) {
  const bool lumped = engineState().DYNDAT.IMASS <= 2;
  const auto addK = [&](const double* X, double* LOAD) {
    addSparseProduct(IA, JA, AK, X, LOAD, N, false);
  };
  const auto addM = [&](const double* X, double* LOAD) {
    addSparseProduct(IA, JA, AM, X, LOAD, N, lumped);
  };
  iterateForces(RE, DISPI, DISLI, VEL, ACC, NEQ, IDAMP, ADAMP, BDAMP, A0, A1, A2, A3, A4, A5, NWPR,
                addK, addM);
}

void DYNUP2(const int* IPD_, double* DISPI_, double* DISP_, double* VEL_, double* ACC_,
            const int& NEQ, const int& IDYN, const double& DTPREV, const double& A6,
            const double& A7, const double& A8, const double& A9, const double& A10,
            const int& KINIT) {
  if (NEQ < 1) return;
  // A linear step solved for the total displacements: its increment.
  if (KINIT == 0) VECSUB(DISPI_, DISP_, DISPI_, NEQ);
  F1<const int> IPD(IPD_, NEQ);
  F1<const double> DU(DISPI_, NEQ);
  F1<double> DISP(DISP_, NEQ), VEL(VEL_, NEQ), ACC(ACC_, NEQ);
  if (IDYN == 2) {
    // Newmark; prescribed-motion equations keep the velocity and acceleration of their curve.
    for (int n = 1; n <= NEQ; ++n) {
      if (IPD(n) != 1) {
        const double anew = A6 * DU(n) + A7 * VEL(n) + A8 * ACC(n);
        VEL(n) += A9 * ACC(n) + A10 * anew;
        ACC(n) = anew;
      }
      DISP(n) += DU(n);
    }
    return;
  }
  // Wilson theta: the acceleration at the end of the step from the increment over theta dt,
  // then the velocity and displacement of the linear acceleration over dt.
  for (int n = 1; n <= NEQ; ++n) {
    const double a = ACC(n), v = VEL(n);
    double anew = a;
    if (IPD(n) != 1) {
      anew = A8 * a + A6 * DU(n) + A7 * v;
      ACC(n) = anew;
      VEL(n) = (a + anew) * A9 + v;
    }
    DISP(n) = DTPREV * v + DISP(n) + (anew + 2.0 * a) * A10;
  }
}

std::vector<double>& sparseMass() {
  static std::vector<double> mass;
  return mass;
}
