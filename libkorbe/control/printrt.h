// Listing routines: matrices in column blocks with row and column numbers, and lines of
// labelled values.
#pragma once

#include <string_view>

// Prints a matrix on the output listing under "TITLE MATRIX n ROWS m COLUMNS": MODE 1 the
// integer matrix IA (LDIA rows, NCIA columns), 2 the real matrix A (LDA rows, NCA columns,
// leading dimension LDA), 3 the packed symmetric real matrix A of order LDA (upper triangle
// row by row), any other mode IA with LDA rows and NCA columns (leading dimension LDIA).
// NPL values per line, each with the edit descriptor LETTER IW (.ID for reals), IX blanks
// after the row number.
void PRIMAT(const double* A, const int* IA, const int& LDA, const int& NCA, const int& LDIA,
            const int& NCIA, const int& NPL, const int& IW, std::string_view LETTER, const int& ID,
            const int& IX, const int& MODE, std::string_view TITLE);
// An empty line, then 5 blanks, the three labels in 6 columns each followed by 2 blanks, 3
// blanks and the three integers in 8 columns.
void WRTI3(const int& IUNIT, const int& I1, const int& I2, const int& I3, std::string_view L1,
           std::string_view L2, std::string_view L3);
// The same with four labels and four reals (E15.5E3, each followed by a blank).
void WRTLBL(const int& IUNIT, const double& V1, const double& V2, const double& V3,
            const double& V4, std::string_view L1, std::string_view L2, std::string_view L3,
            std::string_view L4);

// The other lines of labelled values: an empty line, 5 blanks, the labels in 6 columns (after
// each but the only one of WRTI1 and WRTR1, and between the two of WRTI2 and WRTR2, 2
// blanks), 3 blanks and the values (I8; E15.5E3 each followed by a blank, none after the one
// of WRTR1). WRTTXT: an empty line and the text in 30 columns after 5 blanks.
void WRTTXT(const int& IUNIT, std::string_view TEXT);
void WRTI1(const int& IUNIT, const int& I1, std::string_view L1);
void WRTI2(const int& IUNIT, const int& I1, const int& I2, std::string_view L1,
           std::string_view L2);
void WRTI4(const int& IUNIT, const int& I1, const int& I2, const int& I3, const int& I4,
           std::string_view L1, std::string_view L2, std::string_view L3, std::string_view L4);
void WRTI5(const int& IUNIT, const int& I1, const int& I2, const int& I3, const int& I4,
           const int& I5, std::string_view L1, std::string_view L2, std::string_view L3,
           std::string_view L4, std::string_view L5);
void WRTR1(const int& IUNIT, const double& V1, std::string_view L1);
void WRTR2(const int& IUNIT, const double& V1, const double& V2, std::string_view L1,
           std::string_view L2);
void WRTR3(const int& IUNIT, const double& V1, const double& V2, const double& V3,
           std::string_view L1, std::string_view L2, std::string_view L3);
void WRTR5(const int& IUNIT, const double& V1, const double& V2, const double& V3,
           const double& V4, const double& V5, std::string_view L1, std::string_view L2,
           std::string_view L3, std::string_view L4, std::string_view L5);

// Dumps with a heading "LABEL( 1 : N)" (matrices "LABEL( 1 : N, 1 : M)"): WRTIV the integers
// IV (10 a line, I6 and 6 blanks each), WRTDV the reals V (12 a line when N <= 12, else 10),
// WRTDV6 six a line, WRTSV 4-byte reals (12 a line when N <= 12, else 8), all E11.3E3;
// WRTIM the integer matrix IA (N rows, M columns, leading dimension N) row by row, 20I6;
// WRTDM the real matrix A row by row (an 18 x 18 one in two halves of nine columns under
// column numbers, a wider one than 12 columns as "LINE NO. i" and ten values a line, else
// twelve a line).
void WRTIV(const int& IUNIT, const int* IV, const int& N, std::string_view LABEL);
void WRTDV(const int& IUNIT, const double* V, const int& N, std::string_view LABEL);
void WRTDV6(const int& IUNIT, const double* V, const int& N, std::string_view LABEL);
void WRTSV(const int& IUNIT, const float* V, const int& N, std::string_view LABEL);
void WRTIM(const int& IUNIT, const int* IA, const int& N, const int& M, std::string_view LABEL);
void WRTDM(const int& IUNIT, const double* A, const int& N, const int& M, std::string_view LABEL);

// The packed symmetric matrix SP of order N (upper triangle row by row) in full: the label and
// N on IUNIT, every row on the screen (18E10.2E3) and on the file "stiff.dat" of unit 71
// (6E20.10E3), then the row sums on the screen. IDUM is not read.
void STIFDP(const int& IUNIT, const double* SP, const int& IDUM, const int& N,
            std::string_view LABEL);
