/*
 * Collects descriptive facts about the machine: system, processor, memory, graphics driver,
 * language, host and hardware threading. Each text function builds its result and hands it to
 * copyText, which fills the caller's buffer, so the functions can be used singly or through
 * SysInfoCollect. Processor facts combine the readers from systopo.h with cpuid and cpufreq as
 * fallbacks. A source that cannot be read leads to a default or an empty text, not to an error.
 */
#include "shell/sysinfo.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "systopo.h"

namespace {

constexpr const char* kCpuInfo = "/proc/cpuinfo";
constexpr const char* kDrmDir = "/sys/class/drm";

// Cuts text that is too long and still terminates it. A null or zero-sized buffer is returned
// untouched.
char* copyText(char* buf, size_t size, const std::string& text) {
  if (!buf || size == 0) return buf;
  std::snprintf(buf, size, "%s", text.c_str());
  return buf;
}

// Gives an empty string both for an unreadable file and for an empty first line, so callers need
// only test for empty.
std::string firstLine(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return {};
  char buf[256] = {};
  if (!std::fgets(buf, sizeof buf, f)) buf[0] = '\0';
  std::fclose(f);
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Vendor text and brand string from the processor itself, for kernels whose cpuinfo has none.
void cpuidText(std::string& vendor, std::string& model) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (vendor.empty() && __get_cpuid(0, &a, &b, &c, &d)) {
    char v[13];
    // The processor returns the twelve vendor letters in the register order EBX, EDX, ECX, hence
    // b, d, c.
    std::memcpy(v, &b, 4);
    std::memcpy(v + 4, &d, 4);
    std::memcpy(v + 8, &c, 4);
    v[12] = '\0';
    vendor = v;
  }
  // Leaf 0x80000000 reports the highest extended leaf; the brand string needs all three leaves up
  // to 0x80000004.
  if (model.empty() && __get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    // Three leaves of 16 bytes fill 48 bytes, and the zeroed 49th ends the string.
    char brand[49] = {};
    for (unsigned i = 0; i < 3; ++i) {
      __get_cpuid(0x80000002 + i, &a, &b, &c, &d);
      std::memcpy(brand + 16 * i, &a, 4);
      std::memcpy(brand + 16 * i + 4, &b, 4);
      std::memcpy(brand + 16 * i + 8, &c, 4);
      std::memcpy(brand + 16 * i + 12, &d, 4);
    }
    std::string s = brand;
    // Some processors pad the brand string with leading blanks, which are dropped here.
    size_t first = s.find_first_not_of(' ');
    model = first == std::string::npos ? std::string() : s.substr(first);
  }
#else
  (void)vendor;
  (void)model;
#endif
}

}  // namespace

char* SysOsName(char* buf, size_t size) {
  utsname u{};
  if (uname(&u) != 0) return copyText(buf, size, "Unknown ");
  return copyText(buf, size, std::string("Linux ") + u.release);
}

char* SysCpuDescription(char* buf, size_t size) {
  SysCpuInfoText info = sysReadCpuInfo(kCpuInfo);
  // Fills only the parts that are still empty, so text from cpuinfo takes precedence.
  cpuidText(info.vendor, info.model);
  int mhz = static_cast<int>(std::lround(info.mhz));
  if (mhz <= 0) {
    // cpufreq reports kHz
    long khz = std::atol(firstLine(std::string(kSysCpuDir) + "/cpu0/cpufreq/cpuinfo_max_freq").c_str());
    // 3600000 kHz becomes 3600 MHz. An unreadable file gives 0, and the clock is then left out of
    // the text.
    mhz = static_cast<int>(khz / 1000);
  }
  std::string text = info.vendor;
  if (!text.empty() && !info.model.empty()) text += ' ';
  text += info.model;
  if (mhz > 0) text += " ~" + std::to_string(mhz) + " MHz";
  return copyText(buf, size, text);
}

