// Thread count and thresholds of a run.
#include "front/threads.h"

#include <omp.h>

namespace amg {

void SETTHREADS(const int& NTHREAD, int& NTHRW, const int& IAMGPW, int& NSYSPAR,
                const int& /*ISOLVER*/, const int& NSYSW, const int& IHALFMX, const int& N,
                int& NROWPAR1, int& NROWPAR2, int& NROWPAR3) {
  NTHRW = N >= 1000 ? NTHREAD : 1;
  omp_set_num_threads(NTHRW);
  // NTHRW divides NSYSW here, so NTHREAD must be at least 1. Six components on four threads leave
  // a remainder of 2 and give 6; on three threads they give 0 unless IAMGPW or IHALFMX is set.
  NSYSPAR = NTHRW != 1 && (NSYSW % NTHRW != 0 || IAMGPW != 0 || IHALFMX != 0) ? NSYSW : 0;
  if (NSYSW == 1) {
    NROWPAR1 = NROWPAR2 = NROWPAR3 = 10000;
  } else {
    NROWPAR1 = 3000;
    NROWPAR2 = 3000;
    NROWPAR3 = 1000;
  }
}

// Records the settings at construction, so it has to be created before SETTHREADS, which changes
// the thread count.
OmpStateGuard::OmpStateGuard()
    : threads_(omp_get_max_threads()), levels_(omp_get_max_active_levels()) {}

OmpStateGuard::~OmpStateGuard() {
  omp_set_num_threads(threads_);
  omp_set_max_active_levels(levels_);
}

}  // namespace amg
