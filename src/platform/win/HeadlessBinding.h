#pragma once

// A binding without a display, for tests: it records every notice, keeps message boxes in a
// recorder and addresses in a recording opener, and runs the message loop as far as the
// posted messages and the quit request take it.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"

namespace ardentis::platform {

class HeadlessBinding : public WindowSystemBinding {
 public:
  struct Caption {
    HWND Window;
    std::string Text;
  };
  struct Style {
    HWND Window;
    DWORD Value;
  };
  struct Placement {
    HWND Window;
    RECT Bounds;
    HWND InsertAfter;
    UINT Flags;
  };

  void WindowDestroyed(HWND window) override { destroyed_.push_back(window); }
  void CaptionChanged(HWND window, const char* caption) override {
    captions_.push_back({window, caption});
  }
  void StyleChanged(HWND window, DWORD style) override { styles_.push_back({window, style}); }
  void WindowPlaced(HWND window, const RECT& bounds, HWND insertAfter, UINT flags) override {
    placements_.push_back({window, bounds, insertAfter, flags});
  }
  void CursorChanged(HCURSOR cursor) override { cursors_.push_back(cursor); }
  void MessagePosted(HWND window) override {
    (void)window;
    ++posted_;
  }
  void QuitPosted(int exitCode) override { quitCodes_.push_back(exitCode); }

  MessageBoxPresenter& MessageBoxes() override { return boxes_; }
  UrlOpener& Urls() override { return urls_; }

  // Dispatches posted messages until the queue is empty or quit was requested, at most
  // maxRounds drains; returns the number of messages delivered.
  std::size_t RunUntilIdle(std::size_t maxRounds = 1000);

  const std::vector<HWND>& DestroyedWindows() const { return destroyed_; }
  const std::vector<Caption>& Captions() const { return captions_; }
  const std::vector<Style>& Styles() const { return styles_; }
  const std::vector<Placement>& Placements() const { return placements_; }
  const std::vector<HCURSOR>& Cursors() const { return cursors_; }
  std::size_t PostedCount() const { return posted_; }
  const std::vector<int>& QuitCodes() const { return quitCodes_; }
  RecordingMessageBoxPresenter& RecordedBoxes() { return boxes_; }
  RecordingUrlOpener& RecordedUrls() { return urls_; }

 private:
  std::vector<HWND> destroyed_;
  std::vector<Caption> captions_;
  std::vector<Style> styles_;
  std::vector<Placement> placements_;
  std::vector<HCURSOR> cursors_;
  std::atomic<std::size_t> posted_{0};
  std::vector<int> quitCodes_;
  RecordingMessageBoxPresenter boxes_;
  RecordingUrlOpener urls_;
};

}  // namespace ardentis::platform
