// Processor topology from the kernel's CPU directory (/sys/devices/system/cpu), shared by the
// thread-count advisor and the system description.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kSysCpuDir = "/sys/devices/system/cpu";

struct SysCpuEntry {
  int cpu = 0;
  int package = 0;
  std::string siblings;  // the CPU list of its core (the same text for every thread of a core)
};

// Parses a kernel CPU list such as "0-3,8,10-11" (appending to `cpus`); false on bad text.
bool sysParseCpuList(const char* text, std::vector<int>& cpus);

// Online CPUs of `cpuDir` (its "online" list, else every cpuN directory) with their package
// and core; CPUs without readable topology are left out. Empty when nothing could be read.
std::vector<SysCpuEntry> sysReadCpuTopology(const char* cpuDir);

// Online CPU numbers of `cpuDir`.
std::vector<int> sysOnlineCpus(const char* cpuDir);

// CPUs this process may run on; empty when the query fails.
std::vector<int> sysAllowedCpus();

// Number of distinct cores with at least one CPU in `allowed` (every CPU when allowed is null).
int sysCountCores(const std::vector<SysCpuEntry>& cpus, const std::vector<int>* allowed);

// Physical cores counted in a kernel CPU directory, limited to the CPUs this process may
// run on when `useAffinity`; 0 when the directory yields nothing.
int sysCountPhysicalCores(const char* cpuDir, bool useAffinity);

// What /proc/cpuinfo tells of the first processor.
struct SysCpuInfoText {
  std::string vendor;  // "vendor_id"
  std::string model;   // "model name"
  double mhz = 0;      // "cpu MHz"
  bool htFlag = false; // "ht" among the "flags"
};
SysCpuInfoText sysReadCpuInfo(const char* cpuinfoPath);

// Facts behind the hyper-threading status.
struct SysTopologyFacts {
  bool genuineIntel = false;   // vendor text "GenuineIntel" (case ignored)
  bool htFeature = false;      // the processor's hyper-threading feature flag
  int coresPerPackage = 1;
  int logicalPerPackage = 0;   // logical processors per package
  bool maskRestricted = false; // the process may not use every online processor
  bool siblingFound = false;   // some core runs more than one online thread
};

// The status rule. Single core: 0 not capable (or no logical count), 2 one logical processor,
// 4 restricted mask, 3 no sibling, 1 siblings (enabled). Multi-core: 5 not capable, 7 logical
// count equals core count, 9 restricted mask, 8 no sibling, 6 siblings (enabled).
int sysTopologyStatus(const SysTopologyFacts& facts);

// Facts from a cpuinfo file and a kernel CPU directory; `allowed` lists the CPUs the process
// may use (null: this process's affinity).
SysTopologyFacts sysReadTopologyFacts(const char* cpuinfoPath, const char* cpuDir,
                                      const std::vector<int>* allowed);
