// The control echo: the listing and the summary file after the run heading, for a linear
// program-written study and for the second run of an imperfection analysis with a dynamic
// block, against texts written out from the record layouts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "control/blocks.h"
#include "control/engstop.h"
#include "input/contro.h"
#include "input/tests/inputfix.h"

namespace {

// The text of the echo blocks for the linear 4-node study (title padded to 80 columns).
std::string structureBlock() {
  // The literal is 44 characters long, its leading blank included, so the resize below adds 36
  // trailing blanks. They matter because the files are compared character by character.
  std::string title = " Warpage analysis using Tetrahedral elements";
  title.resize(80, ' ');
  return "\n\n\n"
         "                        *******************************\n"
         "                        *                             *\n"
         "                        * STRUCTURE CONTROL VARIABLES *\n"
         "                        *                             *\n"
         "                        *******************************\n"
         "\n"
         " " + title + "\n"
         " -------------------------------------------------------------------------------\n"
         "\n"
         "\n"
         "              EXECUTION MODE (0,1,2,3). . . . . .  MODEX =          2\n"
         "              EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          5\n"
         "              FLAG TO KEEP RESTART FILES  . . . . KEEPRS =          1\n"
         "              NUMBER OF NODES FOR STRUCTURE . . . .  NSN =         18\n"
         "              NUMBER OF ELEMENTS FOR STRUCTURE .. NELTOT =         24\n"
         "              NUMBER OF MULTIPOINT CONSTRAINT . . .  MPC =          0\n"
         "              NUMBER OF ELEMENT GROUPS  . . . . . .  NEG =         13\n"
         "              NUMBER OF SUPPORT SETS  . . . . . . .  NBS =          1\n"
         "              NUMBER OF LOCAL AXES SETS . . . . . .  NLA =          0\n"
         "              NUMBER OF LOAD CASES  . . . . . . . .  NLC =          1\n"
         "              MAX. NUMBER OF NODAL D.O.F  . . . . .  NSF =          3\n"
         "              MAX NODE NUMBER FOR STRUCTURE . . . NSNMAX =         18\n"
         "              MAX ELEM NUMBER FOR STRUCTURE . . . NELMAX =         24\n"
         "              LOCATIONS OF FREE D.O.F . . . . . . . IDOF = 1234567\n";
}

// Expected in the listing after the structure block, while the summary goes without it. The
// exponent forms differ from line to line and must stay so: STOL has an E with three digits, the
// next three reals a D with two.
const char* const kSolutionBlock =
    "\n\n\n"
    "                         ******************************\n"
    "                         *                            *\n"
    "                         * SOLUTION CONTROL VARIABLES *\n"
    "                         *                            *\n"
    "                         ******************************\n"
    "\n"
    "\n"
    "              BANDWIDTH (1) OR PROFILE (2) OPT. . .IREDU =          2\n"
    "              MAX. NUMBER OF CONNECTED NODES. . . MAXCON =        180\n"
    "              REDUCTION OF NON-POS.DEF/INDEF [K].  KPOSD =          1\n"
    "              TOLERANCE TO DEFINE INDEFINITE [K]. . STOL = 0.100E-049\n"
    "              PRECONDITIONER DROP TOLERANCE . . . . ETOL =  0.100D-05\n"
    "              PCG SOLVER CONVERGENCE TOLERANCE. . . CTOL =  0.100D-07\n"
    "              PCG SOLVER RELAX FACTOR . . . . . . .RELAX =  0.100D+01\n"
    "              MAXIMUM BLOCK SIZE  . . . . . . . . .ISTOR =         -1\n";

// Reals here have a mantissa below one, so the EPS entry 0.100E-002 stands for 0.001. The block
// opens with its own three line ends, which lets the blocks be joined with no separator between
// them.
const char* const kEigenvalueBlock =
    "\n\n\n"
    "                        ********************************\n"
    "                        *                              *\n"
    "                        * EIGENVALUE CONTROL VARIABLES *\n"
    "                        *                              *\n"
    "                        ********************************\n"
    "\n"
    "\n"
    "              TYPE OF EIGENVALUE ANALYSIS . . . . IEIG   =          0\n"
    "              DESIRED STEP FOR EIGEN. ANALYSIS .  NSEIG  =          1\n"
    "              NUMBER OF EIGENVALUES REQUIRED  . . NROOT  =          0\n"
    "              NUMBER OF ITERATION VECTORS USED. . NC     =          5\n"
    "              SIZE OF MATRICES IN JACOBI  . . . . NNC    =          0\n"
    "              NUM OF SUBSPACE ITERATIONS PERMIT.. NITEM  =         50\n"
    "              FLAG FOR STURM SEQUENCE CHECK . . . IFSS   =          0\n"
    "              CONVERGENCE TOL. ON EIGENVALUES . . EPS    = 0.100E-002\n"
    "              INITIAL SHIFT TO BE APPLIED . . . . SHIFT0 = 0.000E+000\n"
    "              INITIALISATION METHOD . . . . . . . INEIG  =          2\n";

// In the linear study this block closes the listing, so a single extra character written after the
// RHOMAX line makes the tail check fail. With a dynamic block present, more text follows it.
const char* const kNonlinearBlock =
    "\n\n\n"
    "                        *******************************\n"
    "                        *                             *\n"
    "                        * NONLINEAR CONTROL VARIABLES *\n"
    "                        *                             *\n"
    "                        *******************************\n"
    "\n"
    "\n"
    "              MAXIMUM NUMBER OF LOAD STEPS. . . . .NSTEP =          1\n"
    "              NUMBER OF STEPS BETWEEN STRESS PRINT.NPRIN =         -1\n"
    "              INITIAL ITERATION STRATEGY . . . . . NIREF =          2\n"
    "              CODE FOR ITERATION OPTION  . . . . . ITOPT =          1\n"
    "              INCREMENTAL INITIAL STRAINS OPTION . INCIS =          0\n"
    "              MAXIMUM NUMBER OF ITERATIONS . . . .ITEMAX =         50\n"
    "              SELECTED NODE FOR DISP. CONTROL. . .LIMEQ1 =          0\n"
    "              SELECTED DIR. FOR DISP. CONTROL. . .LIMEQ2 =          0\n"
    "              RESTART LOAD STEP NUMBER. . . . . . .KSTEP =          1\n"
    "              INPUT DATA VERSION FLAG . . . . . . IFVERS =          6\n"
    "              WA (nelem file) STORAGE FLAG. . . . NSAVWA =          1\n"
    "              MINIMUM NUMBER OF ITERATIONS . . . .ITEMIN =          1\n"
    "              NO. OF STEPS BETWEEN VEL. OUTPUT . . .NPRV =          0\n"
    "              NO. OF STEPS BETWEEN ACC. OUTPUT . . .NPRA =          0\n"
    "              RESULT OUTPUT CHOICE  . . . . . . . . .NRE =          0\n"
    "              RELATIVE TOLERANCE FOR CONVERGENCE . .RTOL = 0.250E-002\n"
    "              FACTOR DEFINING MAXIMUM STEP SIZE. . DLMAX = 0.100E+001\n"
    "              MAXIMUM PERMITTED LOAD FACTOR. . . .RHOMAX = 0.100E+001\n";

// The size test has to come first: the sizes are unsigned, so for a text shorter than the tail the
// subtraction would wrap to a huge position and compare would throw. An empty tail matches every
// text.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Drives CONTRO on a given input text and splits the resulting files into a heading and a known
// ending. The heading is never spelled out in full; the tests cut it off and compare it between
// the listing and the summary.
class Echo : public kortest::InputUnits {
 protected:
  void run(const std::string& text) {
    input(text);
    EngineState& E = engineState();
    // Unit numbers and control words are read from the shared engine state at this moment, so
    // whatever a test wants to set there must be in place before it calls run.
    CONTRO(E.IOUNIT.IUOUT, E.IOUNIT.IUINP, E.RSTCTL.IFVERS, E.GRPCTL.NELTOT);
  }
  // The part of a file before `tail`, which must end it.
  std::string head(const std::string& file, const std::string& tail) {
    // An EXPECT is needed here since the ASSERT macros return without a value and cannot be used
    // in a function that returns a string. A mismatch prints the whole file and the test goes on.
    EXPECT_TRUE(endsWith(file, tail)) << file;
    // A file of 10 characters with a tail of 4 gives back the first 6. A file shorter than the
    // tail gives an empty string instead of a wrapped count.
    return file.substr(0, file.size() >= tail.size() ? file.size() - tail.size() : 0);
  }
};

TEST_F(Echo, LinearStudy) {
  run(kortest::goldenInput("plate4_k.inp"));
  const std::string list = listing();
  const std::string sum = summary();
  // Joining the four blocks fixes their order as well as their text: anything written between two
  // of them breaks the match, and anything before the first ends up in lhead.
  const std::string lhead = head(
      list, structureBlock() + kSolutionBlock + kEigenvalueBlock + kNonlinearBlock);
  const std::string shead = head(sum, structureBlock());
  // Both files open with the same run heading.
  EXPECT_EQ(lhead, shead);
  // Two empty heads would also compare equal, so this makes sure that a heading was really
  // written.
  EXPECT_NE(lhead.find("K  O  R  B  E"), std::string::npos) << lhead;
}

TEST_F(Echo, ImperfectionSecondRunWithDynamics) {
  kortest::Header h;
  h.a[0] = -1;
  // The index counts from zero while the echo counts modes from one, so this value is expected
  // back as mode 2 with 0.50000E+000, between zeros for modes 1 and 3.
  h.impscl[1] = 0.5;
  h.g[2] = 2;
  // The four values all differ, so a swapped pair would show up in the echo: they return in this
  // order as ADAMP, BDAMP, DELTA and ALPHA.
  h.h[0] = 0.1;
  h.h[1] = 0.2;
  h.h[2] = 0.5;
  h.h[3] = 0.25;
  engineState().MODSIZ.IMPRUN = 1;
  // Capturing must start before run, and the GetCapturedStdout call below both ends it and returns
  // the text.
  testing::internal::CaptureStdout();
  run(h.text());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "200700\n0\n0\n");

