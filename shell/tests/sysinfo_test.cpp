/*
 * Checks processor topology and host information. The topology tests first map hand-written facts
 * to a status code, then read the same facts from a small cpuinfo file and CPU directory built by
 * CpuTree, so their results do not depend on the machine. The SysInfo tests run on the real
 * machine and compare with what uname, sysconf, gethostname and /proc/cpuinfo report, or check
 * ranges where the value cannot be known beforehand.
 */
#include "shell/sysinfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cputree.h"
#include "systopo.h"

namespace {

// The second record differs in vendor, model and clock, so a reader that lets later processors
// overwrite the first is noticed.
const char* kIntelHt =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
    "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\ncpu MHz\t\t: 2095.6\n"
    "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush "
    "dts acpi mmx fxsr sse sse2 ss ht tm pbe syscall nx\n\n"
    "processor\t: 1\nvendor_id\t: OtherVendor\nmodel name\t: second\ncpu MHz\t\t: 1\n\n";
const char* kIntelNoHt =
    "processor\t: 0\nvendor_id\t: genuineintel\nmodel name\t: Intel Core\ncpu MHz\t\t: 3000\n"
    "flags\t\t: fpu sse htx\n\n";
// The ht flag is present here, so it is the vendor alone that leads to status 5.
const char* kAmd =
    "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC\ncpu MHz\t\t: 2096.000\n"
    "flags\t\t: fpu ht sse\n\n";

}  // namespace

TEST(SysTopology, StatusTable) {
  // A package with several cores gets the single-core status plus 5: 0 not capable, 1 siblings
  // found, 2 one thread per core, 3 no sibling found, 4 restricted mask. The restricted mask wins
  // over a found sibling, which is why those rows set both and still expect 4 and 9.
  struct {
    const char* name;
    SysTopologyFacts f;
    int status;
  } cases[] = {
      // genuineIntel, htFeature, coresPerPackage, logicalPerPackage, maskRestricted, siblingFound
      {"multi-core not Intel", {false, true, 8, 16, false, true}, 5},
      {"multi-core no HT flag", {true, false, 8, 8, false, false}, 5},
      {"multi-core one thread per core", {true, true, 8, 8, false, false}, 7},
      {"multi-core restricted mask", {true, true, 8, 16, true, true}, 9},
      {"multi-core siblings", {true, true, 8, 16, false, true}, 6},
      {"multi-core no sibling", {true, true, 8, 16, false, false}, 8},
      {"single core not Intel", {false, true, 1, 2, false, true}, 0},
      {"single core no logical count", {true, true, 1, 0, false, false}, 0},
      {"single core one logical", {true, true, 1, 1, false, false}, 2},
      {"single core restricted mask", {true, true, 1, 2, true, true}, 4},
      {"single core no sibling", {true, true, 1, 2, false, false}, 3},
      {"single core siblings", {true, true, 1, 2, false, true}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sysTopologyStatus(c.f), c.status);
  }
}

