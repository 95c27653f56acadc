// Listing routines of the engine.
#include "control/printrt.h"

#include <algorithm>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

// "nX," for n > 0, nothing otherwise.
std::string blanks(int n) {
  return n > 0 ? std::to_string(n) + "X," : std::string();
}

// The column numbers FIRST..LAST after two empty records: IX + IW/2 + 3 blanks, then each
// number in I3 followed by IW - 3 blanks.
void columnHeader(int unit, int first, int last, int ix, int iw) {
  // With IX 2 and IW 10 the first number follows 10 blanks and each number takes 3 + 7 columns,
  // the width of one value, so the numbers stay above the value columns that rowList lays out.
  std::string fmt = "(/,/,";
  fmt.append(blanks(ix + iw / 2 + 3)).append(std::to_string(last - first + 1)).append("(I3");
  // For IW of 3 or less the blank term is left out, as its count would be zero or negative.
  if (iw > 3) fmt.append(",").append(std::to_string(iw - 3)).append("X");
  fmt.append("))");
  // Needs last >= first. PRIMAT keeps to this: its block loop does not run for zero columns, and
  // the packed branch returns early when n < 1.
  std::vector<int> numbers(static_cast<size_t>(last - first + 1));
  for (size_t k = 0; k < numbers.size(); ++k) numbers[k] = first + static_cast<int>(k);
  unitio::WRITE(unit, fmt, unitio::arr(numbers.data(), static_cast<int64_t>(numbers.size())));
}

// The row edit list: the row number, IX blanks (mode 1 without the leading blank) and N values
// LETTER IW (.ID).
std::string rowList(bool real, int ix, int n, std::string_view letter, int iw, int id) {
  std::string fmt = real ? "(1X,I4," : "(I4,";
  fmt += blanks(ix);
  // The repeat count is at least 1, since a format cannot repeat an edit descriptor zero times.
  // Only the first character of the letter is used.
  fmt += std::to_string(std::max(n, 1)) + std::string(letter.substr(0, 1)) + std::to_string(iw);
  if (real) fmt.append(".").append(std::to_string(id));
  return fmt.append(")");
}

}  // namespace

