// Failing runs of the real executable name what failed: a numbered message that names the
// file, item or value, on the screen and in the record file, followed by the closing record of
// a failed run; an output file that is a folder is refused before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program.h"

namespace {

constexpr const char* kBox = "--cells 2 2 1 --clamp zmin --force zmax 0 0 -10";

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The run ended with status 1, the screen shows `screen` and the record file ends with
// message `id` with `strings` and the closing record; none of the unclear texts it replaces.
void expectNamedFailure(const TempDir& dir, const ProgramRun& run, int id,
                        const std::vector<std::string>& strings, const std::string& screen) {
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(has(run.out, screen)) << run.out;
  EXPECT_TRUE(has(run.out, " The run ended because of an error")) << run.out;
  for (const char* unclear : {"Constrain data error", "Fail to allocate", "File is in use"})
    EXPECT_FALSE(has(run.out, unclear)) << run.out;
  const std::vector<Record> records = parseRecords(dir.read("part.out"));
  ASSERT_GE(records.size(), 2u);
  const Record& failure = records[records.size() - 2];
  EXPECT_EQ(failure.id, id);
  EXPECT_EQ(failure.strings, strings);
  EXPECT_EQ(records.back().id, 200020);
}

TEST(FailureMessages, StudyWithoutSupports) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", "--cells 2 2 1 --force zmax 0 0 -10"));
  const ProgramRun run = runProgram(dir, {"part.udm"});
  expectNamedFailure(dir, run, 201457, {"part.udm"}, " The model of the study part.udm is not sufficiently supported");
  EXPECT_FALSE(dir.exists("part_k.inp"));
}

// Node labels from one million make the label-indexed node table of the model 8 MB; with a
// limit of 6 MB on one allocation (the sanitizer's), making it fails.
TEST(FailureMessages, AllocationFailureNamesWhatWasBeingMade) {
#if defined(__SANITIZE_ADDRESS__)
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", std::string(kBox) + " --first-node 1000000"));
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(inherited ? inherited : "") + ":max_allocation_size_mb=6";
  const ProgramRun run = runProgram(dir, {"part.udm"}, {{"ASAN_OPTIONS", options}});
  expectNamedFailure(dir, run, 201459, {"the node and element tables of the model"},
                     " Not enough memory for the node and element tables of the model;");
#else
  GTEST_SKIP() << "the allocation limit is the address sanitizer's";
#endif
}

// A file-size limit below the size of the element-group scratch file: the engine cannot write
// it.
TEST(FailureMessages, ScratchFileThatCannotBeWritten) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", "--cells 4 4 4 --clamp zmin --force zmax 0 0 -10"));
  const ProgramRun run = runProgram(dir, {"part.udm"}, {}, 100 * 1024);
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const std::string reason =
      "writing to it failed; the disk may be full or the file larger than the system allows. "
      "Free space in that folder and run the analysis again";
  expectNamedFailure(dir, run, 200581, {"part.el7", folder, reason},
                     " The engine's scratch file part.el7 in the folder " + folder +
                         " cannot be used: " + reason + ".");
}

// A folder where the engine listing goes: refused before the run starts, in the record file too.
TEST(FailureMessages, EngineListingThatIsAFolder) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
  ASSERT_EQ(mkdir(dir.file("part_k.out").c_str(), 0755), 0);
  const ProgramRun run = runProgram(dir, {"part.udm"});
  expectNamedFailure(dir, run, 201462, {"engine output", "part_k.out"},
                     " The engine output file part_k.out is a folder, so the run cannot write it.");
  EXPECT_EQ(dir.list(),
            (std::vector<std::string>{"part.err", "part.out", "part.udm", "part_k.out"}));
}

// A folder in place of a message file: refused on the screen before anything is written.
TEST(FailureMessages, MessageFileThatIsAFolder) {
  for (const char* name : {"part.out", "part.err"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
    ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
    const ProgramRun run = runProgram(dir, {"part.udm"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(has(run.out, std::string(" The message file ") + name +
                                 " is a folder, so the run cannot write it."))
        << run.out;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{name, "part.udm"}));
  }
}

}  // namespace
