// Skyline storage set-up: equation numbers, element equation lists and column heights,
// diagonal addresses, blocks and their first coupling blocks.
#include "equations/skyset.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/printrt.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "equations/sparsk.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

using unitio::WRITE;

// Record of the equation table on the post-processing file.
constexpr int kIdRecord = 5;
// Disk space from which a linear analysis in many blocks is reported, in megabytes.
constexpr int kDiskReport = 100;
// Both limits are strict: with whole megabytes, the report in STOSIZ needs at least 101 megabytes
// and 6 blocks.
constexpr int kBlocksReport = 5;

}  // namespace

// The ID table holds NSF codes per node, node after node. It goes to the post-processing file
// before the print switch is tested, so a run without printing still has the record.
void EQNUM0(int* INDPP, const int* NODEXT_, int* ID_, const int* MHT, const int* NORDER,
            const int& NSN, const int& NSF, const int* IDOF_, const int& IOUT, const int& IUPO,
            const int& IPRT2, int& NEQ, int& NEQ1, const int& /*IDUM*/, const int& LINDPO) {
  NEQ = numberEquations(ID_, MHT, NORDER, NSN, NSF);
  NEQ1 = NEQ + 1;
  const int nid = NSN * NSF, krec = kIdRecord;
  RANDWR(ID_, INDPP, IUPO, IOUT, krec, nid, LINDPO);

  // IPRT2 carries two switches: the tens digit asks for this table, the units digit for the LM
  // print in LMSKYL. A value of 10 prints only this one, 1 only the other.
  if (IPRT2 / 10 == 0) return;
  WRITE(IOUT,
        "('1',/,/,/,30X,20('*'),/,30X,'*',18X,'*',/,30X,'* EQUATION NUMBERS *',/,30X,'*',18X,"
        "'*',/,30X,20('*'),/,/,/,/,22X,'JOINT NR.',10X,'DEGREE OF FREEDOM',/,/,22X,'IJ',9X,"
        "'DX',3X,'DY',3X,'DZ',3X,'RX',3X,'RY',3X,'RZ',/,22X,38('-'),/,/)");
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> NODEXT(NODEXT_, NSN), IDOF(IDOF_, 7);
  const unitio::EditList& row = unitio::editList("(19X,I5,6X,7I5)");
  for (int i = 1; i <= NSN; ++i) {
    int codes[7] = {};
    F1<int> K(codes, 7);
    // IDOF(j) is the printed column of the j-th stored freedom. With NSF = 3 and IDOF = 1, 2, 6
    // the third code lands under RZ, and the columns in between keep their 0.
    for (int j = 1; j <= NSF; ++j)
      if (IDOF(j) >= 1 && IDOF(j) <= 7) K(IDOF(j)) = ID(j, i);
    int high = 0;
    const int label = ISPLIT(NODEXT(i), high, 8);
    WRITE(IOUT, row, label, unitio::arr(codes, 7));
  }
}

