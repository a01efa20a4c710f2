#pragma once

// The one Qt application object of a GUI test executable, made on first use and kept for
// the executable's life (Qt allows only one, and it must outlive every widget).

#include "app/Application.h"

namespace ardentis::testing {

inline ardentis::app::TArdentisApplication& QtApplication() {
  static int argc = 1;
  static char name[] = "ardentis-test";
  static char* argv[] = {name, nullptr};
  static auto* application = new ardentis::app::TArdentisApplication(argc, argv);
  return *application;
}

}  // namespace ardentis::testing
