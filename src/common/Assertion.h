#pragma once

#include <stdexcept>
#include <string>

namespace ardentis {

// Raised when a programming error is detected. The text names the unit and the line the
// check belongs to, e.g. "Assertion failure (VCacheSimulator, line 154)".
class AssertionFailure : public std::logic_error {
 public:
  AssertionFailure(std::string unit, int line);

  const std::string& Unit() const { return unit_; }
  int Line() const { return line_; }

 private:
  std::string unit_;
  int line_;
};

[[noreturn]] void FailAssertion(const char* unit, int line);

}  // namespace ardentis

// Checks a precondition; the operation does not complete when it fails. Unit and line are
// the ones the check is known by, so messages stay the same when the file is edited.
#define ARDENTIS_ASSERT(condition, unit, line) \
  do {                                         \
    if (!(condition)) {                        \
      ::ardentis::FailAssertion(unit, line);   \
    }                                          \
  } while (false)
