// Program entry of the solver: one run from the command line to the exit code.
//
// A full run probes the study file, builds the analysis model and writes the engine input
// file, sizes and allocates the engine's work array, runs the engine and the
// post-processing. "-step1" stops after the engine input file is written, "-step2" starts
// from an existing one, "-korbe FILE" runs the engine alone on FILE.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "korbe/korrun.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wppost.h"
#include "prepost/wpprerun.h"
#include "prepost/wptetorder.h"
#include "runopts.h"
#include "studyguard.h"
#include "shell/banner.h"
#include "shell/cmdline.h"
#include "shell/exitrun.h"
#include "shell/jobmgr.h"
#include "shell/kvenv.h"
#include "shell/msgvw.h"
#include "shell/ompwait.h"
#include "shell/vekcrash.h"
#include "shell/vekerror.h"
#include "shell/worksize.h"
#include "udm/udmread.h"
#include "unitio/units.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds: a failed allocation returns null as in a plain build, so that the
// program's own retries and failure messages run.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

constexpr int kBannerStartYear = 2001;

enum : int {
  kMsgRunStart = 200001,
  kMsgBuild = 10,
  kMsgStartTime = 9999988,
  kMsgEngineEnd = 9999989,
  kMsgNoStudyFile = 99005,
  kMsgBadOptionValue = 99006,
  kMsgOptionValueTooLong = 99007,
  kMsgProbeFailed = 99000,
  kMsgNoStudyName = 200050,
  kMsgModelTooLarge = 200620,
  kMsgAllocFailed = 200140,
  kMsgEngineStart = 200840,
  kMsgStudyChanged = 201472,
};

// The study file as the run read it, compared again before the post-processing reads it back.
StudyFingerprint gStudyRead;
// The post-processing's read of the study, made while the engine runs.
StudyReadAhead gStudyAhead;

void putId(int id) {
  msgPutSimple(id, nullptr, 0, nullptr);
}

void putStrings(int id, std::vector<const char*> strings, std::vector<float> values = {}) {
  const int nstr = static_cast<int>(strings.size());
  const int nval = static_cast<int>(values.size());
  msgPut(&id, &nstr, strings.data(), &nval, values.data());
}

std::string timeText(std::time_t t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(t));
  return buf;
}

// A refused option value ends the run with the usage message.
[[noreturn]] void usageError(const char* program) {
  print_usage(program);
  exit_run(1);
}

// The run switches of the pre- and post-processing.
void setRunSwitches(const RunSwitches& sw) {
  wpGlobalsReset();
  wpGlobals.elementOrder = sw.elementOrder;
  wpGlobals.debug = sw.debug ? 1 : 0;
  wpGlobals.coarseMesh = sw.coarseMesh ? 1 : 0;
  wpGlobals.cool = sw.cool ? 1 : 0;
  wpGlobals.shotSelector = sw.shotSelector;
  wpGlobals.step2 = sw.step2 ? 1 : 0;
  wpMatchTrace = sw.msc ? 1 : 0;
  wpOrderTrace = sw.msc ? 1 : 0;
  exitRunSetDebug(sw.debug ? 1 : 0);
}

// Job start, banner, run header and host notice.
void announceRun(const std::string& buildName) {
  JobNotifyStart();
  JobNotifyProgress(0);
  char notice[kBannerNoticeSize];
  char date[kBannerDateSize];
  bannerPrint(kBannerRun, kBannerStartYear, notice, date);
  putId(kMsgRunStart);
  putStrings(kMsgBuild, {buildName.c_str(), kvBuildId()});
  msgRunHeader();
  msgHostInfoNotice();
}

// A usage request, a refused option value or one too long for the command-line store ends the
// run with the usage message.
void checkUsage(int argc, char** argv, const RunSwitches& sw, int parseResult) {
  if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0)) {
    print_usage(argv[0]);
    exit_run(1);
  }
  if (!sw.badOption.empty()) {
    putStrings(kMsgBadOptionValue, {sw.badValue.c_str(), sw.badOption.c_str()});
    usageError(argv[0]);
  }
  if (parseResult & CMD_VALUE_TOO_LONG) {
    const float limit = CommandLineOptions::kItem - 1;
    const char* option = cmdOptions().rejected;
    msgPutSimple(kMsgOptionValueTooLong, option, 1, &limit);
    usageError(argv[0]);
  }
}

