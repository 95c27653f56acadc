// Program entry of the solver.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-ver") == 0) {
    std::printf("tetsolve\n");
    return 0;
  }
  std::fprintf(stderr, "usage: tetsolve STUDY [options]\n");
  return 1;
}
