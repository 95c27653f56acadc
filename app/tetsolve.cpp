// Program entry of the solver: one run from the command line to the exit code.
//
// A full run probes the study file, builds the analysis model and writes the engine input
// file, sizes and allocates the engine's work array, runs the engine and the
// post-processing. "-step1" stops after the engine input file is written, "-step2" starts
// from an existing one, "-korbe FILE" runs the engine alone on FILE.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wptetorder.h"
#include "prerun.h"
#include "runopts.h"
#include "shell/banner.h"
#include "shell/cmdline.h"
#include "shell/exitrun.h"
#include "shell/jobmgr.h"
#include "shell/kvenv.h"
#include "shell/msgvw.h"
#include "shell/vekcrash.h"
#include "shell/vekerror.h"
#include "shell/worksize.h"
#include "standins.h"
#include "udm/udmread.h"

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
  kMsgEngineOnlyEnd = 9999989,
  kMsgNoStudyFile = 99005,
  kMsgBadOptionValue = 99006,
  kMsgOptionValueTooLong = 99007,
  kMsgProbeFailed = 99000,
  kMsgNoStudyName = 200050,
  kMsgModelTooLarge = 200620,
  kMsgAllocFailed = 200140,
  kMsgEngineStart = 200840,
};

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

// The model does not fit the engine's word counts: this end does not go through exit_run.
[[noreturn]] void modelTooLarge() {
  putId(kMsgModelTooLarge);
  msgCheckModeNotice();
  msgClose();
  vekExit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // The run options first: their values are not arguments of the command-line parser, so a
  // study file given before or after "-korbe FILE" is the study file either way.
  const RunSwitches sw = runOptionsScan(argc, argv);
  std::vector<char*> parserArgs = parserArguments(argc, argv, sw);
  int pargc = static_cast<int>(parserArgs.size()) - 1;
  char** pargv = parserArgs.data();

  // 1. Crash reporting.
  GetCrashReporter(GetCrashSettings(pargc, pargv))->InstallHandler();

  // 2. The run switches of the pre- and post-processing, and check mode.
  wpGlobalsReset();
  wpGlobals.elementOrder = sw.elementOrder;
  wpGlobals.debug = sw.debug ? 1 : 0;
  wpGlobals.coarseMesh = sw.coarseMesh ? 1 : 0;
  wpGlobals.residualStress = sw.residual ? 1 : 0;
  wpGlobals.uni = sw.uni ? 1 : 0;
  wpGlobals.cool = sw.cool ? 1 : 0;
  wpGlobals.shotSelector = sw.shotSelector;
  wpGlobals.step2 = sw.step2 ? 1 : 0;
  wpMatchTrace = sw.msc ? 1 : 0;
  wpOrderTrace = sw.msc ? 1 : 0;
  cmdCheckMode(&pargc, pargv);
  exitRunSetDebug(sw.debug ? 1 : 0);

  // 4. A staged second step in check mode has nothing to check.
  if (sw.step2 && cmdIsCheckMode()) vekExit(0);

  // 5. "-ver", "-verdbg" and "-product"; the build name.
  cmdVersionAndProduct(kBannerStartYear, pargc, pargv);
  const std::string buildName = kvBuildName();

  // 6. The command line.
  const int parseResult = cmdParse(&pargc, pargv);

  // 7-8. Job start, banner and run header.
  if (!sw.step2) {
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

  // 9. Start time.
  const std::time_t startTime = std::time(nullptr);
  const std::string startText = timeText(startTime);
  if (!sw.step2) putStrings(kMsgStartTime, {startText.c_str()});

  // 10. Usage request and refused option values.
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

  // 11. Study file and output base.
  const char* studyName = cmdInputName();
  const char* outputBase = cmdOutputBase();
  if (!studyName || !*studyName || !outputBase || !*outputBase) {
    putId(kMsgNoStudyFile);
    print_usage(argv[0]);
    exit_run(1);
  }
  const std::string study = studyName;
  const std::string base = outputBase;

  // 12. Study-file probe.
  int kind[3];
  if (!sw.step2 && modelTypeProbe(study.c_str(), &kind[0], &kind[1], &kind[2]) != 0) {
    putStrings(kMsgProbeFailed, {study.c_str()});
    exit_run(1);
  }

  int32_t nodes = 0;
  int32_t neighbours = 0;
  if (sw.engineOnly) {
    // 13. Engine-only run.
    const std::string output = engineOutputName(sw.engineInput);
    if (!wpSetName(wpGlobals.engineInputFile, sw.engineInput.c_str()) ||
        !wpSetName(wpGlobals.engineOutputFile, output.c_str())) {
      putStrings(kMsgOptionValueTooLong, {"-korbe"}, {static_cast<float>(kWpNameLen - 1)});
      usageError(argv[0]);
    }
  } else {
    // 14. Job file names.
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

    if (!sw.step2) {
      // 15. The analysis model and its tetrahedron order.
      const bool checkMode = cmdIsCheckMode() != 0;
      PreRun pre = prepare_analysis_model(sw, checkMode);

      // 16. Checking end.
      if (sw.msc || checkMode) {
        checking_end(pre, sw, checkMode);
        release_pre_run(pre);
        exit_run(2);
      }

      // 17. Engine input file.
      write_engine_input(pre, &nodes, &neighbours);
      release_pre_run(pre);
      if (sw.step1) exit_run(3);
    }
  }

  // 18. Work-array size in 4-byte words.
  int32_t words = sw.memWords;
  if (!sw.memGiven) {
    if (sw.step2 || sw.engineOnly) {
      int32_t modelCode = 0;
      read_korbe_input_sizes(&nodes, &neighbours, &modelCode);
    }
    if (!workArrayWords(nodes, neighbours, &words)) modelTooLarge();
  }

  // 19. Interface results present.
  wpGlobals.interfacePresent = has_interface_results();

  // 20. Memory probe instead of a run.
  if (sw.mcheck) {
    memoryProbe(stdout, stdin);
    vekExit(0);
  }

  // 21. The work array.
  void* work = workArrayAllocate(&words);
  if (!work) {
    putId(kMsgAllocFailed);
    msgCheckModeNotice();
    if (sw.step2) JobNotifyStart();
    JobNotifyFailed();
    msgClose();
    vekExit(1);
  }

  // 22. Engine start.
  int32_t inputLength = static_cast<int32_t>(std::strlen(wpGlobals.engineInputFile));
  int32_t outputLength = static_cast<int32_t>(std::strlen(wpGlobals.engineOutputFile));
  putId(kMsgEngineStart);
  if (sw.step2) {
    JobNotifyStart();
    JobNotifyProgress(10);
    if (modelTypeProbe(study.c_str(), &kind[0], &kind[1], &kind[2]) != 0) {
      workArrayFree(work);
      putStrings(kMsgProbeFailed, {study.c_str()});
      exit_run(1);
    }
  }

  // 23. The engine, on the work array seen as words and as reals.
  int32_t restart = 0;
  standin::KORRUN(words, restart, static_cast<int32_t*>(work), static_cast<double*>(work),
                  wpGlobals.engineInputFile, wpGlobals.engineOutputFile, inputLength, outputLength);
  workArrayFree(work);

  // Start and end time with the processor time; returns the end time.
  const auto endNotice = [&startText]() {
    const std::time_t end = std::time(nullptr);
    const std::string endText = timeText(end);
    putStrings(kMsgEngineOnlyEnd, {startText.c_str(), endText.c_str()}, {runCpuSeconds()});
    return end;
  };

  // 24. Engine-only run.
  if (sw.engineOnly) {
    endNotice();
    JobNotifyFinished();
    exit_run(0);
  }

  // 25. Post-processing and the end of a full run.
  JobNotifyProgress(95);
  standin::run_post_processing();
  JobNotifyProgress(99);
  if (!sw.keep) remove_temp_files();
  const std::time_t endTime = endNotice();
  ReportElapsedTime(static_cast<int64_t>(startTime), static_cast<int64_t>(endTime));
  JobNotifyProgress(100);
  JobNotifyFinished();
  exit_run(4);
}