  const std::string adding =
      "\n\n ADDING AN IMPERFECTION, RUN NONLINEAR ANALYSIS ...\n\n\n";
  const std::string dynamic =
      "\n\n\n"
      "                        *******************************\n"
      "                        *                             *\n"
      "                        * DYNAMIC  CONTROL  VARIABLES *\n"
      "                        *       NEWMARK  METHOD       *\n"
      "                        *                             *\n"
      "                        *******************************\n"
      "\n"
      "\n"
      "              TYPE OF MASS MATRIX . . . . . . . . .IMASS =          3\n"
      "              RAYLEIGH DAMPING CODE . . . . . . . .IDAMP =          0\n"
      "              NUMBER OF NODAL MASS SETS . . . . . IMASSN =          0\n"
      "              NUMBER OF NODAL DAMPERS SETS. . . . IDAMPN =          0\n"
      "              NUMBER OF NODAL VELOCITY SETS . . . .IVELN =          0\n"
      "              NUMBER OF NODAL ACCELERATION SETS . .IACCN =          0\n"
      "              RAYLEIGH DAMPING COEFFICIENT alpha. .ADAMP = 0.100E+000\n"
      "              RAYLEIGH DAMPING COEFFICIENT beta . .BDAMP = 0.200E+000\n"
      "              INTEGRATION PARAMETER 1 . . . . . . .DELTA = 0.500E+000\n"
      "              INTEGRATION PARAMETER 2 . . . . . . .ALPHA = 0.250E+000\n"
      "\n"
      "\n"
      "              IMPERFECTION SCALOR FOR MODE  1.....SCALOR =  0.00000E+000\n"
      "              IMPERFECTION SCALOR FOR MODE  2.....SCALOR =  0.50000E+000\n"
      "              IMPERFECTION SCALOR FOR MODE  3.....SCALOR =  0.00000E+000\n";
  const std::string list = listing();
  const std::string sum = summary();
  // The summary: heading, the imperfection line, the structure block (now mode 3).
  std::string structure = structureBlock();
  // The search text takes in the name and the padding because a bare 2 occurs earlier in the
  // block, for instance in the list of modes on the same line. The replacement has the same
  // length, so the columns stay aligned.
  const std::string mode2 = "MODEX =          2";
  structure.replace(structure.find(mode2), mode2.size(), "MODEX =          3");
  const std::string shead = head(sum, adding + structure);
  // The listing: the same, then the further blocks and the dynamic block.
  ASSERT_EQ(list.compare(0, shead.size(), shead), 0);
  // The ASSERT above ends the test unless the listing starts with the full heading, so this start
  // position cannot lie past the end of the text.
  const std::string rest = list.substr(shead.size());
  // substr clips at the end of the text, so a listing that is too short fails as a readable
  // difference rather than by an exception.
  EXPECT_EQ(rest.substr(0, adding.size() + structure.size()), adding + structure);
  // Just the ending is compared here; the further blocks lie between it and the structure block.
  EXPECT_TRUE(endsWith(rest, dynamic)) << rest;
}

}  // namespace
