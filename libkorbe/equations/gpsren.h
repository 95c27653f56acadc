// Node renumbering for a small bandwidth or a small profile by level structures (Gibbs,
// Poole and Stockmeyer), for the engine's skyline solver and its incomplete-factorisation
// conjugate gradients.
//
// The graph is the node connection table MHT of N rows (leading dimension N): row i holds the
// distinct neighbours of node i, ended by the first 0, at most MCON (RENCTL) of them. Node
// arrays are N words; NEWNUM(i) is the new number of node i (0 while not numbered, -1 while
// queued). The level of a node is its breadth-first distance plus one from the root of a
// level structure; IDPTH (RENCTL) is the number of levels of the structure in use.
#pragma once

// Renumbers the N nodes of MHT by the option IREDU (RENCTL): 0 none (NORDER the identity),
// 2 profile, any other value bandwidth. NORDER(p) receives the node numbered p-th; the new
// order is kept only when it is not worse than the given one (bandwidth IBW1 against IBW2,
// profile IPF1 against IPF2, in nodes); IBW1 and IPF1 then become equation counts for the
// run summary. NDEG receives the degrees; MARK, LVLS1, LVLS2 and LIST are work arrays of N
// words, NEWNUM of N + 1. The print option 1 of IOUNIT (IDBG(1)) lists the table, the mapping
// and the measures on the output unit.
void GPSREN(const int* MHT, int* NORDER, int* NEWNUM, int* NDEG, int* MARK, int* LVLS1,
            int* LVLS2, int* LIST, const int& N);

// Pseudo-diameter of the component of NSTART (a node with neighbours): NSTART and NEND become
// its ends, LVLS1 and LVLS2 the levels of the structures rooted at them (only the nodes of the
// component are written), IDPTH the number of levels, ICHOIC 1 when the start structure is
// narrower than the end structure, else 2. LVL (N words, 0 on entry) and QUEUE (N words) are
// work arrays; LVL is 0 again on return.
void GPSDIA(int& NSTART, int& NEND, const int* MHT, const int& N, const int* NDEG, int* LVL,
            int* LVLS1, int* LVLS2, int* QUEUE, int& ICHOIC);

// Numbers for a small bandwidth the unnumbered nodes whose level LVLS lies in 1..IDPTH (one
// component), level by level from ROOT (IDIR +1: from level 1 up, -1: from IDPTH down),
// starting with the number NEXT and stepping by ISTEP (+1 or -1); NEXT is the next number on
// return. Raises IBW2 to the largest column height and adds the heights to IPF2 (RENCTL).
// LVLLST (N words), LVLPTR (N + 2) and HEIGHT (N + 1) are work arrays.
void GPSNBW(const int& ROOT, int& NEXT, const int* MHT, const int* LVLS, const int* NDEG,
            int* NEWNUM, int* LVLLST, int* LVLPTR, const int& N, const int& IDIR, int* HEIGHT,
            const int& ISTEP);

// Numbers for a small profile the unnumbered nodes whose level LVLS lies in 1..IDPTH, level by
// level from level 1, with the numbers NEXT, NEXT + 1, ...; NEXT is the next number on return.
// LVLLST (N words) and LVLPTR (N + 2) are work arrays.
void GPSNPF(const int& N, const int* MHT, int* NEWNUM, const int* NDEG, const int* LVLS,
            int* LVLLST, int* LVLPTR, int& NEXT);

// NEW(i) = N - OLD(i) + 1: the numbering reversed (NEW may be OLD).
void RENREV(const int* OLD, int* NEW, const int& N);

// The semi-bandwidth IBW (the largest difference of a node's number and a neighbour's lower
// number) and the profile IPF (the sum of those differences over the nodes) of the numbering
// NUM of the N nodes of MHT, NDEG(i) neighbours in row i; in nodes.
void PRFBND(const int* MHT, const int* NDEG, const int* NUM, const int& N, int& IBW, int& IPF);
