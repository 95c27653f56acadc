// The solve driver and the engine entry: create a solver by type, load the system, solve,
// report on standard output, test the result, delete the solver.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "matrixsolver/eqsolverentry.h"
#include "shell/parloop.h"
#include "zsclock.h"
#include "zseqfactory.h"

namespace {

// Every solve passes through RunEqSolverWith, which checks the arrays, has a creator function
// build the solver, loads it, runs it and judges the outcome. The engine entry unpacks pointer
// arguments and reaches it through RunEqSolver, which supplies the standard creator. Zero means
// success, and failures are printed and come back as status codes. The outcome is also kept in
// this one record, which the next solve overwrites, so EqSolverLastReport has to be called before
// then.
EqSolverReport gLastReport{};

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  // The array size N is deduced from the destination, so longer text is cut to N - 1 characters
  // plus the terminator. A null source gives an empty text.
  std::snprintf(dst, N, "%s", src ? src : "");
}

// A fresh report for a solve of `type`, named after the type's table row.
void StartReport(int32_t type, double residualTol) {
  gLastReport = EqSolverReport{};
  gLastReport.type = type;
  gLastReport.residualTol = residualTol;
  if (const EqSolverTypeEntry* e = FindEqSolverType(type))
    CopyText(gLastReport.solverName, e->className);
}

// A number in the stream's default notation.
std::string Num(double v) {
  // The stream keeps six significant digits and switches to exponents, so 0.000012345678 reads
  // 1.23457e-05, where std::to_string would give 0.000012.
  std::ostringstream s;
  s << v;
  return s.str();
}

void Fail(const std::string& text) {
  std::cout << " *** Equation solver: " << text << std::endl;
}

// Checks what the arrays say about themselves: sizes, row ranges, columns and lists.
bool CheckSystem(int32_t n, const double* solution, const double* rhs, int32_t coupledCount,
                 const int32_t* coupledList, int32_t activeCount, const int32_t* activeList,
                 const double* values, const int32_t* lower, const int32_t* upper,
                 const int32_t* columns, std::string& why) {
  // The size is tested first because the later range tests are measured against n.
  if (n < 0) {
    why = "number of equations " + std::to_string(n) + " is negative";
    return false;
  }
  if (activeCount < 0 || activeCount > n) {
    why = "active count " + std::to_string(activeCount) + " outside 0.." + std::to_string(n);
    return false;
  }
  if (coupledCount < 0 || coupledCount > n) {
    why = "coupled count " + std::to_string(coupledCount) + " outside 0.." + std::to_string(n);
    return false;
  }
  // An empty system is accepted before the pointers are tested, so its arrays may be null.
  if (n == 0) return true;
  // The lower row pointers are left out of this test because their absence is meaningful: it marks
  // the hand-over form with the upper triangle only.
  if (!solution || !rhs || !values || !upper || !columns || (activeCount > 0 && !activeList) ||
      (coupledCount > 0 && !coupledList)) {
    why = "an array of the system is missing";
    return false;
  }
  auto checkList = [&](const char* what, int32_t count, const int32_t* list) {
    for (int32_t k = 0; k < count; ++k)
      if (list[k] < 0 || list[k] >= n) {
        why = std::string(what) + " DOF " + std::to_string(list[k]) + " at position " +
              std::to_string(k) + " outside 0.." + std::to_string(n - 1);
        return false;
      }
    return true;
  };
  if (!checkList("active", activeCount, activeList)) return false;
  if (!checkList("coupled", coupledCount, coupledList)) return false;
  // Off-diagonal entries of the split form lie behind the n diagonal positions.
  const int32_t first = lower ? n : 0;
  // Whether row i of the part `what` is faulty; the first fault it finds goes into *fault
  // when one is asked for.
  auto rowFault = [&](const char* what, const int32_t* start, int32_t i, std::string* fault) {
    // The range has to be in order before the loop below uses it to index the columns. Equal
    // pointers are fine and mean an empty row. In split form with n = 5, a start of 4 is refused
    // because positions 0 to 4 hold the diagonal.
    if (start[i] < first || start[i + 1] < start[i]) {
      if (fault)
        *fault = std::string(what) + " row pointers of row " + std::to_string(i) + " (" +
                 std::to_string(start[i]) + ", " + std::to_string(start[i + 1]) +
                 ") do not form a range";
      return true;
    }
    for (int32_t k = start[i]; k < start[i + 1]; ++k)
      if (columns[k] < 0 || columns[k] >= n) {
        if (fault)
          *fault = "row " + std::to_string(i) + " holds column " + std::to_string(columns[k]) +
                   " outside 0.." + std::to_string(n - 1);
        return true;
      }
    return false;
  };
  // The rows are checked in blocks on the team; the message is that of the first faulty row.
  auto checkRows = [&](const char* what, const int32_t* start) {
    const int64_t blocks = parBlockCount(n), len = parBlockLength(n);
    // The value n stands for a block without a fault. Each block writes only its own slot, so the
    // threads need no lock.
    std::vector<int32_t> firstBad(static_cast<size_t>(blocks), n);
    parFor(n, [&](int64_t lo, int64_t hi) {
      // Rows are taken from the block's first row, not from lo, so this relies on lo being a block
      // boundary.
      for (int64_t b = lo / len; b * len < hi; ++b)
        for (int64_t i = b * len; i < std::min(hi, (b + 1) * len); ++i)
          if (rowFault(what, start, static_cast<int32_t>(i), nullptr)) {
            firstBad[static_cast<size_t>(b)] = static_cast<int32_t>(i);
            break;
          }
    });
    // The smallest row wins whichever thread finished first: faults in rows 40 and 700 give the
    // message for row 40. The parallel pass asks for no text, so the row is examined once more
    // here to fill in the reason.
    const int32_t bad = *std::min_element(firstBad.begin(), firstBad.end());
    return bad == n || !rowFault(what, start, bad, &why);
  };
  if (lower && !checkRows("lower", lower)) return false;
  if (!checkRows("upper", upper)) return false;
  // Without a lower part the rows are the hand-over form.
  return lower || CheckUpperTriangleRows(n, upper, columns, why);
}

