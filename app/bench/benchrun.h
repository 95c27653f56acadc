// What the program benchmarks share: the generated box study and the child's resource use.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchrun {

// The study of a box of n x n x n cells of 1 mm, clamped at the bottom with a force on top,
// written once into DIR by the repository's generator; empty when the generator fails.
inline std::string boxStudy(const std::filesystem::path& dir, int n) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / ("box" + std::to_string(n) + ".udm");
  if (!std::filesystem::exists(file)) {
    const std::string size = std::to_string(0.001 * n), cells = std::to_string(n);
    const std::string command = "python3 " GEN_STUDY " -o " + file.string() + " --cells " +
                                cells + " " + cells + " " + cells + " --box " + size + " " +
                                size + " " + size +
                                " --clamp zmin --force zmax 0 0 -10 --no-comments";
    if (std::system(command.c_str()) != 0) return "";
  }
  return file.string();
}

// Processor seconds (user and system) and peak resident memory of a waited-for child.
inline double cpuSeconds(const rusage& use) {
  return use.ru_utime.tv_sec + use.ru_stime.tv_sec +
         1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}
inline double peakMiB(const rusage& use) { return use.ru_maxrss / 1024.0; }

}  // namespace benchrun
