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