void PRIMAT(const double* A_, const int* IA_, const int& LDA, const int& NCA, const int& LDIA,
            const int& NCIA, const int& NPL, const int& IW, std::string_view LETTER, const int& ID,
            const int& IX, const int& MODE, std::string_view TITLE) {
  const int iout = engineState().IOUNIT.IUOUT;
  const int rows = MODE == 1 ? LDIA : LDA;
  const int cols = MODE == 1 ? NCIA : NCA;
  unitio::WRITE(iout, "(/,/,/,/,1X,A12,' MATRIX',I4,' ROWS',I4,' COLUMNS',/,1X,38('-'))", TITLE,
                rows, cols);
  // The heading is already out at this point. NPL is a divisor and a loop step below, so values
  // under 1 must not get any further.
  if (NPL < 1) return;
  const bool real = MODE == 2 || MODE == 3;

  if (MODE != 3) {
    // Rounds up by adding 0.999 before the cut to int: 25 columns at 10 a line give 2.5 + 0.999,
    // so 3 blocks, while 20 columns give 2.999, so 2.
    const int nblocks =
        static_cast<int>(static_cast<float>(cols) / static_cast<float>(NPL) + 0.999f);
    // Both views are built whatever the mode is, so the leading dimension of the matrix that is
    // not listed may be 0; the lower bound of 1 covers that.
    const F2<const double> a(A_, std::max(LDA, 1));
    const F2<const int> ia(IA_, std::max(LDIA, 1));
    for (int b = 1; b <= nblocks; ++b) {
      // The last block ends at the last column: with 25 columns and NPL 10 the blocks are 1-10,
      // 11-20 and 21-25.
      const int v = (b - 1) * NPL + 1, e = std::min(v + NPL - 1, cols);
      columnHeader(iout, v, e, IX, IW);
      unitio::WRITE(iout, "(/)");
      // Built once per block and used for all its rows. The repeat count is NPL even in a shorter
      // last block, where the rows just pass fewer values.
      const unitio::EditList& fmt = unitio::editList(rowList(real, IX, NPL, LETTER, IW, ID));
      for (int i = 1; i <= rows; ++i) {
        if (MODE == 2)
          unitio::WRITE(iout, fmt, i, unitio::arr(&a(i, v), e - v + 1, LDA));
        else
          unitio::WRITE(iout, fmt, i, unitio::arr(&ia(i, v), e - v + 1, LDIA));
      }
    }
    return;
  }

  // Packed symmetric: row r holds the entries (r, r) .. (r, n), starting at packed position
  // (r - 1) n - (r - 1)(r - 2) / 2 + 1.
  const int n = rows;
  if (n < 1) return;
  const F1<const double> a(A_);
  // For n = 4 the rows start at 1, 5, 8 and 10, as they hold 4, 3, 2 and 1 entries.
  const auto start = [n](int r) { return (r - 1) * n - (r - 1) * (r - 2) / 2 + 1; };
  if (n <= NPL) {
    columnHeader(iout, 1, n, IX, IW);
    unitio::WRITE(iout, "(/)");
    for (int r = 1; r <= n; ++r) {
      // Row r begins at column r, so it is moved right by r - 1 value widths to keep its entries
      // under their column numbers. The format therefore differs from row to row and is built anew
      // for each.
      const std::string fmt = rowList(true, IX + (r - 1) * IW, n - r + 1, LETTER, IW, ID);
      unitio::WRITE(iout, fmt, r, unitio::arr(&a(start(r)), n - r + 1));
    }
    return;
  }
  unitio::WRITE(iout, "(/,/,/)");
  const unitio::EditList& fmt = unitio::editList(rowList(true, IX, NPL, LETTER, IW, ID));
  for (int r = 1; r <= n; ++r) {
    for (int p = start(r); p < start(r) + n - r + 1; p += NPL) {
      const int m = std::min(NPL, start(r) + n - r + 1 - p);
      unitio::WRITE(iout, fmt, p, unitio::arr(&a(p), m));
    }
    unitio::WRITE(iout, "('0')");
  }
}

void WRTI3(const int& IUNIT, const int& I1, const int& I2, const int& I3, std::string_view L1,
           std::string_view L2, std::string_view L3) {
  unitio::WRITE(IUNIT, "(/,5X,3(A6,2X),'   ',3(I8))", L1, L2, L3, I1, I2, I3);
}

void WRTLBL(const int& IUNIT, const double& V1, const double& V2, const double& V3,
            const double& V4, std::string_view L1, std::string_view L2, std::string_view L3,
            std::string_view L4) {
  unitio::WRITE(IUNIT, "(/,5X,4(A6,2X),'   ',4(E15.5E3,1X))", L1, L2, L3, L4, V1, V2, V3, V4);
}

void WRTTXT(const int& IUNIT, std::string_view TEXT) { unitio::WRITE(IUNIT, "(/,5X,A30)", TEXT); }

void WRTI1(const int& IUNIT, const int& I1, std::string_view L1) {
  unitio::WRITE(IUNIT, "(/,5X,A6,'   ',I8)", L1, I1);
}

void WRTI2(const int& IUNIT, const int& I1, const int& I2, std::string_view L1,
           std::string_view L2) {
  unitio::WRITE(IUNIT, "(/,5X,A6,2X,A6,'   ',2(I8))", L1, L2, I1, I2);
}

void WRTI4(const int& IUNIT, const int& I1, const int& I2, const int& I3, const int& I4,
           std::string_view L1, std::string_view L2, std::string_view L3, std::string_view L4) {
  unitio::WRITE(IUNIT, "(/,5X,4(A6,2X),'   ',4(I8))", L1, L2, L3, L4, I1, I2, I3, I4);
}