// The integer code of a negative solve result.
int32_t CodeOf(double result) {
  // A double this low, minus infinity included, is caught before the cast, which is undefined for
  // values outside the integer range. A result of -101.0 becomes -101, while -0.5 truncates to 0
  // and counts as not converged. Callers pass negative values only, so not-a-number does not reach
  // this point.
  if (result <= -2147483648.0) return kEqSolverNotFinite;
  const int32_t code = static_cast<int32_t>(result);
  return code < 0 ? code : kEqSolverNotConverged;
}

void ReportMissing(EqSolverCreator create, int32_t type) {
  const EqSolverTypeEntry* e = FindEqSolverType(type);
  if (!e)
    Fail("solver type " + std::to_string(type) + " is not known; nothing was solved");
  else if (e->device)
    Fail("solver type " + std::to_string(type) + " (" + e->className +
         ") needs a GPU device, and none is available; nothing was solved");
  else if (!e->create && create == &CreateEqSolver)
    Fail("solver type " + std::to_string(type) + " (" + e->className +
         ") is not part of this build; nothing was solved");
  else
    Fail("solver type " + std::to_string(type) + " (" + e->className +
         ") could not be created; nothing was solved");
}

int32_t MissingCode(int32_t type) {
  const EqSolverTypeEntry* e = FindEqSolverType(type);
  // The device test comes before the creator test, so a device type reports the missing device
  // whether or not its row has a creator.
  if (e && e->device) return kEqSolverNoDevice;
  if (e && e->create) return -101;  // the class exists, its construction ran out of memory
  return kEqSolverNoClass;
}

}  // namespace

