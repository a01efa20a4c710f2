/*
 * Routes each MessageBoxA call to a presenter and works out what the box answers. The call looks
 * up the installed presenter, falls back to the binding's, and replaces null strings before
 * Present sees them. The presenters defined here share DefaultButtonOf: the stream one answers
 * with it after writing its line, the recording one only while no answer is set. The installed
 * pointer is atomic, but the presenter behind it must outlive its installation.
 */
#include "platform/win/MessageBox.h"

#include <array>
#include <atomic>

#include "platform/win/WindowSystemBinding.h"

namespace ardentis::platform {
namespace {

std::atomic<MessageBoxPresenter*>& InstalledPresenter() {
  static std::atomic<MessageBoxPresenter*> presenter{nullptr};
  return presenter;
}

// The text on one line: each line break, with the blanks around it, becomes one space; a
// break at either end goes.
std::string OnOneLine(const char* text) {
  std::string line;
  bool brokenLine = false;
  std::size_t blanks = 0;  // blanks at the end of `line` so far
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n' || *c == '\r') {
      // Drops the blanks already copied before the break: "a  \n b" shrinks to "a", and the b then
      // brings one space, giving "a b".
      line.resize(line.size() - blanks);
      blanks = 0;
      brokenLine = true;
    } else if (brokenLine && (*c == ' ' || *c == '\t')) {
      // blanks after a break belong to it
    } else {
      // The space waits for the next character that is not a blank, so breaks at either end leave
      // none and a run of breaks leaves one.
      if (brokenLine && !line.empty()) {
        line += ' ';
      }
      brokenLine = false;
      blanks = (*c == ' ' || *c == '\t') ? blanks + 1 : 0;
      line += *c;
    }
  }
  return line;
}

}  // namespace

MessageBoxPresenter* InstallMessageBoxPresenter(MessageBoxPresenter* presenter) {
  // Swapping in one atomic step hands back exactly the pointer replaced, which
  // ScopedMessageBoxPresenter restores.
  return InstalledPresenter().exchange(presenter);
}

int DefaultButtonOf(UINT flags) {
  struct Buttons {
    std::array<int, 3> ids;
    std::size_t count;
  };
  static constexpr std::array<Buttons, 7> kButtons{{
      {{IDOK, 0, 0}, 1},                        // MB_OK
      {{IDOK, IDCANCEL, 0}, 2},                 // MB_OKCANCEL
      {{IDABORT, IDRETRY, IDIGNORE}, 3},        // MB_ABORTRETRYIGNORE
      {{IDYES, IDNO, IDCANCEL}, 3},             // MB_YESNOCANCEL
      {{IDYES, IDNO, 0}, 2},                    // MB_YESNO
      {{IDRETRY, IDCANCEL, 0}, 2},              // MB_RETRYCANCEL
      {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3},  // MB_CANCELTRYCONTINUE
  }};
  const UINT type = flags & MB_TYPEMASK;
  // Types 7 to 15 fit the mask but have no row.
  if (type >= kButtons.size()) {
    return IDOK;
  }
  const Buttons& buttons = kButtons[type];
  // MB_YESNO with MB_DEFBUTTON2 gives row 4 and index 1, so IDNO; with MB_DEFBUTTON3 index 2 is
  // not below the count 2, and IDYES answers.
  const std::size_t chosen = (flags & MB_DEFMASK) >> 8;
  return buttons.ids[chosen < buttons.count ? chosen : 0];
}

const char* IconKindOf(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return "error";
    case MB_ICONWARNING:
      return "warning";
    case MB_ICONINFORMATION:
      return "information";
    case MB_ICONQUESTION:
      return "question";
    default:
      return "message";
  }
}

std::string StandardErrorMessageBoxPresenter::FormatLine(const char* text, const char* caption,
                                                         UINT flags) {
  std::string line = "[";
  line += IconKindOf(flags);
  line += "] ";
  if (caption != nullptr && caption[0] != '\0') {
    line += OnOneLine(caption);
    line += ": ";
  }
  if (text != nullptr) {
    line += OnOneLine(text);
  }
  return line;
}

int StandardErrorMessageBoxPresenter::Present(HWND owner, const char* text, const char* caption,
                                              UINT flags) {
  (void)owner;
  // The line feed joins the text first so that one fwrite carries the whole line.
  const std::string line = FormatLine(text, caption, flags) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
  return DefaultButtonOf(flags);
}

int RecordingMessageBoxPresenter::Present(HWND owner, const char* text, const char* caption,
                                          UINT flags) {
  boxes_.push_back(RecordedMessageBox{owner, text, caption, flags});
  return answer_.value_or(DefaultButtonOf(flags));
}

}  // namespace ardentis::platform

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags) {
  using namespace ardentis::platform;
  MessageBoxPresenter* presenter = InstalledPresenter().load();
  if (presenter == nullptr) {
    presenter = &CurrentWindowSystemBinding().MessageBoxes();
  }
  return presenter->Present(owner, text != nullptr ? text : "",
                            caption != nullptr ? caption : "Error", flags);
}
