// Message boxes: which presenter gets them, what the batch presenter writes, how boxes are
// answered when nobody is there to choose.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win/HeadlessBinding.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WindowSystemBinding.h"

namespace {

using ardentis::platform::HeadlessBinding;
using ardentis::platform::RecordingMessageBoxPresenter;
using ardentis::platform::StandardErrorMessageBoxPresenter;

// Tests where a message box goes and which button it reports as pressed. MessageBoxA hands the box
// to an explicitly installed presenter if there is one, and otherwise to the presenter of the
// installed window system binding, here a headless one that records. The remaining tests call the
// presenters directly: one formats each box as a line on a stream and answers OK, the other
// records it and answers with the default button unless told otherwise.
class MessageBoxTest : public ::testing::Test {
 protected:
  HeadlessBinding binding_;
  // Declared after binding_, so it is constructed later and destroyed earlier; the binding
  // outlives its installation.
  ardentis::platform::ScopedWindowSystemBinding installed_{binding_};
};

TEST_F(MessageBoxTest, BoxesGoToTheBindingsPresenterWithTheirTextCaptionAndFlags) {
  const char* text = "You have changed target video-adapter.";
  EXPECT_EQ(MessageBoxA(nullptr, text, "Ardentis", MB_ICONINFORMATION | MB_OK), IDOK);
  const auto& boxes = binding_.RecordedBoxes().Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Owner, nullptr);
  EXPECT_EQ(boxes[0].Text, text);
  EXPECT_EQ(boxes[0].Caption, "Ardentis");
  EXPECT_EQ(boxes[0].Flags, MB_ICONINFORMATION | MB_OK);
}

TEST_F(MessageBoxTest, AnInstalledPresenterWinsOverTheBindingsUntilItIsRemoved) {
  RecordingMessageBoxPresenter own;
  // The default button of an MB_OKCANCEL box is OK, so getting IDCANCEL shows that the answer came
  // from this presenter.
  own.SetAnswer(IDCANCEL);
  {
    // The inner scope ends the installation, so the second box must reach the binding's recorder
    // and leave this one with a single entry.
    ardentis::platform::ScopedMessageBoxPresenter installed(own);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "", MB_OKCANCEL), IDCANCEL);
  }
  MessageBoxA(nullptr, "b", "", MB_OK);
  ASSERT_EQ(own.Boxes().size(), 1u);
  EXPECT_EQ(own.Boxes()[0].Text, "a");
  ASSERT_EQ(binding_.RecordedBoxes().Boxes().size(), 1u);
  EXPECT_EQ(binding_.RecordedBoxes().Boxes()[0].Text, "b");
}

// A null caption and an empty one differ: null becomes "Error", as in the Windows call, while ""
// is kept.
TEST_F(MessageBoxTest, MissingTextIsEmptyAndMissingCaptionIsError) {
  MessageBoxA(nullptr, nullptr, nullptr, MB_ICONERROR);
  MessageBoxA(nullptr, "t", "", MB_ICONERROR);
  const auto& boxes = binding_.RecordedBoxes().Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "");
  EXPECT_EQ(boxes[0].Caption, "Error");
  EXPECT_EQ(boxes[1].Caption, "");  // an empty caption stays empty
}

struct LineCase {
  const char* Text;
  const char* Caption;
  UINT Flags;
  const char* Line;
};

class StandardErrorLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(StandardErrorLineTest, NamesTheIconThenCaptionAndText) {
  const LineCase& c = GetParam();
  EXPECT_EQ(StandardErrorMessageBoxPresenter::FormatLine(c.Text, c.Caption, c.Flags), c.Line);
}

// An empty caption drops its colon and space too, so the last case leaves just "[message] " with
// the trailing space. Flags without an icon give "message", and line breaks inside the text are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, StandardErrorLineTest,
    ::testing::Values(
        LineCase{"Could not reset the Direct3D device.\n\nThis sample will now exit.", "",
                 MB_ICONERROR,
                 "[error] Could not reset the Direct3D device.\n\nThis sample will now exit."},
        LineCase{"Switching", "D3D8 Application", MB_ICONWARNING,
                 "[warning] D3D8 Application: Switching"},
        LineCase{"moved", "Ardentis", MB_ICONINFORMATION | MB_OK, "[information] Ardentis: moved"},
        LineCase{"sure?", "Q", MB_ICONQUESTION | MB_YESNO, "[question] Q: sure?"},
        LineCase{"plain", "C", MB_OK, "[message] C: plain"},
        LineCase{"", "", MB_OK, "[message] "}));

TEST(StandardErrorPresenterTest, WritesOneTerminatedLinePerBoxAndAnswersOk) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  StandardErrorMessageBoxPresenter presenter(stream);
  EXPECT_EQ(presenter.Present(nullptr, "Not enough memory.", "", MB_ICONERROR), IDOK);
  EXPECT_EQ(presenter.Present(nullptr, "x", "Ardentis", MB_ICONINFORMATION), IDOK);
  // A stream that was just written must be repositioned before it is read; this also moves back to
  // the first byte.
  std::rewind(stream);
  std::string written;
  // The character stays an int until it has been compared, because EOF lies outside the values of
  // a byte.
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    written += static_cast<char>(c);
  }
  std::fclose(stream);
  EXPECT_EQ(written, "[error] Not enough memory.\n[information] Ardentis: x\n");
}

struct ButtonCase {
  UINT Flags;
  int Answer;
};

class DefaultButtonTest : public ::testing::TestWithParam<ButtonCase> {};

// The flags go both to DefaultButtonOf and through a recorder with no answer set, so the two must
// agree.
TEST_P(DefaultButtonTest, PicksTheDefaultButtonOfTheBox) {
  EXPECT_EQ(ardentis::platform::DefaultButtonOf(GetParam().Flags), GetParam().Answer);
  RecordingMessageBoxPresenter recorder;
  EXPECT_EQ(recorder.Present(nullptr, "", "", GetParam().Flags), GetParam().Answer);
}

// MB_DEFBUTTON2 and MB_DEFBUTTON3 pick by position, so the third button of abort, retry, ignore
// gives IDIGNORE. A position past the last button falls back to the first, and the last case,
// which matches no known button set, answers IDOK.
INSTANTIATE_TEST_SUITE_P(
    Boxes, DefaultButtonTest,
    ::testing::Values(ButtonCase{MB_OK, IDOK}, ButtonCase{MB_OK | MB_ICONERROR, IDOK},
                      ButtonCase{MB_OK | MB_DEFBUTTON2, IDOK},  // past the buttons: the first
                      ButtonCase{MB_OKCANCEL, IDOK},
                      ButtonCase{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                      ButtonCase{MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
                      ButtonCase{MB_YESNOCANCEL, IDYES}, ButtonCase{MB_YESNO | MB_DEFBUTTON2, IDNO},
                      ButtonCase{MB_RETRYCANCEL, IDRETRY},
                      ButtonCase{MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
                      ButtonCase{0x0000000Fu, IDOK}));

}  // namespace
