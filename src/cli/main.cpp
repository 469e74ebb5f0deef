// twap-run: the system without windows. Subcommands are added by their subsystems.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: twap-run check --workdir DIR [FILE] [--export OUT] [--credit]\n");
    return 2;
  }
  std::fprintf(stderr, "twap-run: unknown command '%s'\n", argv[1]);
  return 2;
}
