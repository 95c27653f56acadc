#include "shell/ompadvice.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cputree.h"
#include "systopo.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"

namespace {

// Replays a fixed series of load values.
class ScriptedSampler final : public LoadSampler {
 public:
  explicit ScriptedSampler(std::vector<double> values) : values_(std::move(values)) {}
  double Sample() override {
    double v = calls_ < values_.size() ? values_[calls_] : -1;
    ++calls_;
    return v;
  }
  size_t calls() const { return calls_; }

 private:
  std::vector<double> values_;
  size_t calls_ = 0;
};

std::vector<int> gPauses;
void recordPause(int ms) { gPauses.push_back(ms); }

struct AdviceCase {
  int cores;
  const char* limit;  // OMP_THREAD_LIMIT text, null when unset
  std::vector<double> samples;
  int expected;
};

}  // namespace

TEST(ThreadAdvisor, AdviceTable) {
  const AdviceCase cases[] = {
      // idle share of the cores, rounded
      {8, nullptr, {-1, 10, 25}, 6},   // 0.75 * 8 + 0.5 = 6.5
      {8, nullptr, {-1, 0, 99}, 1},    // 0.08 + 0.5 truncates to 0 -> at least 1
      {8, nullptr, {-1, 50, 0}, 8},    // idle machine: every core
      {8, nullptr, {-1, 0, 100}, 1},
      {8, nullptr, {-1, 0, 50}, 4},
      {6, nullptr, {-1, 0, 10}, 5},    // 5.4 + 0.5 = 5.9
      {8, nullptr, {-1, 20, 6.25}, 8}, // 7.5 + 0.5 = 8.0
      // the last sample decides; no value at all means one thread
      {8, nullptr, {-1, 25, -1}, 1},
      {8, nullptr, {-1, -1, -1}, 1},
      // thread limit
      {8, "4", {-1, 0, 0}, 4},
      {8, "4", {-1, 0, 75}, 2},
      {8, "0", {-1, 0, 0}, 1},
      {8, "-3", {-1, 0, 0}, 1},
      {8, "100", {-1, 0, 0}, 8},
      {8, "abc", {-1, 0, 0}, 8},       // no integer: ignored
      {8, "3threads", {-1, 0, 0}, 3},
      // single core: no sampling
      {1, nullptr, {-1, 0, 0}, 1},
      {0, nullptr, {-1, 0, 0}, 1},
  };
  for (const AdviceCase& c : cases) {
    SCOPED_TRACE("cores " + std::to_string(c.cores) + " limit " + (c.limit ? c.limit : "unset") +
                 " last load " + std::to_string(c.samples.back()));
    ScriptedSampler sampler(c.samples);
    ThreadAdvisor advisor;
    advisor.cores = c.cores;
    advisor.threadLimit = ompLimitFor(c.cores, c.limit);
    advisor.sampler = &sampler;
    gPauses.clear();
    EXPECT_EQ(ompAdvise(advisor, recordPause), c.expected);
    EXPECT_EQ(advisor.advised, c.expected);
    if (c.cores <= 1) {
      EXPECT_EQ(sampler.calls(), 0u);
      EXPECT_TRUE(gPauses.empty());
    } else {
      EXPECT_EQ(sampler.calls(), 3u);
      EXPECT_EQ(gPauses, (std::vector<int>{500, 500}));
    }
  }
}

TEST(ThreadAdvisor, LimitTable) {
  struct {
    int cores;
    const char* text;
    int expected;
  } cases[] = {
      {8, nullptr, 8}, {8, "1", 1},   {8, "8", 8},  {8, "9", 8},  {8, "0", 1},
      {8, "-1", 1},    {8, " 5", 5},  {8, "", 8},   {8, "x", 8},  {8, "99999999999999999999", 8},
      {4, "-99999999999999999999", 1}, {0, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "unset");
    EXPECT_EQ(ompLimitFor(c.cores, c.text), c.expected);
  }
}