// The study file is probed (a file the study-model library cannot read ends the run). When the
// pre-processing follows, the model read stays for it, so the study is parsed once. When the
// post-processing follows, the study's fingerprint is taken for the check before it.
void probeStudy(const std::string& study, bool keepForPreProcessing, bool postProcessingFollows) {
  if (postProcessingFollows) gStudyRead.take(study);
  int kind[3];
  const auto probe = keepForPreProcessing ? modelTypeProbeKeep : modelTypeProbe;
  if (probe(study.c_str(), &kind[0], &kind[1], &kind[2]) != 0) {
    putStrings(kMsgProbeFailed, {study.c_str()});
    exit_run(1);
  }
}

// Engine-only run: the engine input is the "-korbe" value, its output the same name ending
// in ".out".
void setEngineOnlyNames(const RunSwitches& sw, const char* program) {
  const std::string output = engineOutputName(sw.engineInput);
  if (!wpSetName(wpGlobals.engineInputFile, sw.engineInput.c_str()) ||
      !wpSetName(wpGlobals.engineOutputFile, output.c_str())) {
    putStrings(kMsgOptionValueTooLong, {"-korbe"}, {static_cast<float>(kWpNameLen - 1)});
    usageError(program);
  }
}

// Before any file is opened for writing: the output folder can take the run's files, and no
// file the run writes is one it reads.
void guardRunFiles(const RunSwitches& sw) {
  WpRunFiles files;
  files.study = cmdInputName();
  files.outputBase = cmdOutputBase();
  files.interfaceName = cmdInterfaceName();
  files.engineOnlyInput = sw.engineOnly ? sw.engineInput.c_str() : nullptr;
  files.step2 = sw.step2;
  files.diagnostics = sw.msc;
  files.debug = sw.debug;
  check_run_files(files);
}

// The study file, output base and interface results of the job, and the names of its files.
void setJobFileNames(const std::string& study, const std::string& base) {
  if (!wpSetName(wpGlobals.studyFile, study.c_str()) || !*wpGlobals.studyFile) {
    putId(kMsgNoStudyName);
    exit_run(1);
  }
  wpSetName(wpGlobals.outputBase, base.c_str());
  if (const char* iface = cmdInterfaceName(); iface && *iface) {
    wpSetName(wpGlobals.interfaceName, iface);
    wpGlobals.interfaceResults = 1;
  }
  make_job_file_names();
  check_interface_results_file();
}

// Work-array size in 4-byte words: the "-mem" value, else from the model size (read back from
// the existing engine input file with "-step2" or an engine-only run). A model too large for the
// engine's word counts ends the run directly, not through exit_run.
int32_t workArraySize(const RunSwitches& sw, int32_t nodes, int32_t neighbours) {
  if (sw.memGiven) return sw.memWords;
  if (sw.step2 || sw.engineOnly) {
    int32_t modelCode = 0;
    read_korbe_input_sizes(&nodes, &neighbours, &modelCode);
  }
  int32_t words = 0;
  if (!workArrayWords(nodes, neighbours, &words)) {
    putId(kMsgModelTooLarge);
    msgCheckModeNotice();
    msgClose();
    vekExit(1);
  }
  return words;
}

// The zero-filled work array, with its retries; failing them all ends the run directly.
void* allocateWorkArray(const RunSwitches& sw, int32_t* words) {
  void* work = workArrayAllocate(words);
  if (!work) {
    putId(kMsgAllocFailed);
    msgCheckModeNotice();
    if (sw.step2) JobNotifyStart();
    JobNotifyFailed();
    msgClose();
    vekExit(1);
  }
  return work;
}

// Message 200840; a second step reports the job's start here and probes the study file again.
void announceEngine(const RunSwitches& sw, const std::string& study, void* work) {
  putId(kMsgEngineStart);
  if (!sw.step2) return;
  JobNotifyStart();
  JobNotifyProgress(10);
  gStudyRead.take(study);
  int kind[3];
  if (modelTypeProbe(study.c_str(), &kind[0], &kind[1], &kind[2]) != 0) {
    workArrayFree(work);
    putStrings(kMsgProbeFailed, {study.c_str()});
    exit_run(1);
  }
}

// The engine on the work array seen as words and as reals. A fatal stop inside it has already
// reported the failure to the job manager and removed the engine's scratch files: the run ends
// with the closing message in the message files and the stop's status.
void runEngine(int32_t words, void* work, int32_t inputLength, int32_t outputLength) {
  const int32_t restart = 0;
  try {
    KORRUN(words, restart, static_cast<int32_t*>(work), static_cast<double*>(work),
           wpGlobals.engineInputFile, wpGlobals.engineOutputFile, inputLength, outputLength);
  } catch (const EngineStop& stop) {
    gStudyAhead.finish();
    workArrayFree(work);
    putId(kMsgRunFailed);
    msgClose();
    vekExit(stop.status());
  }
}