TEST(SysTopology, FactsFromKernelFiles) {
  const std::vector<FakeCpu> twoThreads = {{0, "0-1"}, {0, "0-1"}, {0, "2-3"}, {0, "2-3"}};
  const std::vector<FakeCpu> oneThread = {{0, "0"}, {0, "1"}, {0, "2"}, {0, "3"}};
  const std::vector<int> all = {0, 1, 2, 3};
  const std::vector<int> some = {0, 1};
  struct {
    const char* name;
    const char* cpuinfo;
    const std::vector<FakeCpu>* cpus;
    const std::vector<int>* allowed;
    int status;
  } cases[] = {
      {"Intel with hyper-threading", kIntelHt, &twoThreads, &all, 6},
      {"Intel, hyper-threading off", kIntelHt, &oneThread, &all, 7},
      {"Intel without the feature flag", kIntelNoHt, &twoThreads, &all, 5},
      {"not GenuineIntel", kAmd, &twoThreads, &all, 5},
      {"restricted processor mask", kIntelHt, &twoThreads, &some, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // c is a reference into the array, so its distance from the start is the row number and gives
    // each tree its own name.
    CpuTree t(std::string("facts") + std::to_string(&c - cases));
    t.cpus(*c.cpus, "0-3");
    t.cpuinfo(c.cpuinfo);
    SysTopologyFacts f = sysReadTopologyFacts(t.cpuinfoPath().c_str(), t.cpuDir().c_str(), c.allowed);
    // Four CPUs in sibling pairs make 2 cores; four CPUs without siblings make 4.
    EXPECT_EQ(f.coresPerPackage, c.cpus == &twoThreads ? 2 : 4);
    EXPECT_EQ(sysTopologyStatus(f), c.status);
  }
  // A single-core package with two threads.
  CpuTree t("single");
  t.cpus({{0, "0-1"}, {0, "0-1"}}, "0-1");
  t.cpuinfo(kIntelHt);
  std::vector<int> both = {0, 1};
  SysTopologyFacts f = sysReadTopologyFacts(t.cpuinfoPath().c_str(), t.cpuDir().c_str(), &both);
  EXPECT_EQ(f.coresPerPackage, 1);
  EXPECT_EQ(f.logicalPerPackage, 2);
  EXPECT_EQ(sysTopologyStatus(f), 1);
}

TEST(SysTopology, CpuInfoTakesTheFirstProcessor) {
  CpuTree t("cpuinfo");
  t.cpuinfo(kIntelHt);
  SysCpuInfoText info = sysReadCpuInfo(t.cpuinfoPath().c_str());
  EXPECT_EQ(info.vendor, "GenuineIntel");
  EXPECT_EQ(info.model, "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz");
  EXPECT_DOUBLE_EQ(info.mhz, 2095.6);
  EXPECT_TRUE(info.htFlag);
  // Same path with new content: the next read has to open the file again rather than return the
  // earlier result.
  t.cpuinfo(kIntelNoHt);
  EXPECT_FALSE(sysReadCpuInfo(t.cpuinfoPath().c_str()).htFlag);  // "htx" is not "ht"
  SysCpuInfoText none = sysReadCpuInfo((t.root() / "absent").c_str());
  EXPECT_TRUE(none.vendor.empty());
  EXPECT_FALSE(none.htFlag);
}

TEST(SysInfo, FieldsFilledOnThisMachine) {
  SysInfo info;
  // A non-zero fill exposes fields that are never written: an untouched text would have no
  // terminator, and an untouched number would be 0x5a5a5a5a.
  std::memset(&info, 0x5a, sizeof info);
  int32_t ht = SysInfoCollect(&info);
  EXPECT_EQ(ht, info.hyperThreading);
  EXPECT_TRUE(ht == 0 || ht == 1);
  EXPECT_EQ(ht, SysHyperThreadingEnabled());

  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(std::string(info.osName), std::string("Linux ") + u.release);
  EXPECT_GT(std::strlen(info.cpuDescription), 0u);
  EXPECT_EQ(info.processorCount, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GT(info.physicalMemory, 1024);  // KiB
  EXPECT_GT(std::strlen(info.language), 0u);
  // gethostname need not terminate a name it cuts short. The zeroed array and the size less one
  // keep a final zero byte in place.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_STREQ(info.hostName, host);
  // The address may be empty, so its form is checked only when there is one.
  if (info.ipAddress[0]) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, info.ipAddress, &a), 1) << info.ipAddress;
  }
  // Every text is terminated inside its field.
  for (const char* field : {info.osName, info.cpuDescription, info.displayAdapter, info.language,
                            info.hostName, info.ipAddress})
    EXPECT_LT(strnlen(field, kSysTextSize), kSysTextSize);

  int32_t logical = 0, cores = 0, packages = 0;
  int32_t status = SysCpuTopology(&logical, &cores, &packages);
  EXPECT_GE(status, 0);
  EXPECT_LE(status, 9);
  EXPECT_GE(cores, 1);
  EXPECT_GE(packages, 1);
  EXPECT_EQ(SysInfoCollect(nullptr), 0);
}

TEST(SysInfo, CpuDescriptionFormat) {
  char buf[kSysTextSize];
  std::string text = SysCpuDescription(buf, sizeof buf);
  SysCpuInfoText info = sysReadCpuInfo("/proc/cpuinfo");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. It is
  // skipped where /proc/cpuinfo gives no vendor or model.
  if (!info.vendor.empty() && !info.model.empty()) {
    EXPECT_EQ(text.rfind(info.vendor + " " + info.model, 0), 0u) << text;
  }
  if (info.mhz >= 1) {
    EXPECT_NE(text.find(" MHz"), std::string::npos) << text;
    EXPECT_NE(text.find(" ~"), std::string::npos) << text;
  }
  // A short buffer gets a terminated prefix.
  char small[8];
  // Eight bytes hold seven characters and the terminator: the six of "Linux " and the first one of
  // the release.
  SysOsName(small, sizeof small);
  EXPECT_EQ(std::strlen(small), 7u);
  EXPECT_EQ(std::string(small).rfind("Linux ", 0), 0u);
}
