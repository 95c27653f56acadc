// What the program benchmarks share: the generated box study and the child's resource use.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchrun {

// How the box is meshed: the grid in label order, the grid made to look unstructured (nodes
// moved at random, labels of nodes and tetrahedra unrelated to their places, corners in random
// order), or tetgen's irregular mesh of about as many tetrahedra.
enum class Mesh { kGrid, kScrambled, kTetgen };

// The study of a box of n x n x n mm, clamped at the bottom with a force on top, meshed as
// asked (cells of 1 mm), written once into DIR by the repository's generator; empty when the
// generator fails (or tetgen is not on the PATH).
inline std::string boxStudy(const std::filesystem::path& dir, int n, Mesh mesh = Mesh::kGrid) {
  std::filesystem::create_directories(dir);
  const char* kind = mesh == Mesh::kGrid ? "box" : mesh == Mesh::kScrambled ? "mixed" : "tetgen";
  std::string name = kind;
  name += std::to_string(n) + ".udm";
  const std::filesystem::path file = dir / name;
  if (!std::filesystem::exists(file)) {
    const std::string size = std::to_string(0.001 * n), cells = std::to_string(n);
    std::string command = "python3 " GEN_STUDY " -o " + file.string() + " --box " + size + " " +
                          size + " " + size + " --clamp zmin --force zmax 0 0 -10 --no-comments";
    if (mesh == Mesh::kTetgen) {
      // With this bound on the volume, tetgen's quality mesh has about 6 tetrahedra per cubic
      // millimetre, as the grid.
      if (std::system("command -v tetgen > /dev/null") != 0) return "";
      command += " --tetgen 3.2e-10";
    } else {
      command += " --cells " + cells + " " + cells + " " + cells;
      if (mesh == Mesh::kScrambled) command += " --jitter 0.3 --scramble";
    }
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