// The solver made here is owned here and deleted on every path that leaves after its creation.
// Each return goes through the done helper, so the report and the returned code agree.
int32_t RunEqSolverWith(EqSolverCreator create, int32_t type, int32_t printFlags,
                        int32_t threads, int32_t memoryKb, int32_t components, int32_t n,
                        double* solution, double* rhs, int32_t coupledCount,
                        int32_t* coupledList, int32_t activeCount, int32_t* activeList,
                        double* values, int32_t* lowerRowStart, int32_t* upperRowStart,
                        int32_t* columns, double residualTol, double maxFracChange) {
  StartReport(type, residualTol);
  auto done = [](int32_t code) {
    gLastReport.code = code;
    CopyText(gLastReport.reason, EqSolverStatusText(code));
    return code;
  };
  std::string why;
  if (!CheckSystem(n, solution, rhs, coupledCount, coupledList, activeCount, activeList, values,
                   lowerRowStart, upperRowStart, columns, why)) {
    Fail(why);
    return done(kEqSolverBadSystem);
  }
  // A type-64 object given up for type 34 takes the status its loading set with it.
  const double statusBefore = EqSolverStatusGet();
  ZSEqSolver* solver = create(type, components, memoryKb, threads);
  if (!solver) {
    ReportMissing(create, type);
    return done(MissingCode(type));
  }

  // Types that need both row-pointer parts get a split copy of a hand-over system.
  SplitCsrMatrix split;
  int32_t clockStart = 0;
  // The body runs a second time only when type 64 is replaced by type 34; otherwise the first pass
  // ends at the break.
  for (;;) {
    if (printFlags != 0) std::cout << "     " << solver->GetName() << std::endl;
    solver->mPrintFlags |= printFlags;
    SetSolverThreads(solver, threads, true);
    solver->mMaxIterations = 10000;
    if (printFlags != 0) std::cout << " Load system equations ... " << std::endl;

    int32_t* lower = lowerRowStart;
    int32_t* upper = upperRowStart;
    int32_t* cols = columns;
    double* vals = values;
    const EqSolverTypeEntry* e = FindEqSolverType(type);
    // A type without a table row, possible with a caller's own creator, also gets the split copy.
    if (!lowerRowStart && n > 0 && !(e && e->takesUpperTriangle)) {
      // The size comparison lets a second pass reuse a copy that was already made.
      if (split.n != n && !SplitFromUpperTriangle(n, upperRowStart, columns, values, split, why)) {
        delete solver;
        Fail(why);
        return done(kEqSolverBadSystem);
      }
      // The solver receives pointers into the split vectors, so split is declared outside the loop
      // and outlives the solver.
      lower = split.lowerRowStart.data();
      upper = split.upperRowStart.data();
      cols = split.colIndex.data();
      vals = split.values.data();
    }
    // The size goes first because it releases and reallocates the work vectors that the solve runs
    // on.
    solver->SetSize(n);
    solver->SetMatrix(lower, upper, cols, vals, rhs, solution);
    solver->SetCoupledDofs(coupledCount, coupledList);
    solver->SetActiveDofs(activeCount, activeList);
    SetTolerances(solver, residualTol, maxFracChange);

    if (printFlags != 0) {
      clockStart = ZSClockTicks();
      std::cout << " Launch solver ... " << std::endl;
    }
    if (type == 64 && !solver->HasEnoughDeviceMemory()) {
      delete solver;
      EqSolverStatusSet(statusBefore);
      // With the type changed, the table lookup, the split decision and the report all go by 34 on
      // the next pass, and the test for 64 cannot succeed again.
      type = 34;
      StartReport(type, residualTol);
      solver = create(type, components, memoryKb, threads);
      if (!solver) {
        ReportMissing(create, type);
        return done(MissingCode(type));
      }
      continue;
    }
    break;
  }

  // A failed allocation while loading leaves the object released: do not solve on it.
  const double loadStatus = EqSolverStatusGet();
  if (loadStatus < 0) {
    // The name is read from the object, so the message has to come before the delete.
    Fail(std::string(solver->GetName()) + ": status " + std::to_string(CodeOf(loadStatus)) +
         " (" + EqSolverStatusText(loadStatus) + ") while loading the system");
    delete solver;
    return done(CodeOf(loadStatus));
  }

  const double result = solver->SolveSysEquations();

  if (printFlags != 0) {
    // The clock started just before the launch and only when printing is on, so loading is left
    // out. A difference of 1500 ticks is shown as 1.5 sec.
    const double seconds = (ZSClockTicks() - clockStart) / 1000.0;
    std::cout << std::endl;
    std::cout << " Residual norm of the solution   : " << solver->mSumResidual << std::endl;
    std::cout << " Max solution error              : " << solver->mErrorNorm << std::endl;
    std::cout << " No iterations                   : " << solver->mIterations << std::endl;
    std::cout << " Total elapsed time for analysis : " << seconds << " sec" << std::endl;
  }

  int32_t code = 0;
  const std::string name = solver->GetName();
  CopyText(gLastReport.solverName, name.c_str());
  gLastReport.iterations = solver->mIterations;
  gLastReport.residualNorm = solver->mSumResidual;
  bool finite = std::isfinite(result) && std::isfinite(solver->mSumResidual);
  // The scan stops at the first bad value and is skipped when the norms are already bad.
  for (int32_t i = 0; finite && i < n; ++i) finite = std::isfinite(solution[i]);
  // The order of the tests matters: a negative result is a status, not a norm. Not-a-number is not
  // below zero, so it falls through to the finiteness test before the tolerance is asked about.
  if (result < 0) {
    code = CodeOf(result);
    Fail(name + ": status " + std::to_string(code) + " (" + EqSolverStatusText(result) + ")");
  } else if (!finite) {
    code = kEqSolverNotFinite;
    Fail(name + ": the solution holds a value that is not a finite number (residual norm " +
         Num(solver->mSumResidual) + ")");
  } else if (!solver->MeetsTolerance(result)) {
    code = kEqSolverNotConverged;
    Fail(name + ": residual norm " + Num(result) + " above the tolerance " +
         Num(solver->mResidualTol) + " after " + std::to_string(solver->mIterations) +
         " iterations");
  }
  delete solver;
  return done(code);
}

