/*
 * Reads processor topology from sysfs and processor facts from cpuinfo, then counts cores and
 * derives a hardware-threading status. sysOnlineCpus supplies the processor numbers, and
 * sysReadCpuTopology turns them into entries with a package and a sibling list. Two processors
 * belong to the same core when both of these match. sysCountCores and sysReadTopologyFacts build
 * on those entries, the latter adding cpuinfo and the affinity mask to feed sysTopologyStatus.
 * Paths are parameters, so the readers can work on another directory tree.
 */
#include "systopo.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <strings.h>

namespace {

// Leaves out unchanged when the file is unreadable or empty, so a caller can try a second file
// with the same string.
bool readFirstLine(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char buf[4096];
  bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  out = buf;
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return true;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

// Expands a list such as "0-2,8" into 0, 1, 2, 8 and appends it to cpus. Malformed text returns
// false, possibly after some numbers were already appended.
bool sysParseCpuList(const char* text, std::vector<int>& cpus) {
  if (!text) return false;
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (!*p) return true;  // an empty list
  for (;;) {
    char* end = nullptr;
    // strtol alone would accept a sign or leading blanks, so a digit is required first. This also
    // rejects a trailing comma.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long first = std::strtol(p, &end, 10);
    long last = first;
    p = end;
    if (*p == '-') {
      ++p;
      if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
      last = std::strtol(p, &end, 10);
      p = end;
    }
    // Rejects reversed ranges such as "5-3". The upper bound keeps a huge number from filling
    // memory and makes the cast to int lossless.
    if (last < first || last > 1 << 20) return false;
    for (long c = first; c <= last; ++c) cpus.push_back(static_cast<int>(c));
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') {
      ++p;
      continue;
    }
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return *p == '\0';
  }
}

std::vector<int> sysOnlineCpus(const char* cpuDir) {
  std::vector<int> cpus;
  std::string dir = cpuDir;
  std::string line;
  if (readFirstLine(dir + "/online", line) && sysParseCpuList(line.c_str(), cpus)) return cpus;
  // Drops numbers left over from a list that failed halfway before the directory names are used
  // instead.
  cpus.clear();
  if (DIR* d = opendir(cpuDir)) {
    while (dirent* e = readdir(d)) {
      const char* n = e->d_name;
      // The digit test skips entries such as "cpufreq" and "cpuidle", which share the prefix.
      if (n[0] != 'c' || n[1] != 'p' || n[2] != 'u' || !std::isdigit(static_cast<unsigned char>(n[3])))
        continue;
      char* end = nullptr;
      long c = std::strtol(n + 3, &end, 10);
      if (*end == '\0') cpus.push_back(static_cast<int>(c));
    }
    closedir(d);
  }
  // readdir returns entries in no fixed order.
  std::sort(cpus.begin(), cpus.end());
  return cpus;
}

std::vector<SysCpuEntry> sysReadCpuTopology(const char* cpuDir) {
  std::vector<SysCpuEntry> out;
  for (int cpu : sysOnlineCpus(cpuDir)) {
    std::string topo = std::string(cpuDir) + "/cpu" + std::to_string(cpu) + "/topology/";
    SysCpuEntry e;
    e.cpu = cpu;
    std::string pkg;
    // Newer kernels provide core_cpus_list and older ones thread_siblings_list. A processor with
    // neither is left out of the result.
    if (!readFirstLine(topo + "core_cpus_list", e.siblings) &&
        !readFirstLine(topo + "thread_siblings_list", e.siblings))
      continue;
    // Canonical form, so that equal sets compare equal whatever their spelling.
    std::vector<int> sib;
    if (!sysParseCpuList(e.siblings.c_str(), sib) || sib.empty()) continue;
    std::sort(sib.begin(), sib.end());
    e.siblings.clear();
    // "0-1" and "0,1" both become "0,1,", so the text can serve as a key for the core.
    for (int s : sib) e.siblings += std::to_string(s) + ",";
    // Without a package id the processor is counted in package 0.
    e.package = readFirstLine(topo + "physical_package_id", pkg) ? std::atoi(pkg.c_str()) : 0;
    out.push_back(e);
  }
  return out;
}

// Returns the processors the calling thread may run on, or an empty list if the mask cannot be
// read.
std::vector<int> sysAllowedCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Counts distinct pairs of package and sibling list. With cores "0,2," and "1,3,", allowing
// processors 0 and 2 gives 1, while allowing 0 and 1 gives 2. A null list allows every processor.
int sysCountCores(const std::vector<SysCpuEntry>& cpus, const std::vector<int>* allowed) {
  std::set<std::pair<int, std::string>> cores;
  for (const SysCpuEntry& e : cpus)
    if (!allowed || contains(*allowed, e.cpu)) cores.emplace(e.package, e.siblings);
  return static_cast<int>(cores.size());
}

int sysCountPhysicalCores(const char* cpuDir, bool useAffinity) {
  std::vector<SysCpuEntry> cpus = sysReadCpuTopology(cpuDir);
  // Zero means the topology is unknown; SysPhysicalCores then falls back to the OpenMP processor
  // count.
  if (cpus.empty()) return 0;
  std::vector<int> allowed;
  if (useAffinity) allowed = sysAllowedCpus();
  // An empty affinity list means the mask could not be read, so all cores are counted rather than
  // none.
  return sysCountCores(cpus, useAffinity && !allowed.empty() ? &allowed : nullptr);
}

// Takes the first occurrence of each wanted field and stops at the blank line after the first
// processor. An unreadable file returns the default-constructed result.
SysCpuInfoText sysReadCpuInfo(const char* cpuinfoPath) {
  SysCpuInfoText out;
  FILE* f = std::fopen(cpuinfoPath, "r");
  if (!f) return out;
  bool haveVendor = false, haveModel = false, haveMhz = false, haveFlags = false;
  std::string line;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, f)) {
    line = buf;
    // Long lines (the flags) may arrive in pieces; keep reading to the line end.
    while (!line.empty() && line.back() != '\n' && std::fgets(buf, sizeof buf, f)) line += buf;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      // Blank lines before any wanted field are skipped, so they cannot end the search early.
      if (haveVendor || haveModel || haveMhz || haveFlags) {
        // A blank line ends the first processor's block.
        bool blank = line.find_first_not_of(" \t\r\n") == std::string::npos;
        if (blank) break;
      }
      continue;
    }
    // cpuinfo pads its keys with tabs before the colon, which must go before the comparisons
    // below.
    std::string key = line.substr(0, colon);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    std::string value = line.substr(colon + 1);
    size_t b = value.find_first_not_of(" \t");
    value = b == std::string::npos ? std::string() : value.substr(b);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    if (key == "vendor_id" && !haveVendor) {
      out.vendor = value;
      haveVendor = true;
    } else if (key == "model name" && !haveModel) {
      out.model = value;
      haveModel = true;
    } else if (key == "cpu MHz" && !haveMhz) {
      out.mhz = std::atof(value.c_str());
      haveMhz = true;
    } else if (key == "flags" && !haveFlags) {
      // The added blanks make "ht" match as a whole word, including at either end of the list, and
      // not as part of a longer flag.
      out.htFlag = (" " + value + " ").find(" ht ") != std::string::npos;
      haveFlags = true;
    }
  }
  std::fclose(f);
  return out;
}

