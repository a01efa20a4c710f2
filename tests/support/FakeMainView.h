#pragma once

// A main window for tests: keeps the label captions and the adapter list, and records the
// message boxes it is asked to show (each is answered with OK).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "scene/MainView.h"

namespace ardentis::fakes {

struct RecordedMessageBox {
  std::string Text;
  std::string Caption;
  UINT Flags = 0;
};

class FakeMainView : public TMainView {
 public:
  // The captions the window's layout gives the value labels before the program writes them.
  FakeMainView()
      : captions_{"Device Name", "Version",      "Present",     "Dr Size",
                  "Dr Restart",  "Detecting...", "Detecting..."} {}

  void SetLabelCaption(TMainLabel label, std::string_view caption) override {
    captions_[Index(label)] = std::string(caption);
  }
  std::string LabelCaption(TMainLabel label) const override { return captions_[Index(label)]; }

  void ClearAdapterList() override {
    AdapterItems.clear();
    SelectedAdapter = -1;
  }
  void AddAdapterItem(std::string_view text) override { AdapterItems.emplace_back(text); }
  void SelectAdapterItem(int index) override { SelectedAdapter = index; }

  int ShowMessageBox(std::string_view text, std::string_view caption, UINT flags) override {
    MessageBoxes.push_back({std::string(text), std::string(caption), flags});
    return 1;  // IDOK
  }

  void ShowReuseAnalysis(std::string_view text) override { ReuseAnalysis = std::string(text); }

  std::vector<std::string> AdapterItems;
  std::string ReuseAnalysis;  // the text of the "Reuse analysis" page
  int SelectedAdapter = -1;
  std::vector<RecordedMessageBox> MessageBoxes;

 private:
  static std::size_t Index(TMainLabel label) { return static_cast<std::size_t>(label); }

  std::array<std::string, kMainLabelCount> captions_;
};

}  // namespace ardentis::fakes