// Start and end time of the run with the processor time; returns the end time.
std::time_t reportEngineEnd(const std::string& startText) {
  const std::time_t end = std::time(nullptr);
  const std::string endText = timeText(end);
  putStrings(kMsgEngineEnd, {startText.c_str(), endText.c_str()}, {runCpuSeconds()});
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  restartWithShortSpin(argv);

  // The run options first: their values are not arguments of the command-line parser, so a
  // study file given before or after "-korbe FILE" is the study file either way.
  const RunSwitches sw = runOptionsScan(argc, argv);
  std::vector<char*> parserArgs = parserArguments(argc, argv, sw);
  int pargc = static_cast<int>(parserArgs.size()) - 1;
  char** pargv = parserArgs.data();

  // 1. Crash reporting.
  GetCrashReporter(GetCrashSettings(pargc, pargv))->InstallHandler();

  // 2. The run switches, and check mode.
  setRunSwitches(sw);
  cmdCheckMode(&pargc, pargv);

  // 4. A staged second step in check mode has nothing to check.
  if (sw.step2 && cmdIsCheckMode()) vekExit(0);

  // 5-6. "-ver", "-verdbg" and "-product"; the build name; the command line, and the guard of
  // the run's files before the first message opens the message files.
  cmdVersionAndProduct(kBannerStartYear, pargc, pargv);
  const std::string buildName = kvBuildName();
  const int parseResult = cmdParse(&pargc, pargv);
  guardRunFiles(sw);
  lock_output_base(cmdOutputBase());

  // 7-9. Job start, banner, run header and start time.
  if (!sw.step2) announceRun(buildName);
  const std::time_t startTime = std::time(nullptr);
  const std::string startText = timeText(startTime);
  if (!sw.step2) putStrings(kMsgStartTime, {startText.c_str()});

  // 10-11. Usage, study file and output base.
  checkUsage(argc, argv, sw, parseResult);
  const char* studyName = cmdInputName();
  const char* outputBase = cmdOutputBase();
  if (!studyName || !*studyName || !outputBase || !*outputBase) {
    putId(kMsgNoStudyFile);
    usageError(argv[0]);
  }
  const std::string study = studyName;
  const std::string base = outputBase;

  // 12. Study-file probe.
  if (!sw.step2)
    probeStudy(study, !sw.engineOnly, !sw.engineOnly && !sw.step1 && !cmdIsCheckMode());

  // 13-17. File names, then the pre-processing up to the engine input file.
  int32_t nodes = 0;
  int32_t neighbours = 0;
  if (sw.engineOnly) {
    setEngineOnlyNames(sw, argv[0]);
  } else {
    setJobFileNames(study, base);
    if (!sw.step2) {
      const int end = run_pre_processing(sw.msc, cmdIsCheckMode(), &nodes, &neighbours);
      if (end == WP_PRE_CHECKED) exit_run(2);
      if (sw.step1) exit_run(3);
    }
  }

  // 18-21. Work array.
  int32_t words = workArraySize(sw, nodes, neighbours);
  wpGlobals.interfacePresent = has_interface_results();
  if (sw.mcheck) {
    memoryProbe(stdout, stdin);
    vekExit(0);
  }
  void* work = allocateWorkArray(sw, &words);

  // 22-23. The engine, on the work array seen as words and as reals.
  int32_t inputLength = static_cast<int32_t>(std::strlen(wpGlobals.engineInputFile));
  int32_t outputLength = static_cast<int32_t>(std::strlen(wpGlobals.engineOutputFile));
  announceEngine(sw, study, work);
  // Long reads of the engine's scratch files copy on the team's threads.
  unitio::unitSetReadThreads(omp_get_max_threads());
  // With threads to spare, the post-processing's read of the study runs beside the engine.
  if (!sw.engineOnly && !cmdIsCheckMode() && omp_get_max_threads() > 1) gStudyAhead.start(study);
  runEngine(words, work, inputLength, outputLength);
  workArrayFree(work);

  // 24. Engine-only run.
  if (sw.engineOnly) {
    reportEngineEnd(startText);
    JobNotifyFinished();
    exit_run(0);
  }

  // 25. Post-processing and the end of a full run: on the study that was analysed only.
  gStudyAhead.finish();
  if (const std::string what = gStudyRead.change(); !what.empty()) {
    putStrings(kMsgStudyChanged, {study.c_str(), what.c_str()});
    exit_run(1);
  }
  JobNotifyProgress(95);
  run_post_processing();
  JobNotifyProgress(99);
  if (!sw.keep) remove_temp_files();
  const std::time_t endTime = reportEngineEnd(startText);
  ReportElapsedTime(static_cast<int64_t>(startTime), static_cast<int64_t>(endTime));
  JobNotifyProgress(100);
  JobNotifyFinished();
  exit_run(4);
}
