// The thread count of a run and the thresholds the AMG drivers hand on.
#pragma once

namespace amg {

// NTHRW: NTHREAD for systems of 1000 equations or more, else 1; set as the thread count of the
// parallel regions that follow. NSYSPAR: NSYSW when NTHRW is not 1 and NSYSW is not a multiple
// of NTHRW, or IAMGPW or IHALFMX is not 0; else 0. NROWPAR1..3: 10000 for one component, else
// 3000, 3000, 1000. ISOLVER is not used.
void SETTHREADS(const int& NTHREAD, int& NTHRW, const int& IAMGPW, int& NSYSPAR, const int& ISOLVER,
                const int& NSYSW, const int& IHALFMX, const int& N, int& NROWPAR1, int& NROWPAR2,
                int& NROWPAR3);

// The caller's OpenMP thread count and maximum of active levels, put back when it goes.
class OmpStateGuard {
 public:
  OmpStateGuard();
  ~OmpStateGuard();
  OmpStateGuard(const OmpStateGuard&) = delete;
  OmpStateGuard& operator=(const OmpStateGuard&) = delete;

 private:
  int threads_;
  int levels_;
};

}  // namespace amg
