// Error reporting: the message texts byte for byte, the icons and caption, and the fatal
// close of the render window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/FrameworkTestSupport.h"

namespace {

using ardentis::fakes::FrameworkFixture;
using ardentis::fakes::OwnProcedureMessages;

// Checks the error texts, the box flags and the closing of the window against fixed tables.
// kMessages holds the body for each code and kKinds the suffix and icon for each kind; the first
// test joins every pair and expects the same string from ErrorMessageText and in the box that
// ReportError shows. The other tests cover the caption and the WM_CLOSE that follows a fatal
// error, using the messages recorded for the window. Tests that want no close set app_->Window to
// null first.
struct Message {
  HRESULT Code;
  const char* Text;
};

const char kGeneric[] = "Generic application error. Enable\ndebug output for detailed information.";

// Line breaks in the box come only from the \n characters. Adjacent literals are joined, so the
// places where the source wraps carry no meaning, but the spaces at those joints do.
const Message kMessages[] = {
    {static_cast<HRESULT>(0x8007000Eu), "Not enough memory."},
    {static_cast<HRESULT>(0x82000001u),
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX "
     "is correctly installed on your\nsystem.  Also make sure that this program\nwas compiled "
     "with header files that match\nthe installed DirectX DLLs."},
    {static_cast<HRESULT>(0x82000003u), "Could not find any compatible Direct3D\ndevices."},
    {static_cast<HRESULT>(0x82000004u),
     "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease "
     "change your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample."},
    {static_cast<HRESULT>(0x82000005u), "No hardware-accelerated Direct3D devices\nwere found."},
    {static_cast<HRESULT>(0x82000006u),
     "This sample requires functionality that is\nnot available on your Direct3D "
     "hardware\naccelerator."},
    {static_cast<HRESULT>(0x82000007u),
     "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app "
     "is running to see a\nlist of available devices and modes."},
    {static_cast<HRESULT>(0x82000008u),
     "Your Direct3D hardware accelerator cannot\nrender into a window with the "
     "current\ndesktop display settings.\nPress F2 while the app is running to see a\nlist of "
     "available devices and modes."},
    {static_cast<HRESULT>(0x82000009u),
     "This sample requires functionality that is\nnot available on your Direct3D "
     "hardware\naccelerator with the current desktop display\nsettings.\nPress F2 while the "
     "app is running to see a\nlist of available devices and modes."},
    {static_cast<HRESULT>(0x8200000Au),
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned "
     "up)."},
    {static_cast<HRESULT>(0x8200000Bu), "Could not load required media."},
    {static_cast<HRESULT>(0x8200000Cu), "Could not reset the Direct3D device."},
    {static_cast<HRESULT>(0x8876017Cu), "Not enough video memory."},
    // Everything else, also codes of the framework's own family without an entry.
    {static_cast<HRESULT>(0x82000002u), kGeneric},
    {static_cast<HRESULT>(0x8200000Du), kGeneric},
    {static_cast<HRESULT>(0x82000000u), kGeneric},
    {E_FAIL, kGeneric},
    {D3DERR_NOTAVAILABLE, kGeneric},
    {S_OK, kGeneric},
};

const char kFatalSuffix[] = "\n\nThis sample will now exit.";
const char kSwitchSuffix[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the "
    "entire\nDirect3D feature set, but runs very slowly.";

// The suffix is appended to the body as it stands, so it has to bring its own leading blank line.
struct Kind {
  ErrorKind Value;
  const char* Suffix;
  UINT Icon;
};

const Kind kKinds[] = {
    {ErrorKind::Fatal, kFatalSuffix, MB_ICONERROR},
    {ErrorKind::SwitchToReference, kSwitchSuffix, MB_ICONWARNING},
    {ErrorKind::Warning, "", MB_ICONWARNING},
    {static_cast<ErrorKind>(7), "", MB_ICONWARNING},  // any other value is a plain warning
};

class ErrorsTest : public FrameworkFixture {};

// All 19 codes are combined with all 4 kinds, which gives 76 boxes. Even S_OK yields the generic
// text.
TEST_F(ErrorsTest, EveryCodeAndKindShowsItsTextWithItsSuffixAndIcon) {
  app_->Window = nullptr;  // no close, only the boxes
  app_->TitleText.clear();
  for (const Message& message : kMessages) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(testing::Message() << std::hex << static_cast<DWORD>(message.Code) << " kind "
                                      << static_cast<int>(kind.Value));
      // One box per combination is expected, so the earlier ones must go first.
      binding_.RecordedBoxes().Clear();
      const std::string expected = std::string(message.Text) + kind.Suffix;
      EXPECT_EQ(ErrorMessageText(message.Code, kind.Value), expected);
      // ReportError returns the code it was given, so a caller can report and return in one
      // statement.
      EXPECT_EQ(app_->ReportError(message.Code, kind.Value), message.Code);
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].Text, expected);
      EXPECT_EQ(Boxes()[0].Caption, "") << "the program's title text is empty";
      EXPECT_EQ(Boxes()[0].Flags, kind.Icon);
      EXPECT_EQ(Boxes()[0].Owner, nullptr);
      // Strictly below 512, so the text with its terminating null takes at most 512 bytes.
      EXPECT_LT(expected.size(), 512u);
    }
  }
}

