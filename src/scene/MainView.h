#pragma once

// What the test application and the detection states need of the main window: the captions
// of its value labels, its adapter list and modal message boxes. The main window implements
// it; tests use a fake. Nothing here depends on the window toolkit.

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

// The value labels the program writes, named as the window's controls are.
enum class TMainLabel {
  DriverNameLabel,
  DriverVersionLabel,
  VCachePresentLabel,
  DriverVCacheSizeLabel,
  StripRestartLabel,
  DetectedVCacheLabel,
  DetectedVCacheSizeLabel,
};

inline constexpr int kMainLabelCount = 7;

// The "Reuse analysis" page before this detection's counts exist.
inline constexpr const char* kReuseNotCountedText = "Not counted yet.";

class TMainView {
 public:
  virtual ~TMainView() = default;

  virtual void SetLabelCaption(TMainLabel label, std::string_view caption) = 0;
  virtual std::string LabelCaption(TMainLabel label) const = 0;

  // The adapter list (ChangeDeviceCombo). Selecting from the program does not raise the
  // list's change event: only the user's choice does.
  virtual void ClearAdapterList() = 0;
  virtual void AddAdapterItem(std::string_view text) = 0;
  virtual void SelectAdapterItem(int index) = 0;

  // A modal message box; flags are the MB_ icon and button bits. Returns the button that
  // closed it (IDOK for an OK box).
  virtual int ShowMessageBox(std::string_view text, std::string_view caption, UINT flags) = 0;

  // The text of the "Reuse analysis" page: the counted analysis's classification and numbers.
  // A view without that page ignores it.
  virtual void ShowReuseAnalysis(std::string_view text) { (void)text; }
};