void WRTI5(const int& IUNIT, const int& I1, const int& I2, const int& I3, const int& I4,
           const int& I5, std::string_view L1, std::string_view L2, std::string_view L3,
           std::string_view L4, std::string_view L5) {
  unitio::WRITE(IUNIT, "(/,5X,5(A6,2X),'   ',5(I8))", L1, L2, L3, L4, L5, I1, I2, I3, I4, I5);
}

void WRTR1(const int& IUNIT, const double& V1, std::string_view L1) {
  unitio::WRITE(IUNIT, "(/,5X,A6,'   ',E15.5E3)", L1, V1);
}

void WRTR2(const int& IUNIT, const double& V1, const double& V2, std::string_view L1,
           std::string_view L2) {
  unitio::WRITE(IUNIT, "(/,5X,A6,2X,A6,'   ',2(E15.5E3,1X))", L1, L2, V1, V2);
}

void WRTR3(const int& IUNIT, const double& V1, const double& V2, const double& V3,
           std::string_view L1, std::string_view L2, std::string_view L3) {
  unitio::WRITE(IUNIT, "(/,5X,3(A6,2X),'   ',3(E15.5E3,1X))", L1, L2, L3, V1, V2, V3);
}

void WRTR5(const int& IUNIT, const double& V1, const double& V2, const double& V3,
           const double& V4, const double& V5, std::string_view L1, std::string_view L2,
           std::string_view L3, std::string_view L4, std::string_view L5) {
  unitio::WRITE(IUNIT, "(/,5X,5(A6,2X),'   ',5(E15.5E3,1X))", L1, L2, L3, L4, L5, V1, V2, V3, V4,
                V5);
}

namespace {

constexpr const char* kVectorHead = "(/,5X,A6,'( 1 : ',I6,')')";
constexpr const char* kMatrixHead = "(/,5X,A6,'( 1 : ',I6,', 1 : ',I6,')')";

}  // namespace

void WRTIV(const int& IUNIT, const int* IV, const int& N, std::string_view LABEL) {
  unitio::WRITE(IUNIT, kVectorHead, LABEL, N);
  // When the values outnumber the repeat count, the format starts again on a new line, so 25
  // integers take three lines. For N of 0 or less only the heading appears.
  if (N > 0) unitio::WRITE(IUNIT, "(10(I6,6X))", unitio::arr(IV, N));
}

void WRTDV(const int& IUNIT, const double* V, const int& N, std::string_view LABEL) {
  unitio::WRITE(IUNIT, kVectorHead, LABEL, N);
  // Twelve fields of 11 columns fill a line of 132, so a vector of up to 12 values stays on one
  // line.
  if (N > 0) unitio::WRITE(IUNIT, N <= 12 ? "(12(E11.3E3))" : "(10(E11.3E3))", unitio::arr(V, N));
}

void WRTDV6(const int& IUNIT, const double* V, const int& N, std::string_view LABEL) {
  unitio::WRITE(IUNIT, kVectorHead, LABEL, N);
  if (N > 0) unitio::WRITE(IUNIT, "(6(E11.3E3))", unitio::arr(V, N));
}

void WRTSV(const int& IUNIT, const float* V, const int& N, std::string_view LABEL) {
  unitio::WRITE(IUNIT, kVectorHead, LABEL, N);
  if (N <= 0) return;
  // The values are widened to double, which holds each float exactly, so that they can be written
  // like those of the other real dumps.
  const std::vector<double> wide(V, V + N);
  unitio::WRITE(IUNIT, N <= 12 ? "(12(E11.3E3))" : "(8(E11.3E3))", unitio::arr(wide.data(), N));
}

void WRTIM(const int& IUNIT, const int* IA, const int& N, const int& M, std::string_view LABEL) {
  unitio::WRITE(IUNIT, kMatrixHead, LABEL, N, M);
  if (M <= 0) return;
  // Element (i, j) lies at offset (i - 1) + (j - 1) N, so row i starts at IA + (i - 1) and steps
  // by N. N is both the row count and the leading dimension: a part of a taller matrix cannot be
  // passed directly.
  for (int i = 1; i <= N; ++i) unitio::WRITE(IUNIT, "(20I6)", unitio::arr(IA + (i - 1), M, N));
}

