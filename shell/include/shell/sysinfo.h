// System description for the run header: operating system, processor, memory, host and
// hyper-threading status.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kSysTextSize = 128;

struct SysInfo {
  char osName[kSysTextSize];          // "Linux <kernel release>"
  char cpuDescription[kSysTextSize];  // vendor, model and " ~%d MHz"
  int32_t processorCount;             // logical processors online
  int32_t physicalMemory;             // total physical memory in KiB
  char displayAdapter[kSysTextSize];  // primary display adapter, empty when none
  char language[kSysTextSize];        // the system's locale name
  char hostName[kSysTextSize];
  char ipAddress[kSysTextSize];       // dotted IPv4 address of the host name, or empty
  int32_t hyperThreading;             // 1 when hyper-threading is enabled
};

// Fills every field in order; returns the hyper-threading flag.
int32_t SysInfoCollect(SysInfo* info);

// 1 when the processor topology status is 1 or 6, else 0.
int32_t SysHyperThreadingEnabled();

// Processor topology status with logical processors per package, cores per package and the
// package count (each output may be null). Single core: 0 not capable, 2 one logical
// processor, 4 detection impossible (restricted processor mask), 3 no sibling, 1 enabled.
// Multi-core: 5 not capable, 7 one thread per core, 9 restricted mask, 8 disabled, 6 enabled.
int32_t SysCpuTopology(int32_t* logicalPerPackage, int32_t* coresPerPackage, int32_t* packages);

// Field routines: each fills `buf` (at most `size` bytes, null-terminated) and returns it.
char* SysOsName(char* buf, size_t size);
char* SysCpuDescription(char* buf, size_t size);
char* SysDisplayDriver(char* buf, size_t size);
char* SysLanguageName(char* buf, size_t size);
char* SysHostName(char* buf, size_t size);
char* SysHostAddress(char* buf, size_t size);
