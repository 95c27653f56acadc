// The restart menu of a restart run and the realignment of the listing and the summary file.
#pragma once

#include <array>
#include <cstdint>

// Rows of the load-factor table RFAC (500 x 2 reals: the increment factor of each step, the
// load level reached at each step).
inline constexpr int kRfacRows = 500;

// Shows the nonlinear control parameters of the loaded restart state on the screen, lets the
// user change them through the one-letter menu and, on X, turns the choices into the state the
// solution continues from: saves it (the restart file and the scratch files stay, and are
// opened again), starts from the beginning when the saved run was of the other kind (linear
// against nonlinear), and realigns the listing and the summary file (RSTALN). An end of the
// keyboard input before X stops the run and changes nothing. A is the work array of MAMAX
// words as words (IA) and as reals (A).
void RESTAR(const int& MAMAX, int32_t* IA, double* A);

// Positions the output listing (unit IOUT) and the summary file (unit 54) so that their next
// write overwrites them from the step after KSTEP on; LSTSTP is the last step listed by the
// run that saved the state. A unit whose stored name is blank is left alone. A listing that
// cannot be realigned stops the run after a message on the screen (unit ISCR) and on the other
// file.
void RSTALN(const int& LSTSTP, const int& KSTEP, const int& ISCR, const int& IOUT);

// The two halves of the menu, on the loaded state (used by RESTAR, and by tests without the
// files of a run).
// The increments entered with I: entry j is the factor of restart step K + j - 1.
struct RestartIncrements {
  int l = 0;  // number of additional steps
  std::array<double, kRfacRows> step{};
};
// The dialogue up to X: the parameter table, the menu and its questions; edits the words of
// SOLCTL and returns the increments of the last I. Stops the run at the end of the input.
void restartDialogue(const int& MAMAX, int32_t* IA, RestartIncrements& inc);
// The chosen restart step KSTEP and the increments turned into the state of the last completed
// step K - 1: KSTEP, NSTEP, the load levels and times, the rows of RFAC from K on, and the
// observed freedom.
void applyRestartChoices(const int& MAMAX, int32_t* IA, const RestartIncrements& inc);
