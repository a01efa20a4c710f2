#pragma once

// A test that cannot run for want of a Debian package. Run by hand it skips, naming the
// package; under scripts/test.sh (and so in CI), which installs every package of
// scripts/packages-test.txt first and sets ARDENTIS_TESTS_NEED_ALL_PACKAGES, it fails:
// there a missing package is a fault of the set-up that a skip would hide.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace ardentis::fakes {

inline bool TestsNeedAllPackages() {
  const char* value = std::getenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace ardentis::fakes

// Ends the test unless `available` holds; `package` names the Debian package that provides
// what is missing, `what` says what that is.
#define ARDENTIS_NEED_PACKAGE(available, package, what)                                   \
  do {                                                                                    \
    if (!(available)) {                                                                   \
      if (::ardentis::fakes::TestsNeedAllPackages()) {                                    \
        GTEST_FAIL() << (what) << ": the Debian package " << (package)                    \
                     << " is missing; scripts/setup.sh --tests installs it";              \
      } else {                                                                            \
        GTEST_SKIP() << (what) << " (the Debian package " << (package) << " is missing)"; \
      }                                                                                   \
    }                                                                                     \
  } while (false)
