// The engine's file units and names: the unit table, the names derived from the output name,
// the opening of the listing, input, summary and restart files, and their closing.
#pragma once

// Fills the twelve unit words of IOUNIT from the standard-unit table: keyboard, screen,
// output, summary, input, element stiffness, stiffness, element group, post-processing,
// restart, load, and the imperfection unit 21.
void GETUNI(int& IUKEY, int& IUSCR, int& IUOUT, int& IUSUM, int& IUINP, int& IUKE, int& IUKF,
            int& IUEL, int& IUPO, int& IURS, int& IULO, int& IUPF);
// Closes the input, then the output unit (kept), then the restart unit: kept for IFLAG below
// 4, deleted for 4 or more.
void CLSFIL(const int& IUOUT, const int& IUINP, const int& IURS, const int& IFLAG);
