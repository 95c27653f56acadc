// The library-wide storage.
#include "front/context.h"

#include <memory>

namespace amg {

namespace {

// Keeps the process-wide context in a function-local static, built on first use; amgContext()
// dereferences it and amgContextReset() replaces it.
std::unique_ptr<AmgContext>& slot() {
  static std::unique_ptr<AmgContext> context = std::make_unique<AmgContext>();
  return context;
}

}  // namespace

// Kept by hand: a group added to AmgContext but not here is missing from allocatedArrays().
std::vector<ArrayGroup*> AmgContext::groups() {
  return {&DAMGHIER, &SAMGHIER,   &AMGHIERIDX, &AMGLUFAC,  &AMGTRANSF,  &AMGBLKMTX,
          &AMGPARTN, &AMGCYCWORK, &JSGRAPH,    &AMGSAVSET, &AMGPATTERN, &AMGSGSWORK};
}

std::vector<std::string> AmgContext::allocatedArrays() {
  std::vector<std::string> names;
  for (ArrayGroup* g : groups())
    for (ArrayBase* a : g->arrays())
      if (a->allocated()) names.push_back(std::string(g->name()) + "." + a->name());
  return names;
}

AmgContext& amgContext() {
  return *slot();
}

void amgContextReset() {
  assert(!slot()->inEntry);
  // Destroys the old context, so references taken earlier from amgContext() dangle.
  slot() = std::make_unique<AmgContext>();
}

}  // namespace amg