// Codes 5 to 9 are for several cores per package, 0 to 4 for one. The order of tests matters: a
// restricted mask is reported before siblings are considered. For a capable processor with 8
// logical processors, 4 cores, siblings found and no restriction, the result is 6.
int sysTopologyStatus(const SysTopologyFacts& f) {
  bool capable = f.genuineIntel && f.htFeature;
  if (f.coresPerPackage > 1) {
    if (!capable) return 5;
    if (f.logicalPerPackage == f.coresPerPackage) return 7;
    if (f.maskRestricted) return 9;
    return f.siblingFound ? 6 : 8;
  }
  if (!capable || f.logicalPerPackage == 0) return 0;
  if (f.logicalPerPackage == 1) return 2;
  if (f.maskRestricted) return 4;
  return f.siblingFound ? 1 : 3;
}

SysTopologyFacts sysReadTopologyFacts(const char* cpuinfoPath, const char* cpuDir,
                                      const std::vector<int>* allowed) {
  SysTopologyFacts facts;
  SysCpuInfoText info = sysReadCpuInfo(cpuinfoPath);
  facts.genuineIntel = strcasecmp(info.vendor.c_str(), "GenuineIntel") == 0;
  facts.htFeature = info.htFlag;

  std::vector<SysCpuEntry> cpus = sysReadCpuTopology(cpuDir);
  // Per package: its logical processors and its cores; the largest package counts.
  std::map<int, std::pair<int, std::set<std::string>>> packages;
  std::map<std::string, int> threadsPerCore;
  for (const SysCpuEntry& e : cpus) {
    auto& p = packages[e.package];
    ++p.first;
    p.second.insert(e.siblings);
    // The package is part of the key, so equal sibling texts in different packages stay separate.
    ++threadsPerCore[std::to_string(e.package) + "/" + e.siblings];
  }
  int logical = 0, cores = 0;
  for (const auto& [id, p] : packages) {
    logical = std::max(logical, p.first);
    cores = std::max(cores, static_cast<int>(p.second.size()));
  }
  facts.coresPerPackage = cores > 0 ? cores : 1;
  // Without the vendor and flag match, the logical count is set equal to the core count. With the
  // match but no readable topology it is 0, which sysTopologyStatus turns into 0.
  facts.logicalPerPackage = facts.genuineIntel && facts.htFeature ? logical : facts.coresPerPackage;
  for (const auto& [core, n] : threadsPerCore)
    if (n > 1) facts.siblingFound = true;

  // Declared outside the block because allowed may point to it until the last loop ends.
  std::vector<int> own;
  if (!allowed) {
    own = sysAllowedCpus();
    allowed = &own;
  }
  // A single listed processor outside the allowed set is enough to mark the mask as restricted.
  for (const SysCpuEntry& e : cpus)
    if (!contains(*allowed, e.cpu)) facts.maskRestricted = true;
  return facts;
}
