/*
 * Turns a failed ARDENTIS_ASSERT into an exception; the base builds its text before unit moves
 * into the member.
 */
#include "common/Assertion.h"

namespace ardentis {

AssertionFailure::AssertionFailure(std::string unit, int line)
    : std::logic_error("Assertion failure (" + unit + ", line " + std::to_string(line) + ")"),
      unit_(std::move(unit)),
      line_(line) {}

void FailAssertion(const char* unit, int line) {
  throw AssertionFailure(unit, line);
}

}  // namespace ardentis
