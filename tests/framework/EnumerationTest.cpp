// Enumeration of adapters, devices and modes against a scripted Direct3D object.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/FrameworkTestSupport.h"

namespace {

using ardentis::fakes::DisplayMode;
using ardentis::fakes::FrameworkFixture;
using ardentis::fakes::ScriptedAdapter;
using ardentis::fakes::WindowedCaps;

using Size = std::tuple<UINT, UINT, D3DFORMAT>;

// Feeds scripted adapters to EnumerateDevices and checks the adapter, device and mode records it
// leaves in the application object. A test pushes ScriptedAdapter values into direct3D_->Adapters,
// adjusts them, calls Enumerate and then reads app_; changes to the script count only if they are
// made before that call. Table-driven tests run several cases on one fixture, so they empty the
// adapter list at the start of each case. Results show up in three places: the returned HRESULT,
// the records, and the message boxes that the fixture collects. ModeList reduces mode records to
// size and format, so that sorted lists can be compared whole.
std::vector<Size> ModeList(const DeviceRecord& device) {
  std::vector<Size> sizes;
  for (const ModeRecord& mode : device.Modes) {
    sizes.emplace_back(mode.Width, mode.Height, mode.Format);
  }
  return sizes;
}

class EnumerationTest : public FrameworkFixture {
 protected:
  // GiveDirect3D comes first on each call, so a test can change the script and enumerate again
  // with the same app_. The result is passed back unchecked because some scripts are meant to
  // fail.
  HRESULT Enumerate() {
    GiveDirect3D();
    return app_->EnumerateDevices();
  }
  // Use the returned reference only until the next AddAdapter or Adapters.clear(), since a growing
  // container may move its elements and clearing destroys them. Finish editing one adapter before
  // adding another, or build it as a local value and pass it in.
  ScriptedAdapter& AddAdapter(ScriptedAdapter adapter = ScriptedAdapter::Usable()) {
    direct3D_->Adapters.push_back(std::move(adapter));
    return direct3D_->Adapters.back();
  }
};

// Results are compared exactly with -1, 0 and 1, not just by sign. Higher format numbers come
// first: R5G6B5 is 23 and X8R8G8B8 is 22, so the first row gives -1 at equal sizes. Width outranks
// height, so 800x480 sorts after 640x600 within one format.
TEST(CompareDisplayModesTest, OrdersByFormatDescendingThenWidthThenHeight) {
  struct Case {
    D3DDISPLAYMODE a;
    D3DDISPLAYMODE b;
    int expected;
  };
  const Case cases[] = {
      {DisplayMode(640, 480, D3DFMT_R5G6B5), DisplayMode(640, 480, D3DFMT_X8R8G8B8), -1},
      {DisplayMode(640, 480, D3DFMT_X8R8G8B8), DisplayMode(320, 200, D3DFMT_R5G6B5), 1},
      {DisplayMode(640, 480, D3DFMT_R5G6B5), DisplayMode(800, 600, D3DFMT_R5G6B5), -1},
      {DisplayMode(800, 480, D3DFMT_R5G6B5), DisplayMode(640, 600, D3DFMT_R5G6B5), 1},
      {DisplayMode(640, 400, D3DFMT_R5G6B5), DisplayMode(640, 480, D3DFMT_R5G6B5), -1},
      {DisplayMode(640, 480, D3DFMT_R5G6B5), DisplayMode(640, 400, D3DFMT_R5G6B5), 1},
      // The refresh rate does not take part.
      {DisplayMode(640, 480, D3DFMT_R5G6B5, 60), DisplayMode(640, 480, D3DFMT_R5G6B5, 85), 0},
      // Unsigned comparison: a huge width is the largest, not negative.
      {DisplayMode(0x80000000u, 480, D3DFMT_R5G6B5), DisplayMode(640, 480, D3DFMT_R5G6B5), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareDisplayModes(c.a, c.b), c.expected)
        << c.a.Width << "x" << c.a.Height << " fmt " << c.a.Format << " vs " << c.b.Width << "x"
        << c.b.Height << " fmt " << c.b.Format;
  }
}

// Both limits are inclusive and tested separately: 639x480 fails on width, 640x399 fails on
// height, and 640x400 stays. The three 800x600 entries differ only in refresh rate and become one
// record, so seven scripted modes leave two.
TEST_F(EnumerationTest, SkipsModesBelow640By400AndCountsRefreshRatesOnce) {
  ScriptedAdapter& adapter = AddAdapter();
  adapter.Modes = {
      DisplayMode(320, 240, D3DFMT_X8R8G8B8),     DisplayMode(639, 480, D3DFMT_X8R8G8B8),
      DisplayMode(640, 399, D3DFMT_X8R8G8B8),     DisplayMode(640, 400, D3DFMT_X8R8G8B8),
      DisplayMode(800, 600, D3DFMT_X8R8G8B8, 60), DisplayMode(800, 600, D3DFMT_X8R8G8B8, 75),
      DisplayMode(800, 600, D3DFMT_X8R8G8B8, 85)};
  ASSERT_EQ(Enumerate(), S_OK);
  ASSERT_EQ(app_->AdapterCount, 1u);
  for (const DeviceRecord& device : app_->Adapters[0].Devices) {
    EXPECT_EQ(ModeList(device),
              (std::vector<Size>{{640, 400, D3DFMT_X8R8G8B8}, {800, 600, D3DFMT_X8R8G8B8}}))
        << device.Description;
    // ModeCount is a field of its own beside the Modes vector, so it is checked separately to keep
    // the two in step.
    EXPECT_EQ(device.ModeCount, 2u);
  }
}

TEST_F(EnumerationTest, SortsModesByFormatFirstAndDefaultsToThe16Bit640By480Mode) {
  ScriptedAdapter& adapter = AddAdapter();
  adapter.Modes = {DisplayMode(1024, 768, D3DFMT_X8R8G8B8), DisplayMode(640, 480, D3DFMT_X8R8G8B8),
                   DisplayMode(800, 600, D3DFMT_R5G6B5), DisplayMode(640, 480, D3DFMT_R5G6B5)};
  // The device has to accept both formats, because modes in a format it refuses are not kept and
  // the sorted list would be shorter.
  adapter.HalFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  adapter.RefFormats = adapter.HalFormats;
  ASSERT_EQ(Enumerate(), S_OK);

  const DeviceRecord& hal = app_->Adapters[0].Devices[0];
  EXPECT_EQ(ModeList(hal), (std::vector<Size>{{640, 480, D3DFMT_R5G6B5},
                                              {800, 600, D3DFMT_R5G6B5},
                                              {640, 480, D3DFMT_X8R8G8B8},
                                              {1024, 768, D3DFMT_X8R8G8B8}}));
  // CurrentMode indexes the sorted list, not the script: the chosen mode is scripted last but
  // sorts to position 0.
  EXPECT_EQ(hal.CurrentMode, 0u);
}

TEST_F(EnumerationTest, DefaultModeRules) {
  struct Case {
    const char* name;
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DFORMAT> formats;
    UINT expected;
  };
  // Each expected value is a position after sorting. In the first case R5G6B5 is scripted third,
  // but sorts behind A4R4G4B4 and ahead of X8R8G8B8, which gives 1. In the second case the 640x480
  // modes land at 0 and 2, and the later one is taken.
  const std::vector<Case> cases = {
      // Sorted: A4R4G4B4 (26, 16 bits but not one of the three), R5G6B5 (23), X8R8G8B8 (22).
      {"first 640x480 in R5G6B5, X1R5G5B5 or A1R5G5B5",
       {DisplayMode(640, 480, D3DFMT_X8R8G8B8), DisplayMode(640, 480, D3DFMT_A4R4G4B4),
        DisplayMode(640, 480, D3DFMT_R5G6B5)},
       {D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5},
       1},
      // Sorted: 640x480 X8R8G8B8, 800x600 X8R8G8B8, 640x480 A8R8G8B8 (21).
      {"no 16-bit 640x480: the last 640x480",
       {DisplayMode(640, 480, D3DFMT_X8R8G8B8), DisplayMode(640, 480, D3DFMT_A8R8G8B8),
        DisplayMode(800, 600, D3DFMT_X8R8G8B8)},
       {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
       2},
      {"no 640x480 at all: 0",
       {DisplayMode(800, 600, D3DFMT_R5G6B5), DisplayMode(1024, 768, D3DFMT_R5G6B5)},
       {D3DFMT_R5G6B5},
       0},
  };
  for (const Case& c : cases) {
    direct3D_->Adapters.clear();
    ScriptedAdapter adapter;
    // The desktop format is one the devices accept. Otherwise no device could be windowed and
    // Enumerate would return 0x82000004 instead of S_OK.
    adapter.DesktopMode = DisplayMode(1024, 768, c.formats[0]);
    adapter.Modes = c.modes;
    adapter.HalFormats = c.formats;
    adapter.RefFormats = c.formats;
    AddAdapter(adapter);
    ASSERT_EQ(Enumerate(), S_OK) << c.name;
    const DeviceRecord& hal = app_->Adapters[0].Devices[0];
    // This also catches an empty mode list, where a CurrentMode of 0 would otherwise look right in
    // the case that expects 0.
    ASSERT_LT(hal.CurrentMode, hal.ModeCount) << c.name;
    EXPECT_EQ(hal.CurrentMode, c.expected) << c.name;
  }
}

TEST_F(EnumerationTest, NoAdapterOrNoneWithAUsableDeviceIs82000003) {
  // No adapter has been scripted at this point, so this covers the empty list.
  EXPECT_EQ(Enumerate(), static_cast<HRESULT>(0x82000003u));
  EXPECT_EQ(app_->AdapterCount, 0u);

  ScriptedAdapter small = ScriptedAdapter::Usable();
  // Both sizes lie below 640x400, so the devices end up without modes and are dropped, and the
  // adapter goes with them. The result is the same code and the same empty records as with no
  // adapter at all.
  small.Modes = {DisplayMode(320, 240, D3DFMT_X8R8G8B8), DisplayMode(512, 384, D3DFMT_X8R8G8B8)};
  AddAdapter(small);
  EXPECT_EQ(Enumerate(), static_cast<HRESULT>(0x82000003u));
  EXPECT_EQ(app_->AdapterCount, 0u);
  EXPECT_TRUE(app_->Adapters.empty());
  EXPECT_TRUE(Boxes().empty()) << "the caller reports the failure, not the enumeration";
}

// The desktop is X8R8G8B8 while both devices accept only R5G6B5. They keep their full-screen
// modes, but neither can be windowed. Unlike the 0x82000003 case, the records stay filled after
// this failure: one adapter with two devices.
TEST_F(EnumerationTest, DesktopFormatThatPassesNoCheckIs82000004EvenWithFullscreenModes) {
  ScriptedAdapter& adapter = AddAdapter();
  adapter.Modes = {DisplayMode(640, 480, D3DFMT_R5G6B5), DisplayMode(800, 600, D3DFMT_R5G6B5)};
  adapter.HalFormats = {D3DFMT_R5G6B5};
  adapter.RefFormats = {D3DFMT_R5G6B5};
  EXPECT_EQ(Enumerate(), static_cast<HRESULT>(0x82000004u));
  ASSERT_EQ(app_->AdapterCount, 1u);
  EXPECT_EQ(app_->Adapters[0].DeviceCount, 2u);
  for (const DeviceRecord& device : app_->Adapters[0].Devices) {
    EXPECT_FALSE(device.Windowed) << device.Description;
  }
  EXPECT_FALSE(app_->Windowed);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EnumerationTest, ChecksEachFormatAsDisplayAndBackBufferFormatNotWindowed) {
  ScriptedAdapter& adapter = AddAdapter();
  // A second format beside the desktop's X8R8G8B8 makes the order of the checks visible. Two
  // formats on two device types give exactly four checks, so a format shared by the desktop and a
  // mode is asked about once per device.
  adapter.Modes.push_back(DisplayMode(640, 480, D3DFMT_R5G6B5));
  ASSERT_EQ(Enumerate(), S_OK);
  std::vector<std::pair<D3DDEVTYPE, D3DFORMAT>> checked;
  for (const auto& call : direct3D_->CheckCalls) {
    EXPECT_EQ(call.DisplayFormat, call.BackBufferFormat);
    EXPECT_EQ(call.Windowed, FALSE);
    checked.emplace_back(call.Type, call.DisplayFormat);
  }
  // The desktop format first, then the modes' other formats; HAL before REF.
  EXPECT_EQ(checked,
            (std::vector<std::pair<D3DDEVTYPE, D3DFORMAT>>{{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8},
                                                           {D3DDEVTYPE_HAL, D3DFMT_R5G6B5},
                                                           {D3DDEVTYPE_REF, D3DFMT_X8R8G8B8},
                                                           {D3DDEVTYPE_REF, D3DFMT_R5G6B5}}));
}

TEST_F(EnumerationTest, KeepsRecordsOfHalThenRefWithTheirDescriptionsAndCaps) {
  ScriptedAdapter& adapter = AddAdapter();
  adapter.Description = "Second-hand accelerator";
  // A value set on the HAL caps alone shows that the scripted caps reach the HAL record.
  adapter.HalCaps.MaxTextureWidth = 512;
  ASSERT_EQ(Enumerate(), S_OK);
  ASSERT_EQ(app_->AdapterCount, 1u);
  const AdapterRecord& record = app_->Adapters[0];
  EXPECT_STREQ(record.Identifier.Description, "Second-hand accelerator");
  EXPECT_EQ(record.DesktopMode.Width, 1024u);
  EXPECT_EQ(record.DesktopMode.Format, D3DFMT_X8R8G8B8);
  ASSERT_EQ(record.DeviceCount, 2u);
  EXPECT_EQ(record.Devices[0].DeviceType, D3DDEVTYPE_HAL);
  EXPECT_STREQ(record.Devices[0].Description, "HAL");
  EXPECT_EQ(record.Devices[0].Caps.MaxTextureWidth, 512u);
  EXPECT_EQ(record.Devices[1].DeviceType, D3DDEVTYPE_REF);
  EXPECT_STREQ(record.Devices[1].Description, "REF");
  // The first windowed device is current; the booleans are written as all bits set.
  EXPECT_EQ(app_->CurrentAdapter, 0u);
  EXPECT_EQ(record.CurrentDevice, 0u);
  // The stored value is -1, not TRUE, which is 1. Code that reads these fields must test for
  // nonzero and not compare with TRUE.
  EXPECT_EQ(app_->Windowed, -1);
  EXPECT_EQ(record.Devices[0].Windowed, -1);
  EXPECT_TRUE(Boxes().empty());
}

// With transform and lighting the candidates are asked in the order 0x50, 0x40, 0x80, 0x20, and
// 0x50 only when the pure flag is set as well. Without transform and lighting only 0x20 is asked,
// even if the pure flag is set. The first accepted behaviour ends the search.
TEST_F(EnumerationTest, BehaviourChoice) {
  constexpr DWORD kTnL = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  constexpr DWORD kPure = D3DDEVCAPS_PUREDEVICE;
  struct Case {
    const char* name;
    DWORD devCaps;
    std::vector<DWORD> rejected;  // behaviours the application's check refuses on HAL
    std::vector<DWORD> asked;     // behaviours asked, in order, for the desktop format
    DWORD chosen;                 // 0: the HAL device keeps no mode
  };
  const std::vector<Case> cases = {
      {"pure hardware", kTnL | kPure, {}, {0x50}, 0x50},
      {"hardware", kTnL, {}, {0x40}, 0x40},
      {"pure without transform and lighting", kPure, {}, {0x20}, 0x20},
      {"software", 0, {}, {0x20}, 0x20},
      {"pure refused", kTnL | kPure, {0x50}, {0x50, 0x40}, 0x40},
      {"pure and hardware refused", kTnL | kPure, {0x50, 0x40}, {0x50, 0x40, 0x80}, 0x80},
      {"all hardware refused", kTnL | kPure, {0x50, 0x40, 0x80}, {0x50, 0x40, 0x80, 0x20}, 0x20},
      {"everything refused", kTnL, {0x40, 0x80, 0x20}, {0x40, 0x80, 0x20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    direct3D_->Adapters.clear();
    ScriptedAdapter& adapter = AddAdapter();
    adapter.HalCaps.DevCaps = c.devCaps;
    std::vector<DWORD> asked;
    // The callback captures the case and the asked list by reference, so it may run only within
    // this iteration. The next iteration installs a new one before enumerating.
    app_->CapsCheck = [&](const D3DCAPS8& caps, DWORD behavior, D3DFORMAT) {
      // The reference device is accepted at once and not logged. The asked list therefore holds
      // HAL questions only, and enumeration still succeeds when HAL is refused completely.
      if (caps.DeviceType != D3DDEVTYPE_HAL) {
        return S_OK;
      }
      asked.push_back(behavior);
      for (DWORD refused : c.rejected) {
        if (refused == behavior) {
          return E_FAIL;
        }
      }
      return S_OK;
    };
    ASSERT_EQ(Enumerate(), S_OK);
    EXPECT_EQ(asked, c.asked);
    const AdapterRecord& record = app_->Adapters[0];
    if (c.chosen == 0) {
      // A HAL device whose behaviours are all refused is left out without a gap, so the reference
      // device moves up to index 0.
      ASSERT_EQ(record.DeviceCount, 1u);
      EXPECT_EQ(record.Devices[0].DeviceType, D3DDEVTYPE_REF);
    } else {
      ASSERT_EQ(record.Devices[0].DeviceType, D3DDEVTYPE_HAL);
      for (const ModeRecord& mode : record.Devices[0].Modes) {
        EXPECT_EQ(mode.Behavior, c.chosen);
      }
    }
  }
}

// Enumeration succeeds in these cases; the reason for falling back to the reference device is
// reported only by one warning box. REF accepts both formats throughout, so it is the HAL setup
// that decides which code appears.
TEST_F(EnumerationTest, ReferenceDeviceFirstIsAWarningThatSaysWhy) {
  struct Case {
    const char* name;
    std::vector<D3DFORMAT> halFormats;
    DWORD halCaps2;
    std::vector<D3DDISPLAYMODE> modes;
    bool refuseHalOnDesktop;  // the application's check refuses HAL with the desktop format
    HRESULT warning;
  };
  const std::vector<D3DDISPLAYMODE> bothFormats = {DisplayMode(640, 480, D3DFMT_X8R8G8B8),
                                                   DisplayMode(640, 480, D3DFMT_R5G6B5)};
  // The cases differ in how far HAL gets. An empty format list means there is no HAL device at
  // all. In the last two cases HAL still keeps the R5G6B5 mode, so its record exists and only the
  // X8R8G8B8 desktop is out of reach, first through the device check and then through the
  // application's check.
  const std::vector<Case> cases = {
      {"no HAL device",
       {},
       D3DCAPS2_CANRENDERWINDOWED,
       bothFormats,
       false,
       static_cast<HRESULT>(0x82000005u)},
      // HAL takes only the desktop format, of which there is no mode: no HAL device is kept,
      // although it could render into a window.
      {"HAL without modes",
       {D3DFMT_X8R8G8B8},
       D3DCAPS2_CANRENDERWINDOWED,
       {DisplayMode(640, 480, D3DFMT_R5G6B5)},
       false,
       static_cast<HRESULT>(0x82000006u)},
      {"HAL cannot render windowed",
       {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
       0,
       bothFormats,
       false,
       static_cast<HRESULT>(0x82000007u)},
      {"HAL windowed only outside the desktop format",
       {D3DFMT_R5G6B5},
       D3DCAPS2_CANRENDERWINDOWED,
       bothFormats,
       false,
       static_cast<HRESULT>(0x82000008u)},
      {"HAL refused by the application on the desktop",
       {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
       D3DCAPS2_CANRENDERWINDOWED,
       bothFormats,
       true,
       static_cast<HRESULT>(0x82000009u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    direct3D_->Adapters.clear();
    // Boxes would otherwise pile up over the cases and break the check for exactly one.
    binding_.RecordedBoxes().Clear();
    ScriptedAdapter& adapter = AddAdapter();
    adapter.Modes = c.modes;
    adapter.HalFormats = c.halFormats;
    adapter.HalCaps.Caps2 = c.halCaps2;
    adapter.RefFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    app_->CapsCheck = [&](const D3DCAPS8& caps, DWORD, D3DFORMAT format) {
      // The behaviour argument is ignored, so HAL is refused with the desktop format whichever
      // behaviour is tried, while R5G6B5 still passes.
      return c.refuseHalOnDesktop && caps.DeviceType == D3DDEVTYPE_HAL && format == D3DFMT_X8R8G8B8
                 ? E_FAIL
                 : S_OK;
    };

    ASSERT_EQ(Enumerate(), S_OK);
    // The current device is looked up through the indices because REF is at 0 when HAL was dropped
    // and at 1 when HAL was kept.
    const AdapterRecord& record = app_->Adapters[app_->CurrentAdapter];
    EXPECT_EQ(record.Devices[record.CurrentDevice].DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(app_->Windowed, -1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, ErrorMessageText(c.warning, ErrorKind::SwitchToReference));
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
  }
}

TEST_F(EnumerationTest, FirstWindowedDeviceMayBeOnALaterAdapter) {
  ScriptedAdapter& fullscreenOnly = AddAdapter();
  // HAL cannot render into a window and REF accepts no format, so the first adapter stays in the
  // list with a full-screen device only. The search for a windowed device has to go on to the
  // second adapter.
  fullscreenOnly.HalCaps.Caps2 = 0;
  fullscreenOnly.RefFormats = {};
  AddAdapter();
  ASSERT_EQ(Enumerate(), S_OK);
  ASSERT_EQ(app_->AdapterCount, 2u);
  EXPECT_EQ(app_->CurrentAdapter, 1u);
  EXPECT_EQ(app_->Adapters[1].CurrentDevice, 0u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EnumerationTest, DroppedAdapterLeavesTheTrueOrdinalInTheRecord) {
  ScriptedAdapter small = ScriptedAdapter::Usable();
  small.Description = "Too small";
  small.Modes = {DisplayMode(320, 240, D3DFMT_X8R8G8B8)};
  AddAdapter(small);
  ScriptedAdapter kept = ScriptedAdapter::Usable();
  kept.Description = "Kept";
  AddAdapter(kept);
  ASSERT_EQ(Enumerate(), S_OK);
  ASSERT_EQ(app_->AdapterCount, 1u);
  EXPECT_STREQ(app_->Adapters[0].Identifier.Description, "Kept");
  // The list index and the adapter's number differ once an adapter is dropped: the kept one is
  // Adapters[0] with Ordinal 1. CurrentAdapter is a list index, so it is 0 here.
  EXPECT_EQ(app_->Adapters[0].Ordinal, 1u);
  EXPECT_EQ(app_->CurrentAdapter, 0u);
}

TEST_F(EnumerationTest, ListsGrowPastTenAdaptersTwentyFormatsAndOneHundredFiftyModes) {
  for (int i = 0; i < 12; ++i) {
    AddAdapter();
  }
  // Taken after the loop, because adding adapters may move the elements.
  ScriptedAdapter& wide = direct3D_->Adapters[0];
  wide.Modes.clear();
  // The desktop format stays accepted although no mode uses it, so HAL on this adapter passes the
  // desktop check.
  wide.HalFormats = {D3DFMT_X8R8G8B8};
  for (DWORD format = 0; format < 25; ++format) {
    const auto f = static_cast<D3DFORMAT>(200 + format);
    wide.HalFormats.push_back(f);
    for (UINT width = 0; width < 8; ++width) {
      wide.Modes.push_back(DisplayMode(640 + width, 480, f));
    }
  }
  ASSERT_EQ(Enumerate(), S_OK);
  EXPECT_EQ(app_->AdapterCount, 12u);
  EXPECT_EQ(app_->Adapters.size(), 12u);
  const DeviceRecord& hal = app_->Adapters[0].Devices[0];
  // 25 formats with 8 widths each make 200 distinct modes, none below the size limit and none a
  // duplicate.
  EXPECT_EQ(hal.ModeCount, 200u);
  EXPECT_EQ(hal.Modes.size(), 200u);
  // Still in order: the highest format first.
  EXPECT_EQ(hal.Modes.front().Format, static_cast<D3DFORMAT>(224));
  EXPECT_EQ(hal.Modes.back().Format, static_cast<D3DFORMAT>(200));
  EXPECT_EQ(app_->Adapters[11].Ordinal, 11u);
}

}  // namespace
