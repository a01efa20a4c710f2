/*
 * Checks that a value echoed back to the user has its control bytes escaped and its length
 * limited, with one table row per rule.
 */
#include "common/EchoedValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ardentis::EchoedValue;
using ardentis::kMaxEchoedBytes;

struct EchoCase {
  const char* name;
  std::string value;
  std::string shown;
};

class EchoedValueTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoedValueTest, IsPrintableAndShort) {
  EXPECT_EQ(EchoedValue(GetParam().value), GetParam().shown);
}

// ControlBytes passes its length, 8, because the NUL inside would otherwise end the string after
// one character. A backslash is escaped too, so the typed text a\x00 cannot be mistaken for an
// escaped NUL.
INSTANTIATE_TEST_SUITE_P(
    Values, EchoedValueTest,
    ::testing::Values(
        EchoCase{"Plain", "vulkan", "vulkan"}, EchoCase{"Empty", "", ""},
        EchoCase{"ControlBytes", std::string("a\0b\x1B[2J\x7F", 8), "a\\x00b\\x1B[2J\\x7F"},
        EchoCase{"Backslash", "a\\x00", "a\\x5Cx00"},
        EchoCase{"Utf8Kept", "gr\xC3\xBCn", "gr\xC3\xBCn"},
        EchoCase{"AtTheLimit", std::string(kMaxEchoedBytes, 'x'),
                 std::string(kMaxEchoedBytes, 'x')},
        EchoCase{"OverTheLimit", std::string(100000, 'x'),
                 std::string(kMaxEchoedBytes, 'x') + "..."},
        // The cut falls inside a two-byte character, which is left out whole.
        EchoCase{"CutBeforeAUtf8Character", std::string(kMaxEchoedBytes - 1, 'x') + "\xC3\xBC!",
                 std::string(kMaxEchoedBytes - 1, 'x') + "..."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
