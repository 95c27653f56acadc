// Builds a small fake kernel CPU directory (and cpuinfo text) in a temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"

struct FakeCpu {
  int package;
  const char* siblings;  // CPU list of its core
};

class CpuTree {
 public:
  explicit CpuTree(const std::string& name) : dir_("tetsolve_cpu_" + name + "_") {
    std::filesystem::create_directories(root_ / "cpu");
  }

  // cpuN for each entry; `online` null leaves the online list out. `siblingFile` names
  // the file of the core list.
  void cpus(const std::vector<FakeCpu>& cpus, const char* online,
            const char* siblingFile = "core_cpus_list") {
    for (size_t i = 0; i < cpus.size(); ++i) {
      auto topo = root_ / "cpu" / ("cpu" + std::to_string(i)) / "topology";
      std::filesystem::create_directories(topo);
      testsupport::writeFile(topo / siblingFile, std::string(cpus[i].siblings) + "\n");
      testsupport::writeFile(topo / "physical_package_id", std::to_string(cpus[i].package) + "\n");
    }
    if (online) testsupport::writeFile(root_ / "cpu" / "online", std::string(online) + "\n");
  }
  void cpuinfo(const std::string& text) { testsupport::writeFile(root_ / "cpuinfo", text); }

  std::string cpuDir() const { return (root_ / "cpu").string(); }
  std::string cpuinfoPath() const { return (root_ / "cpuinfo").string(); }
  std::filesystem::path root() const { return root_; }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path root_ = dir_.path();
};