TEST(ThreadAdvisor, ProcStatSamplerMeasuresBusyShareBetweenReadings) {
  CpuTree tree("stat");
  auto stat = tree.root() / "stat";
  // user nice system idle iowait irq softirq steal
  testsupport::writeFile(stat, "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
  ProcStatLoadSampler sampler(stat.c_str());
  EXPECT_EQ(sampler.Sample(), -1);  // reference reading only
  // 1000 more ticks, of which 600 idle and 200 waiting for I/O: 20 % busy.
  testsupport::writeFile(stat, "cpu  200 0 200 1400 200 0 0 0 0 0\n");
  EXPECT_DOUBLE_EQ(sampler.Sample(), 20.0);
  // All busy, counting interrupts and stolen time.
  testsupport::writeFile(stat, "cpu  300 50 250 1400 200 50 25 25 0 0\n");
  EXPECT_DOUBLE_EQ(sampler.Sample(), 100.0);
  // No time passed: unknown.
  EXPECT_EQ(sampler.Sample(), -1);
  // Unreadable or malformed file: unknown.
  testsupport::writeFile(stat, "intr 1 2 3\n");
  EXPECT_EQ(sampler.Sample(), -1);
  ProcStatLoadSampler missing((tree.root() / "none").c_str());
  EXPECT_EQ(missing.Sample(), -1);
  EXPECT_EQ(missing.Sample(), -1);
}

TEST(ThreadAdvisor, RealSamplerGivesALoadOnThisMachine) {
  ProcStatLoadSampler sampler;
  EXPECT_EQ(sampler.Sample(), -1);
  // Spin a little so that time passes on the counters.
  volatile double x = 0;
  for (int i = 0; i < 20000000; ++i) x = x + 1.0;
  double load = sampler.Sample();
  EXPECT_GE(load, 0.0);
  EXPECT_LE(load, 100.0);
}

TEST(PhysicalCores, CountedFromKernelTopology) {
  // Two packages, two cores each, two threads per core.
  const std::vector<FakeCpu> smt = {{0, "0-1"}, {0, "0-1"}, {0, "2,3"}, {0, "2-3"},
                                    {1, "4-5"}, {1, "4-5"}, {1, "6-7"}, {1, "6-7"}};
  {
    CpuTree t("smt");
    t.cpus(smt, "0-7");
    EXPECT_EQ(sysCountPhysicalCores(t.cpuDir().c_str(), false), 4);
  }
  {
    // Offline CPUs are not looked at; a core with one thread online still counts.
    CpuTree t("offline");
    t.cpus(smt, "0-2");
    EXPECT_EQ(sysCountPhysicalCores(t.cpuDir().c_str(), false), 2);
  }
  {
    // Older kernels: thread_siblings_list only, and no online list.
    CpuTree t("old");
    t.cpus(smt, nullptr, "thread_siblings_list");
    EXPECT_EQ(sysCountPhysicalCores(t.cpuDir().c_str(), false), 4);
  }
  {
    // The same core list in two packages is two cores.
    CpuTree t("pkgs");
    t.cpus({{0, "0"}, {1, "0"}}, "0-1");
    EXPECT_EQ(sysCountPhysicalCores(t.cpuDir().c_str(), false), 2);
  }
  {
    CpuTree t("empty");
    EXPECT_EQ(sysCountPhysicalCores(t.cpuDir().c_str(), false), 0);
    EXPECT_EQ(sysCountPhysicalCores((t.root() / "absent").c_str(), false), 0);
  }
  std::vector<SysCpuEntry> cpus;
  for (int i = 0; i < 8; ++i) cpus.push_back({i, i / 4, std::to_string(i / 2 * 2) + "," + std::to_string(i / 2 * 2 + 1) + ","});
  std::vector<int> allowed = {0, 1, 2};
  EXPECT_EQ(sysCountCores(cpus, &allowed), 2);
  EXPECT_EQ(sysCountCores(cpus, nullptr), 4);
}

TEST(PhysicalCores, CpuListParsing) {
  struct {
    const char* text;
    bool ok;
    std::vector<int> cpus;
  } cases[] = {
      {"0-3", true, {0, 1, 2, 3}},   {"0,2,4-5\n", true, {0, 2, 4, 5}}, {"7", true, {7}},
      {"", true, {}},                {"3-1", false, {}},                {"a", false, {}},
      {"1,", false, {1}},            {"1-", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> cpus;
    EXPECT_EQ(sysParseCpuList(c.text, cpus), c.ok);
    if (c.ok) {
      EXPECT_EQ(cpus, c.cpus);
    }
  }
}

TEST(PhysicalCores, EngineEntriesOnThisMachine) {
  int32_t cores = 0;
  SysPhysicalCores(&cores);
  EXPECT_GE(cores, 1);
  EXPECT_LE(cores, omp_get_num_procs());  // never more cores than usable processors

  const testsupport::EnvGuard guard("OMP_THREAD_LIMIT", nullptr);
  int32_t limit = 0;
  ompThreadLimit(&limit);
  EXPECT_EQ(limit, cores);
  guard.set("1");
  ompThreadLimit(&limit);
  EXPECT_EQ(limit, 1);
  // With the limit at 1 the advice is 1 whatever the load.
  int32_t advised = 0;
  ompAdvisedThreads(&advised);
  EXPECT_EQ(advised, 1);
  // Null results are ignored.
  SysPhysicalCores(nullptr);
  ompThreadLimit(nullptr);
  ompAdvisedThreads(nullptr);
}