// Takes the element groups one at a time and raises MHT to the largest height that a group asks
// for. MHT is not cleared here, so the caller must pass it initialised. On return the group
// arguments (ITYPE to NDF) hold the values of the last group, and are untouched when NEG is 0.
void LMSKYL(int* INDE, const int* ID, const int* LEST, int* MHT_, int* A, const int& /*NSN*/,
            const int& NEG, const int& /*NSF*/, const int* /*IDOF*/, int& LNU, int& LLM,
            const int& /*IDUM*/, int& ITYPE, int& LINK, int& NELE, int& NNM, int& NNF, int& NDF,
            const int& IOUT, const int& IUEL, const int& IPRT2, const int& /*IDUM2*/,
            const int& LINDEL) {
  EngineState& E = engineState();
  const GrpctlBlock& G = E.GRPCTL;
  // The length comes from the engine state and not from an argument, so NEQ must be set there
  // before the call.
  F1<int> MHT(MHT_, E.MODSIZ.NEQ);
  for (int g = 1; g <= NEG; ++g) {
    // LNU passes through the engine state: stored before the group is read and fetched again
    // afterwards, so each group starts from what the previous one left.
    E.POINTR.LNU = LNU;
    const GroupRows b = readGroupRows(g, A, LEST, INDE, IOUT, IUEL, LINDEL);
    ITYPE = G.ITYPE;
    LINK = G.LINK;
    NELE = G.NELE;
    NNM = G.NNM;
    NNF = G.NNF;
    NDF = G.NDF;
    LNU = E.POINTR.LNU;
    LLM = E.POINTR.LLM;
    groupEquationLists(b.lm, ID);

    // Every column of an element reaches up to the element's smallest equation.
    F2<const int> LM(b.lm, std::max(NDF, 1), std::max(NELE, 0));
    for (int e = 1; e <= NELE; ++e) {
      // Here 0 means that no equation has been found yet; codes of 0 or less have no column and
      // are skipped. An element with equations 7, 0, 3, 12 gives low = 3 and asks for heights 4, 0
      // and 9 in columns 7, 3 and 12. The diagonal is not counted.
      int low = 0;
      for (int k = 1; k <= NDF; ++k)
        if (LM(k, e) > 0 && (low == 0 || LM(k, e) < low)) low = LM(k, e);
      for (int k = 1; k <= NDF; ++k)
        if (LM(k, e) > 0) MHT(LM(k, e)) = std::max(MHT(LM(k, e)), LM(k, e) - low);
    }

    if (IPRT2 % 10 != 0) {
      WRITE(IOUT,
            "(/,/,/,/,23X,31('*'),/,23X,'*',29X,'*',/,23X,'* COLUMN AND ROW NUMBERS (LM) *',/,"
            "23X,'*',29X,'*',/,23X,31('*'))");
      PRIMAT(nullptr, b.lm, NDF, NELE, NDF, NELE, 10, 5, "I", 0, 12, 1, "COLUMN NO LM");
    }
    RANDWR(b.block, INDE, IUEL, IOUT, g, b.length, LINDEL);
  }
}

// The mass matrix takes either one coefficient per equation (NEQ) or the whole skyline (NWK). With
// IEIG and IMASS both 0, NWM keeps the caller's value.
void massMatrixSize(const int& NEQ, const int& NWK, const int& IMASS, const int& IEIG, int& NWM) {
  if (IEIG == 0) {
    if (IMASS != 0) NWM = NWK;
  } else if (IEIG == 1) {
    NWM = NEQ;
  } else if (IEIG == 3) {
    NWM = IMASS <= 2 ? NEQ : NWK;
  } else {
    NWM = NWK;
  }
}

