// A test that lacks a Debian package: it fails where the test command has installed every
// package the tests need, and goes on where the package is there.

#include "support/NeedsPackage.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// It sits outside the fixture because EXPECT_FATAL_FAILURE runs its statement in a static
// function, which cannot reach local variables or fixture members.
bool reachedTheEnd = false;

void NeedsAMissingPackage() {
  reachedTheEnd = false;
  // The macro ends a test by returning from the enclosing void function, so the flag stays false
  // unless execution gets past this line.
  ARDENTIS_NEED_PACKAGE(false, "ardentis-example", "no example here");
  reachedTheEnd = true;
}

void NeedsAnInstalledPackage() {
  reachedTheEnd = false;
  ARDENTIS_NEED_PACKAGE(true, "ardentis-example", "no example here");
  reachedTheEnd = true;
}

class NeedsPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* value = std::getenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES");
    // The text is copied because the tests call setenv, after which the pointer from getenv may no
    // longer be valid.
    saved_ = value != nullptr ? value : "";
    // Kept apart from the text so that TearDown can tell a variable set to "" from one not set at
    // all.
    wasSet_ = value != nullptr;
  }
  void TearDown() override {
    if (wasSet_) {
      setenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES", saved_.c_str(), 1);
    } else {
      unsetenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES");
    }
  }

 private:
  std::string saved_;
  bool wasSet_ = false;
};

TEST_F(NeedsPackageTest, AMissingPackageFailsUnderTheTestCommand) {
  setenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES", "1", 1);
  // The expected failure is caught here and matched by substring, so the rest of the message may
  // change freely.
  EXPECT_FATAL_FAILURE(NeedsAMissingPackage(),
                       "no example here: the Debian package ardentis-example is missing");
  EXPECT_FALSE(reachedTheEnd);
}

TEST_F(NeedsPackageTest, AnInstalledPackageLetsTheTestGoOn) {
  // With the package available the macro never reads the variable, so both values must give the
  // same result.
  for (const char* value : {"1", "0"}) {
    setenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES", value, 1);
    NeedsAnInstalledPackage();
    EXPECT_TRUE(reachedTheEnd) << value;
  }
}

TEST_F(NeedsPackageTest, OnlyASetNonZeroValueAsksForEveryPackage) {
  unsetenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES");
  EXPECT_FALSE(ardentis::fakes::TestsNeedAllPackages());
  setenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES", "0", 1);
  EXPECT_FALSE(ardentis::fakes::TestsNeedAllPackages());
  setenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES", "", 1);
  EXPECT_FALSE(ardentis::fakes::TestsNeedAllPackages());
  setenv("ARDENTIS_TESTS_NEED_ALL_PACKAGES", "1", 1);
  EXPECT_TRUE(ardentis::fakes::TestsNeedAllPackages());
}

}  // namespace
