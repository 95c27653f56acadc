// Builds a small fake kernel CPU directory (and cpuinfo text) in a temporary folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct FakeCpu {
  int package;
  const char* siblings;  // CPU list of its core
};

class CpuTree {
 public:
  explicit CpuTree(const std::string& name)
      : root_(std::filesystem::temp_directory_path() /
              ("tetsolve_cpu_" + std::to_string(getpid()) + "_" + name)) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "cpu");
  }
  ~CpuTree() { std::filesystem::remove_all(root_); }

  // cpuN for each entry; `online` null leaves the online list out. `siblingFile` names
  // the file of the core list.
  void cpus(const std::vector<FakeCpu>& cpus, const char* online,
            const char* siblingFile = "core_cpus_list") {
    for (size_t i = 0; i < cpus.size(); ++i) {
      auto topo = root_ / "cpu" / ("cpu" + std::to_string(i)) / "topology";
      std::filesystem::create_directories(topo);
      write(topo / siblingFile, std::string(cpus[i].siblings) + "\n");
      write(topo / "physical_package_id", std::to_string(cpus[i].package) + "\n");
    }
    if (online) write(root_ / "cpu" / "online", std::string(online) + "\n");
  }
  void cpuinfo(const std::string& text) { write(root_ / "cpuinfo", text); }

  std::string cpuDir() const { return (root_ / "cpu").string(); }
  std::string cpuinfoPath() const { return (root_ / "cpuinfo").string(); }
  std::filesystem::path root() const { return root_; }

  static void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
  }

 private:
  std::filesystem::path root_;
};