int32_t RunEqSolver(int32_t type, int32_t printFlags, int32_t threads, int32_t memoryKb,
                    int32_t components, int32_t n, double* solution, double* rhs,
                    int32_t coupledCount, int32_t* coupledList, int32_t activeCount,
                    int32_t* activeList, double* values, int32_t* lowerRowStart,
                    int32_t* upperRowStart, int32_t* columns, double residualTol,
                    double maxFracChange) {
  return RunEqSolverWith(&CreateEqSolver, type, printFlags, threads, memoryKb, components, n,
                         solution, rhs, coupledCount, coupledList, activeCount, activeList,
                         values, lowerRowStart, upperRowStart, columns, residualTol,
                         maxFracChange);
}

void EqSolverLastReport(EqSolverReport* report) {
  // A null pointer is ignored.
  if (report) *report = gLastReport;
}

extern "C" int32_t EqSolverEngineEntry(const int32_t* type, double* values, double* solution,
                                       double* rhs, const int32_t* n, int32_t* rowStart,
                                       int32_t* columns, const int32_t* storedEntries,
                                       const int32_t* components, const int32_t* activeCount,
                                       int32_t* activeList, const double* residualTol,
                                       const double* maxFracChange, const int32_t* printFlags,
                                       const int32_t* threads, const int32_t* /*unused*/,
                                       int32_t* result) {
  int32_t code;
  bool ran = false;
  // Only the scalar arguments are tested here, because they are dereferenced below. Null arrays
  // pass through and are refused by CheckSystem.
  if (!type || !n || !storedEntries || !components || !activeCount || !residualTol ||
      !maxFracChange || !printFlags || !threads) {
    Fail("an argument of the engine entry is missing");
    code = kEqSolverBadSystem;
  } else if (*n > 0 && rowStart &&
             (rowStart[*n] > *storedEntries || *storedEntries < 0 || rowStart[0] < 0)) {
    Fail("row pointers 0.." + std::to_string(rowStart[*n]) + " outside the " +
         std::to_string(*storedEntries) + " stored entries");
    code = kEqSolverBadSystem;
  } else {
    ran = true;
    // The null lower pointer selects the hand-over form, and no coupled DOFs are passed. The
    // stored entry count divided by 16 serves as memoryKb, so 16000 entries give 1000.
    code = RunEqSolver(*type, *printFlags, *threads, *storedEntries / 16, *components, *n,
                       solution, rhs, 0, nullptr, *activeCount, activeList, values, nullptr,
                       rowStart, columns, *residualTol, *maxFracChange);
  }
  // RunEqSolver fills the report itself, so only a call refused above needs one made here, with 0
  // in place of a missing type or tolerance.
  if (!ran) {
    StartReport(type ? *type : 0, residualTol ? *residualTol : 0.0);
    gLastReport.code = code;
    CopyText(gLastReport.reason, EqSolverStatusText(code));
  }
  if (result) *result = code;
  return code;
}
