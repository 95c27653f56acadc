// The GPU choice of the equation solver family.
#include "control/gpusel.h"

#include <cstring>
#include <string_view>

#include "control/blocks.h"
#include "control/gpuback.h"
#include "control/textnum.h"
#include "shell/msgvw.h"

namespace {

constexpr GpuEntries kBackEnd = {SelectGpuDeviceEntry, AcquireGpuMutexEntry};
const GpuEntries* gEntries = &kBackEnd;

// Smallest system that the automatic mode hands to a GPU.
constexpr int kAutoMinEquations = 200000;
// The second argument of the device choice.
constexpr int kChoiceParam = 1024;

// Message ID with the text T (trimmed; none when blank).
void messageWithText(int id, const char* t) {
  int len = LENTRM(std::string_view(t, 256));
  MSGPUT(id, 1, len, len > 0 ? t : " ", 0, nullptr);
}

}  // namespace

void setGpuEntriesForTest(const GpuEntries* entries) { gEntries = entries ? entries : &kBackEnd; }

void GPUSEL(const int& ISIZE, const int& NEQ, const int& /*IDUM*/) {
  SoloptBlock& O = engineState().SOLOPT;
  if (O.IGPU <= 0) return;

  char name[256];
  char desc[256];
  std::memset(name, ' ', sizeof name);
  std::memset(desc, ' ', sizeof desc);
  int size = ISIZE;
  int second = kChoiceParam;
  int result = 0;
  gEntries->select(size, second, name, desc, result);

  if (result == -1) {
    msgPutSimple(302144, nullptr, 0, nullptr);
    O.IGPU = 0;
  } else if (result <= -1024) {
    msgPutSimple(202040, nullptr, 0, nullptr);
    O.IGPU = 0;
  } else if (result == -13) {
    msgPutSimple(302154, nullptr, 0, nullptr);
    O.IGPU = 0;
  } else if (O.IGPU == 1 && NEQ < kAutoMinEquations) {
    O.IGPU = 0;
    msgPutSimple(302163, nullptr, 0, nullptr);
  } else {
    int mode = O.IGPU;
    int lock = 0;
    gEntries->acquire(mode, lock);
    if (lock == O.IGPU) {
      messageWithText(302143, name);
      messageWithText(302164, desc);
    } else {
      messageWithText(202050, name);
      O.IGPU = 0;
    }
  }

  if (O.IGPU > 0 && result == 100)
    O.ISOLID = 64;
  else if (O.IGPU <= 0)
    O.ISOLID = 33;
}