// Column i takes MHT(i) + 1 coefficients from its diagonal address on, and one extra address
// closes the last column. Heights 0, 1, 2 give MAXA = 1, 2, 4, 7, hence NWK = 6, MK = 3 and BM =
// 2.
void MHTOUT(const int* MHT_, int* MAXA_, const int& IOUT, const int& IPRT3, const int& NEQ,
            const int& /*NEQ1*/, int& MK, double& BM, int& NWK, int& NWM, const int& IMASS,
            const int& IEIG) {
  F1<const int> MHT(MHT_, NEQ);
  F1<int> MAXA(MAXA_, int64_t{NEQ} + 1);
  // 1. Addresses; a skyline beyond 32-bit addresses cannot be stored.
  int64_t next = 1;
  int high = 0;
  MAXA(1) = 1;
  for (int i = 1; i <= NEQ; ++i) {
    next += int64_t{MHT(i)} + 1;
    // The sum is tested in 64 bits before it is narrowed. It is the address one past the column,
    // hence the limit of INT32_MAX - 1 coefficients.
    if (next > INT32_MAX) {
      WRTMSG(" THE SKYLINE OF THE STIFFNESS MATRIX HOLDS MORE THAN " + std::to_string(INT32_MAX - 1) +
             " COEFFICIENTS AT EQUATION " + std::to_string(i));
      int none = 0;
      MSGPUT(200620, 1, none, " ", 0, nullptr);
      STPRUN("STOP");
    }
    MAXA(i + 1) = static_cast<int>(next);
    high = std::max(high, MHT(i));
  }
  // Without equations there is no column: MK and BM are 0.
  MK = NEQ > 0 ? high + 1 : 0;
  NWK = MAXA(NEQ + 1) - 1;
  BM = NEQ > 0 ? static_cast<double>(static_cast<float>(NWK) / static_cast<float>(NEQ)) : 0.0;

  // 2.
  massMatrixSize(NEQ, NWK, IMASS, IEIG, NWM);

  // 3.
  if (IPRT3 / 10 == 0) return;
  WRITE(IOUT,
        "(/,/,/,/,18X,41('*'),/,18X,'*',39X,'*',/,18X,'* COLUMN  HEIGHTS  AND  BANDWIDTH (MHT) "
        "*',/,18X,'* ADDRESSES OF DIAGONAL ELEMENTS (MAXA) *',/,18X,'*',39X,'*',/,18X,41('*'),"
        "/,/,/,/,22X,'COLUMN NR.I',5X,'MHT(I)',5X,'MAXA(I)',/,22X,34('-'),/,/)");
  const unitio::EditList& row = unitio::editList("(25X,I10,7X,I10,5X,I10)");
  for (int i = 1; i <= NEQ; ++i) WRITE(IOUT, row, i, MHT(i), MAXA(i));
  WRITE(IOUT, "(47X,I10)", MAXA(NEQ + 1));
}

// ISTOR is the storage limit on entry and the chosen block length on return. Columns are not cut
// between blocks, so splitting needs ISTOR >= MK; a smaller limit goes to ERRMSG instead.
void STOSIZ(const int* MAXA_, int* NCOL_, const int& NEQ, const int& /*IDUM*/, int& NBLOCK,
            const int& MK, const int& NWK, const int& NWDBL, int& ISTOR, const int& /*IDUM2*/,
            const int& NLT, const int& IEIG) {
  F1<const int> MAXA(MAXA_, int64_t{NEQ} + 1);
  F1<int> NCOL(NCOL_, std::max(NEQ, 1));
  if (NWK <= ISTOR || ISTOR < MK) {
    // 1. One block.
    if (MK > ISTOR || MK > NWK) ERRMSG(43, MK, ISTOR, 0.0, 0.0, "none", 3);
    NBLOCK = 1;
    NCOL(1) = NEQ;
    ISTOR = NWK;
  } else {
    // 2. a. A block length of whole kilobytes of coefficients, when it fits the limit.
    if (NWK % ISTOR != 0) {
      const int64_t u = 256 / std::max(NWDBL, 1);
      // The mean length for the fewest blocks, plus one tallest column as slack, is rounded up to
      // units of u. For NWK = 100000, ISTOR = 30000, MK = 500 and NWDBL = 2: 4 blocks, 25000 + 500
      // = 25500, u = 128, cand = 128 * 201 = 25728.
      const int64_t cand = u * ((MK + NWK / (NWK / ISTOR + 1)) / u + 2);
      if (MK <= cand && cand <= ISTOR) ISTOR = static_cast<int>(cand);
    }
    // b. Whole columns, a new block when the next column would exceed ISTOR coefficients.
    NBLOCK = 0;
    // b counts the coefficients before the current block. Column 1 is taken without a test, which
    // holds because MK <= ISTOR. MAXA = 1, 2, 4, 7, 10 with ISTOR = 5 gives blocks of 2, 1 and 1
    // columns.
    int64_t b = 0;
    int count = 1;
    for (int i = 2; i <= NEQ; ++i) {
      if (MAXA(i + 1) - b > int64_t{ISTOR} + 1) {
        NCOL(++NBLOCK) = count;
        count = 0;
        b = MAXA(i) - 1;
      }
      ++count;
    }
    // The last block is closed here, since no further column follows to overflow it.
    NCOL(++NBLOCK) = count;
  }

  // 3.
  const int mbytes = static_cast<int>(8.64f * static_cast<float>(NWK) / 1.0e6f);
  if (mbytes > kDiskReport && NBLOCK > kBlocksReport && NLT == 0 && IEIG == 0) {
    WRITE(engineState().IOUNIT.IUSUM,
          "(/,4X,' SIZE IN GLOBAL STIFF. MATRIX  = ',I12,/,4X,' REQUIRED DISK SPACE  (MBYTE)  = ',"
          "I6,/,4X,' TOTAL BLOCK NUMBER OF   [K]   = ',I6)",
          NWK, mbytes, NBLOCK);
    const float values[3] = {static_cast<float>(NWK), static_cast<float>(mbytes),
                             static_cast<float>(NBLOCK)};
    int none = 0;
    MSGPUT(200710, 1, none, " ", 3, values);
  }
}

