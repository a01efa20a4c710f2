#include <iostream>
#include <string>
#include <vector>

#include "vcachesim/Commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vcachesim::Run(args, std::cin, std::cout, std::cerr);
}