void WRTDM(const int& IUNIT, const double* A, const int& N, const int& M, std::string_view LABEL) {
  unitio::WRITE(IUNIT, kMatrixHead, LABEL, N, M);
  if (N <= 0 || M <= 0) return;
  // Address of element (i, first) in column order; for N = 18, row(2, 10) is A + 1 + 162. The
  // product is formed in 64 bits so that it cannot overflow int for a large matrix.
  const auto row = [&](int i, int first) { return A + (i - 1) + int64_t{first - 1} * N; };
  if (N == 18 && M == 18) {
    unitio::WRITE(IUNIT,
                  "(/,3X,7X,'1',11X,'2',11X,'3',11X,'4',11X,'5',11X,'6',11X,'7',11X,'8',11X,"
                  "'9')");
    for (int i = 1; i <= 18; ++i)
      unitio::WRITE(IUNIT, "(I2,1X,9(E11.3E3))", i, unitio::arr(row(i, 1), 9, N));
    unitio::WRITE(IUNIT,
                  "(/,3X,6X,'10',10X,'11',10X,'12',10X,'13',10X,'14',10X,'15',10X,'16',10X,"
                  "'17',10X,'18')");
    for (int i = 1; i <= 18; ++i)
      unitio::WRITE(IUNIT, "(I2,1X,9(E11.3E3))", i, unitio::arr(row(i, 10), 9, N));
    return;
  }
  for (int i = 1; i <= N; ++i) {
    if (M > 12) {
      unitio::WRITE(IUNIT, "(/,1X,' LINE NO. ',I3)", i);
      unitio::WRITE(IUNIT, "(10(E11.3E3))", unitio::arr(row(i, 1), M, N));
    } else {
      unitio::WRITE(IUNIT, "(12(E11.3E3))", unitio::arr(row(i, 1), M, N));
    }
  }
}

void STIFDP(const int& IUNIT, const double* SP_, const int& /*IDUM*/, const int& N,
            std::string_view LABEL) {
  constexpr int kScreen = 6, kFile = 71;
  unitio::OpenRequest req;
  req.file = "stiff.dat";
  req.status = unitio::FileStatus::Unknown;
  // A failed open does not end the dump: the screen output goes on, and this flag guards each
  // write to the file and the close.
  const bool file = unitio::unitOpen(kFile, req) == 0;
  if (!file) WRTMSG(" STIFDP: THE FILE stiff.dat CANNOT BE OPENED ON UNIT 71; IT IS NOT WRITTEN");
  unitio::WRITE(IUNIT, "(/,5X,A6,5X,I10,/)", LABEL, N);
  // A negative order counts as 0, which keeps the allocations below valid; then only the label
  // line is written.
  const int n = std::max(N, 0);
  std::vector<double> full(static_cast<size_t>(n) * n);
  F2<double> K(full.data(), std::max(n, 1));
  F1<const double> SP(SP_);
  int k = 0;
  // k runs through the packed triangle in storage order while each value is put in both halves.
  // For n = 3, SP(4) goes to (2, 2) and SP(5) to (2, 3) and (3, 2).
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) K(i, j) = K(j, i) = SP(++k);
  std::vector<double> sums(static_cast<size_t>(n), 0.0);
  for (int i = 1; i <= n; ++i) {
    unitio::WRITE(kScreen, "(18E10.2E3)", unitio::arr(&K(i, 1), n, n));
    if (file) unitio::WRITE(kFile, "(6E20.10E3)", unitio::arr(&K(i, 1), n, n));
    // The sums run over full rows, lower half included, which is why the matrix is unpacked first.
    for (int j = 1; j <= n; ++j) sums[i - 1] += K(i, j);
  }
  if (n > 0) unitio::WRITE(kScreen, "(/,18E10.2E3)", unitio::arr(sums.data(), n));
  if (file) unitio::unitClose(kFile, unitio::CloseDisp::Keep);
}
