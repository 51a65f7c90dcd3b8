// The program: start-up, passes of the main loop until quit, shut-down.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "velmora: the runtime is not assembled yet.\n");
  return 0;
}