TEST_F(ErrorsTest, CaptionIsTheTitleText) {
  app_->Window = nullptr;
  app_->ReportError(E_FAIL, ErrorKind::Warning);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Caption, "D3D8 Application");
}

// Notes, as each box is shown, whether the window has been asked to close yet.
class ClosingWatcher : public ardentis::platform::MessageBoxPresenter {
 public:
  std::vector<bool> ClosedBeforeBox;
  // The messages are examined before returning, because the return is what dismisses the box. A
  // close that was sent too early would already be in the list.
  int Present(HWND, const char*, const char*, UINT) override {
    bool closed = false;
    for (const auto& message : OwnProcedureMessages()) {
      closed = closed || message.Message == WM_CLOSE;
    }
    ClosedBeforeBox.push_back(closed);
    return IDOK;
  }
};

TEST_F(ErrorsTest, FatalErrorClosesTheWindowAfterTheBoxIsDismissed) {
  // Declared before the scope object, so the watcher is destroyed after it and outlives its use as
  // presenter.
  ClosingWatcher watcher;
  ardentis::platform::ScopedMessageBoxPresenter scope(watcher);
  EXPECT_EQ(app_->ReportError(D3DAPPERR_RESIZEFAILED, ErrorKind::Fatal), D3DAPPERR_RESIZEFAILED);
  // The single false entry proves two things: exactly one box was shown, and no WM_CLOSE had
  // arrived by then.
  EXPECT_EQ(watcher.ClosedBeforeBox, std::vector<bool>{false});
  ASSERT_FALSE(OwnProcedureMessages().empty());
  // Only the first message is checked, since closing may bring further ones as the window is
  // destroyed.
  EXPECT_EQ(OwnProcedureMessages()[0].Message, WM_CLOSE);
  EXPECT_EQ(OwnProcedureMessages()[0].Window, window_);
  EXPECT_EQ(OwnProcedureMessages()[0].WParam, 0u);
  EXPECT_EQ(OwnProcedureMessages()[0].LParam, 0);
  // The test runs no message loop, so the window must already be gone when ReportError returns.
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(ErrorsTest, WarningsLeaveTheWindowOpen) {
  for (ErrorKind kind : {ErrorKind::SwitchToReference, ErrorKind::Warning}) {
    app_->ReportError(D3DAPPERR_NOHARDWAREDEVICE, kind);
  }
  EXPECT_TRUE(OwnProcedureMessages().empty());
  EXPECT_TRUE(IsWindow(window_));
}

TEST_F(ErrorsTest, FatalErrorWithoutAWindowOnlyShowsTheBox) {
  app_->Window = nullptr;
  EXPECT_EQ(app_->ReportError(E_FAIL, ErrorKind::Fatal), E_FAIL);
  EXPECT_EQ(Boxes().size(), 1u);
  // The fixture's window still exists; clearing app_->Window alone keeps the close from reaching
  // it.
  EXPECT_TRUE(OwnProcedureMessages().empty());
}

}  // namespace
