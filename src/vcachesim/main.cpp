#include <fcntl.h>

#include <iostream>
#include <string>
#include <vector>

#include "vcachesim/Commands.h"
#include "vcachesim/IndexInput.h"

int main(int argc, char** argv) {
  // A closed standard input is an error to report, not an empty stream; and the next file
  // the program opens must not take its place as descriptor 0.
  const bool inputClosed = ::fcntl(0, F_GETFD) == -1;
  if (inputClosed) {
    ::open("/dev/null", O_RDONLY);
  }
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vcachesim::DescriptorInput input(inputClosed ? -1 : 0, "standard input");
  return vcachesim::Run(args, input, std::cout, std::cerr);
}
