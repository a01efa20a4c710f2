#pragma once

// Message boxes. MessageBoxA hands every box to one presenter: the one a test or the
// program installed, else the binding's (a dialog in the GUI). Two presenters live here: a
// line on standard error for batch runs, and a recorder for tests.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"

// Buttons (the low four bits of the flags).
constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002u;
constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_RETRYCANCEL = 0x00000005u;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006u;
constexpr UINT MB_TYPEMASK = 0x0000000Fu;

// Icons.
constexpr UINT MB_ICONHAND = 0x00000010u;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040u;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0u;

// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000u;
constexpr UINT MB_DEFBUTTON2 = 0x00000100u;
constexpr UINT MB_DEFBUTTON3 = 0x00000200u;
constexpr UINT MB_DEFMASK = 0x00000F00u;

// Modality.
constexpr UINT MB_APPLMODAL = 0x00000000u;
constexpr UINT MB_SYSTEMMODAL = 0x00001000u;
constexpr UINT MB_TASKMODAL = 0x00002000u;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows a modal box and returns the button that closed it; 0 when no box could be shown.
// A missing text is the empty text; a missing caption is "Error", as the window system
// has it.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);

namespace ardentis::platform {

class MessageBoxPresenter {
 public:
  virtual ~MessageBoxPresenter() = default;
  // text and caption are never nullptr here.
  virtual int Present(HWND owner, const char* text, const char* caption, UINT flags) = 0;
};

// The presenter that MessageBoxA uses instead of the binding's; nullptr goes back to the
// binding's. Returns the one installed before. Not owned.
MessageBoxPresenter* InstallMessageBoxPresenter(MessageBoxPresenter* presenter);

// The button a box's flags make the default one (MB_DEFBUTTONn among the box's buttons, the
// first when n is past them): what a box answers when nobody is there to choose.
int DefaultButtonOf(UINT flags);

// "error", "warning", "information", "question", or "message" for a box without icon.
const char* IconKindOf(UINT flags);

// One line per box on a stream (standard error by default):
//   [<icon kind>] <caption>: <text>
// with "<caption>: " left out when the caption is empty. A line break in the text or the
// caption, with the blanks around it, becomes one space, so that each box is one line
// whatever breaks its text has. Answers with the default button.
class StandardErrorMessageBoxPresenter : public MessageBoxPresenter {
 public:
  explicit StandardErrorMessageBoxPresenter(std::FILE* stream = stderr) : stream_(stream) {}
  int Present(HWND owner, const char* text, const char* caption, UINT flags) override;

  // The line without its line feed.
  static std::string FormatLine(const char* text, const char* caption, UINT flags);

 private:
  std::FILE* stream_;
};

struct RecordedMessageBox {
  HWND Owner = nullptr;
  std::string Text;
  std::string Caption;
  UINT Flags = 0;
};

// Keeps every box and answers with a set answer, or else the default button.
class RecordingMessageBoxPresenter : public MessageBoxPresenter {
 public:
  int Present(HWND owner, const char* text, const char* caption, UINT flags) override;

  const std::vector<RecordedMessageBox>& Boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); }
  void SetAnswer(std::optional<int> answer) { answer_ = answer; }

 private:
  std::vector<RecordedMessageBox> boxes_;
  std::optional<int> answer_;
};

// Installs a presenter for the lifetime of the object and puts the earlier one back.
class ScopedMessageBoxPresenter {
 public:
  explicit ScopedMessageBoxPresenter(MessageBoxPresenter& presenter)
      : previous_(InstallMessageBoxPresenter(&presenter)) {}
  ~ScopedMessageBoxPresenter() { InstallMessageBoxPresenter(previous_); }
  ScopedMessageBoxPresenter(const ScopedMessageBoxPresenter&) = delete;
  ScopedMessageBoxPresenter& operator=(const ScopedMessageBoxPresenter&) = delete;

 private:
  MessageBoxPresenter* previous_;
};

}  // namespace ardentis::platform