char* SysDisplayDriver(char* buf, size_t size) {
  // The lowest-numbered DRM card: its kernel driver and PCI vendor:device ids.
  std::string best;
  long bestNum = LONG_MAX;
  if (DIR* d = opendir(kDrmDir)) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "card", 4) != 0) continue;
      char* end = nullptr;
      long n = std::strtol(e->d_name + 4, &end, 10);
      // Connector entries such as "card0-DP-1" have text after the number and are skipped.
      // Comparing numbers makes the choice independent of the order in which readdir returns
      // entries.
      if (end == e->d_name + 4 || *end != '\0' || n >= bestNum) continue;
      bestNum = n;
      best = e->d_name;
    }
    closedir(d);
  }
  std::string text;
  if (!best.empty()) {
    std::string dev = std::string(kDrmDir) + "/" + best + "/device";
    char link[512];
    // readlink does not terminate its result, so one byte is held back for the terminator.
    ssize_t len = readlink((dev + "/driver").c_str(), link, sizeof link - 1);
    if (len > 0) {
      link[len] = '\0';
      // The link points to the driver's directory, whose last path component is the driver name.
      const char* slash = std::strrchr(link, '/');
      text = slash ? slash + 1 : link;
    }
    std::string vendor = firstLine(dev + "/vendor"), device = firstLine(dev + "/device");
    if (!vendor.empty() && !device.empty()) {
      if (!text.empty()) text += ' ';
      text += "(" + vendor + ":" + device + ")";
    }
  }
  return copyText(buf, size, text);
}

char* SysLanguageName(char* buf, size_t size) {
  // Follows the usual locale precedence, with LC_ALL first; a variable that is set but empty
  // counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return copyText(buf, size, v);
  }
  return copyText(buf, size, "C");
}

char* SysHostName(char* buf, size_t size) {
  char host[256] = {};
  // The zeroed buffer and the reduced size keep the name terminated even if it is cut.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return copyText(buf, size, host);
}

// Resolves the host's own name and reports the first IPv4 result, which need not be an address
// other machines can reach. The lookup may wait on a name server. The text stays empty if any step
// fails.
char* SysHostAddress(char* buf, size_t size) {
  char host[256] = {};
  std::string text;
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type avoids getting the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) == 0 && res) {
      char dotted[INET_ADDRSTRLEN] = {};
      const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
      if (inet_ntop(AF_INET, &sin->sin_addr, dotted, sizeof dotted)) text = dotted;
    }
    if (res) freeaddrinfo(res);
  }
  return copyText(buf, size, text);
}

// Any of the output pointers may be null. The return value is the code from sysTopologyStatus.
int32_t SysCpuTopology(int32_t* logicalPerPackage, int32_t* coresPerPackage, int32_t* packages) {
  SysTopologyFacts f = sysReadTopologyFacts(kCpuInfo, kSysCpuDir, nullptr);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // The logical count can be 0 when no topology was readable, so the core count replaces it as
  // divisor.
  int logical = f.logicalPerPackage > 0 ? f.logicalPerPackage : f.coresPerPackage;
  if (logicalPerPackage) *logicalPerPackage = f.logicalPerPackage;
  if (coresPerPackage) *coresPerPackage = f.coresPerPackage;
  // 16 online processors with 8 per package give 2 packages. The result is at least 1, even when
  // fewer processors are online than one package holds.
  if (packages) *packages = cpus > 0 && logical > 0 ? static_cast<int32_t>(std::max(1L, cpus / logical)) : 1;
  return sysTopologyStatus(f);
}

int32_t SysHyperThreadingEnabled() {
  int32_t status = SysCpuTopology(nullptr, nullptr, nullptr);
  // In these two codes sibling threads were found and the affinity mask was not restricted; 1 is
  // for one core per package, 6 for several.
  return status == 1 || status == 6 ? 1 : 0;
}

int32_t SysInfoCollect(SysInfo* info) {
  if (!info) return 0;
  // Clearing first means that a value whose source fails reads as zero. SysInfo must remain plain
  // data for this to be valid.
  std::memset(info, 0, sizeof *info);
  SysOsName(info->osName, sizeof info->osName);
  SysCpuDescription(info->cpuDescription, sizeof info->cpuDescription);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->processorCount = cpus > 0 ? static_cast<int32_t>(cpus) : 1;
  // The keyword struct is required because a function has the same name.
  struct sysinfo si{};
  if (sysinfo(&si) == 0) {
    unsigned long long kib = static_cast<unsigned long long>(si.totalram) * si.mem_unit / 1024;
    // The field holds KiB in 32 bits, so memory of 2 TiB or more is reported as INT32_MAX.
    info->physicalMemory = kib > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kib);
  }
  SysDisplayDriver(info->displayAdapter, sizeof info->displayAdapter);
  SysLanguageName(info->language, sizeof info->language);
  SysHostName(info->hostName, sizeof info->hostName);
  SysHostAddress(info->ipAddress, sizeof info->ipAddress);
  info->hyperThreading = SysHyperThreadingEnabled();
  return info->hyperThreading;
}
