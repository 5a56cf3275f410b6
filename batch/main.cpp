// keyw-batch: the keyword report from the command line, for scripts and servers.
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "batch/batch_main.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return keyw::BatchMain(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, &std::cin, ::isatty(STDOUT_FILENO) == 1});
}
