// The engine's file units and names: the unit table, the names derived from the output name,
// the opening of the listing, input, summary and restart files, and their closing.
#pragma once

#include <span>
#include <string_view>

// Longest file name of the engine (the name texts of ENGFIL).
inline constexpr int kMaxName = 255;

// Fills the twelve unit words of IOUNIT from the standard-unit table: keyboard, screen,
// output, summary, input, element stiffness, stiffness, element group, post-processing,
// restart, load, and the imperfection unit 21.
void GETUNI(int& IUKEY, int& IUSCR, int& IUOUT, int& IUSUM, int& IUINP, int& IUKE, int& IUKF,
            int& IUEL, int& IUPO, int& IURS, int& IULO, int& IUPF);
// Checks the engine input and output names (the first LINP and LOUT characters of FINP and
// FOUT, trailing blanks ignored), derives the names of ENGFIL and opens the output listing
// (IOUT), the input (IINP), the summary and the restart file (IRS). An input name ending in
// ".out" makes a restart run (IRSTRT -1, else 0): the listing and the summary are then
// opened for appending, the input is not opened. With names already in ENGFIL (a repeated
// call) it opens the files for appending again. Derived names: the summary is the output
// base (the output name without ".out") with ".jsu"; the restart, scratch and imperfection
// files carry the job's name, the output base without its "_k", with ".rs7", ".lo7", ".kf7",
// ".el7", ".ke7", ".po7", ".pfc" (in the ZKTMPDIR directory when ZKKORBEDELETEFILES holds
// "ON"); base names and extensions in lower case. Any failure, and any name longer than 255
// characters, stops the run after a message line.
void KFILES(const int& IOUT, const int& IINP, const int& IRS, std::string_view FINP,
            std::string_view FOUT, const int& LINP, const int& LOUT, int& IRSTRT);
// Closes the input, then the output unit (kept), then the restart unit: kept for IFLAG below
// 4, deleted for 4 or more.
void CLSFIL(const int& IOUT, const int& IINP, const int& IRS, const int& IFLAG);
// Completes the file name NAME(1:NLEN) (blanks around it ignored; NLEN <= 0: all of NAME)
// with the default extension DEFEXT ("." and three characters) when it has none; the final
// name and the extension are lower-cased, the directory keeps its case. MISMAT: 0 when the
// extension is (or became) DEFEXT, -1 when the name keeps another. NLEN becomes the position
// of the last character before the extension. A name longer than 255 characters, or a
// DEFEXT that is no extension, stops the run. The engine uses MODE 0 only: no prompt.
void RDFNAM(std::string_view PRMPT, std::string_view DEFEXT, const int& MODE, int& MISMAT,
            const int& IDEFLT, std::span<char> NAME, int& NLEN);