// NCOP(j) is the earliest block needed to reduce block j, and equals j when none before it is
// needed. MAXA and NCOL must be final, as left by MHTOUT and STOSIZ.
void BLKOUT(int* INDEX, const int* MAXA_, const int* NCOL_, int* NCOP_, const int& /*IDUM*/,
            const int& IOUT, const int& IUKF, const int& IPRT3, const int& NEQ1,
            const int& NBLOCK) {
  F1<const int> MAXA(MAXA_, NEQ1), NCOL(NCOL_, NBLOCK);
  F1<int> NCOP(NCOP_, NBLOCK);
  // 1. The rows that a column reaches above its block, less its top row (which needs no
  // reduction), decide how far back the coupling blocks go.
  if (NBLOCK >= 1) NCOP(1) = 1;
  int c0 = NBLOCK >= 1 ? NCOL(1) + 1 : 1;
  for (int j = 2; j <= NBLOCK; ++j) {
    int64_t reach = 0;
    for (int k = 0; k < NCOL(j); ++k) {
      const int c = c0 + k;
      // This is the column's height, less the k rows inside the block and less the top row. In the
      // example of STOSIZ, column 4 has height 2 and opens block 3, so reach = 1: block 2 covers
      // it and NCOP(3) = 2.
      reach = std::max<int64_t>(reach, int64_t{MAXA(c + 1)} - MAXA(c) - 2 - k);
    }
    int q = j;
    while (reach > 0 && q > 1) {
      --q;
      reach -= NCOL(q);
    }
    NCOP(j) = q;
    c0 += NCOL(j);
  }

  // 2.
  if (IPRT3 % 10 != 0) {
    WRITE(IOUT,
          "(/,/,/,/,28X,24('*'),/,28X,'*',22X,'*',/,28X,'* COLUMNS  PER  BLOCK  *',/,28X,"
          "'* FIRST COUPLING BLOCK *',/,28X,'*',22X,'*',/,28X,24('*'))");
    std::vector<int> table(2 * static_cast<size_t>(std::max(NBLOCK, 0)));
    F2<int> T(table.data(), std::max(NBLOCK, 1), 2);
    for (int j = 1; j <= NBLOCK; ++j) {
      T(j, 1) = NCOL(j);
      T(j, 2) = NCOP(j);
    }
    PRIMAT(nullptr, table.data(), NBLOCK, 2, NBLOCK, 2, 10, 5, "I", 0, 12, 1, "NCOL  ICOP  ");
  }

  // 3.
  const int lind = 4 * NBLOCK + 9;
  // The record numbers move with the block count, so a reader must know NBLOCK first: 3 blocks
  // give records 15, 16 and 17.
  const int rmaxa = 4 * NBLOCK + 3, rncol = rmaxa + 1, rncop = rmaxa + 2;
  RANDWR(MAXA_, INDEX, IUKF, IOUT, rmaxa, NEQ1, lind);
  RANDWR(NCOL_, INDEX, IUKF, IOUT, rncol, NBLOCK, lind);
  RANDWR(NCOP_, INDEX, IUKF, IOUT, rncop, NBLOCK, lind);
}
