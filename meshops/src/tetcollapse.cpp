// Collapse library: options, result and host records, and the message routing.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/msgvw.h"
#include "shell/vekmem.h"
#include "tetcollapse_internal.h"

namespace {

// One process-wide hook table serves the printing functions below. Static initialisation leaves
// its slots empty, TetCollapseOptionsNew fills four of them, and TetCollapseCurrentHooks hands out
// a reference, so a caller's change takes effect from the next print.
TetCollapseHooks gHooks{};

// Every line is formatted here before it is printed.
char gLine[4096];

// Text too long for the destination is cut to size - 1 characters and still NUL-terminated; the
// "%s" keeps percent signs in the text literal.
void copyText(char* dst, size_t size, const char* text) { std::snprintf(dst, size, "%s", text); }

}  // namespace

void TetCollapseDefaultPrint(const char* text, void* /*argument*/) { std::fputs(text, stdout); }

void TetCollapseDefaultPrintLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void TetCollapseDefaultNewline() { std::fputc('\n', stdout); }

void TetCollapseDefaultFlush() {}

TetCollapseHooks& TetCollapseCurrentHooks() { return gHooks; }

// The record comes from calloc and is released with std::free, unlike the options and result
// records, which use the vek allocator; the two must not be mixed.
TetCollapseHost* TetCollapseHostNew() {
  return static_cast<TetCollapseHost*>(std::calloc(1, sizeof(TetCollapseHost)));
}

void TetCollapseHostFree(TetCollapseHost* host) {
  if (!host) return;
  TetCollapseListFree(host->nodeList);
  std::free(host);
}

TetCollapseOptions* TetCollapseOptionsNew() {
  auto* o = static_cast<TetCollapseOptions*>(vekCalloc(1, sizeof(TetCollapseOptions)));
  // A failed allocation returns before the process-wide hooks are touched.
  if (!o) return nullptr;
  o->printHook = TetCollapseDefaultPrint;
  o->lineHook = TetCollapseDefaultPrintLine;
  o->secondHook = TetCollapseDefaultPrint;
  o->thirdHook = TetCollapseDefaultPrint;
  o->lineHook2 = TetCollapseDefaultPrintLine;
  // The context is read from the process-wide table, so it must be set there before the options
  // are created.
  o->hookContext = gHooks.context;
  o->flushHook = TetCollapseDefaultFlush;
  o->newlineHook = TetCollapseDefaultNewline;
  o->real1 = 1.5;
  o->real2 = 1.0;
  o->mode = 2;
  o->chainLength = 6;
  const int ints1[7] = {1, 1, 1, 0, 0, 0, 1};
  std::memcpy(o->ints1, ints1, sizeof ints1);
  o->ints2[5] = 1;
  o->reals1[0] = 15.0;
  o->reals1[1] = 100.0;
  o->maxAspect = 200.0;
  copyText(o->meshFileName, sizeof o->meshFileName, "aMesh.udm");
  o->maxEdgeRatio = 2.0;
  o->real3 = 10.0;
  // Both limits are in radians: 1 degree here and 178 degrees on the next line.
  o->minInterfacialAngle = 0.017453292519943295;
  o->maxInterfacialAngle = 3.106686068549907;
  copyText(o->diagnosticLayerName, sizeof o->diagnosticLayerName, "Diagnostic results");
  copyText(o->oldDiagnosticLayerName, sizeof o->oldDiagnosticLayerName,
           "Old diagnostic entities");
  const int ints3[8] = {-1, -1, -1, 6, 0, 0, 0, 0};
  std::memcpy(o->ints3, ints3, sizeof ints3);
  o->real4 = -1.0;
  o->ints4[0] = -1;
  o->ints5[1] = 1;
  o->ints5[2] = 1;
  o->elementTypeCode = 50400;
  o->int9 = 1;
  // Each new options record resets these four process-wide slots, so custom hooks have to be
  // installed after this call.
  gHooks.print = TetCollapseDefaultPrint;
  gHooks.second = TetCollapseDefaultPrint;
  gHooks.newline = TetCollapseDefaultNewline;
  gHooks.flush = TetCollapseDefaultFlush;
  return o;
}

void TetCollapseOptionsFree(TetCollapseOptions* options) { vekFree(options); }

TetCollapseResult* TetCollapseResultNew() {
  auto* r = static_cast<TetCollapseResult*>(vekCalloc(1, sizeof(TetCollapseResult)));
  if (!r) return nullptr;
  r->maxEdgeRatio = -1.0;
  r->real1 = -1.0;
  return r;
}

void TetCollapseResultClearArrays(TetCollapseResult* result) {
  if (!result) return;
  vekFree(result->labels);
  vekFree(result->values);
  vekFree(result->extra);
  // Clearing the pointers lets the record be reused or passed to TetCollapseResultFree without
  // releasing the same arrays twice.
  result->labels = nullptr;
  result->values = nullptr;
  result->extra = nullptr;
}

void TetCollapseResultFree(TetCollapseResult* result) {
  if (!result) return;
  TetCollapseResultClearArrays(result);
  vekFree(result);
}

void TetCollapsePrint(const char* text, void* argument) {
  if (gHooks.print) gHooks.print(text, argument);
}

void TetCollapsePrintf(const TetCollapseOptions* options, const char* format, ...) {
  // Without a print hook the formatting is skipped and gLine keeps its old content.
  if (!gHooks.print) return;
  va_list args;
  va_start(args, format);
  // Output beyond 4095 characters is cut. The buffer is shared, so the hook must use or copy the
  // text before the next formatted print.
  std::vsnprintf(gLine, sizeof gLine, format, args);
  va_end(args);
  // Only the argument comes from the options; the hook called is the process-wide one, not
  // options->printHook.
  TetCollapsePrint(gLine, options ? options->hookArgument : nullptr);
}

void TetCollapseReport(int id) {
  const int none = 0;
  msgPut(&id, &none, nullptr, &none, nullptr);
}

void TetCollapseReportValue(int id, double value) {
  const int none = 0, one = 1;
  // msgPut receives single precision here, so about seven significant digits survive.
  const float v = static_cast<float>(value);
  msgPut(&id, &none, nullptr, &one, &v);
}

void TetCollapseReportValues(int id, int count, const double* values) {
  const int none = 0;
  std::vector<float> v(count > 0 ? static_cast<size_t>(count) : 0);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(values[i]);
  msgPut(&id, &none, nullptr, &count, v.data());
}
