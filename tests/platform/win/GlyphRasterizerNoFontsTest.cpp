// Without any installed face (fontconfig configured with no font folders) no font can be
// made, and asking for one fails cleanly instead of crashing.

#include <gtest/gtest.h>

#include "platform/win/GlyphRasterizer.h"

namespace {

using ardentis::platform::GlyphFont;

TEST(GlyphFontWithoutFacesTest, CreationFails) {
  EXPECT_EQ(GlyphFont::Create("Arial", -16, 700, false), nullptr);
  EXPECT_EQ(GlyphFont::Create(nullptr, 16, 400, true), nullptr);
}

}  // namespace
