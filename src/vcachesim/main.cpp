#include <iostream>
#include <string>
#include <vector>

#include "meshes/IndexList.h"
#include "platform/win/FileReader.h"
#include "vcachesim/Commands.h"

int main(int argc, char** argv) {
  // A closed standard input is an error to report, not an empty stream; and the next file
  // the program opens must not take its place as descriptor 0.
  const bool inputClosed = ardentis::platform::ReserveClosedStandardInput();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ardentis::platform::FileReader standardInput =
      ardentis::platform::FileReader::StandardInput();
  ardentis::meshes::FileByteSource input(standardInput);
  vcachesim::ClosedInput closed;
  return vcachesim::Run(args,
                        inputClosed ? static_cast<ardentis::meshes::ByteSource&>(closed) : input,
                        std::cout, std::cerr);
}
