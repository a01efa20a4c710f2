#pragma once

// Six stand-in detection states with the real states' names and successors, for tests of the
// test application that must not depend on the detection logic. Calibrator finishes at once;
// the others never finish. Intro sets the camera distance in its AdvanceFrame; every state
// but Calibrator draws the disks, with LightLoad as the real state does. Every hook and
// activation is written to StandInEvents() as "<name>.<operation>".

#include <string>
#include <vector>

#include "detect/States.h"
#include "scene/TestApplication.h"

namespace ardentis::fakes {

inline std::vector<std::string>& StandInEvents() {
  static std::vector<std::string> events;
  return events;
}

// The camera distance the stand-in Intro sets in its AdvanceFrame.
inline float& StandInIntroDistance() {
  static float distance = 42.0f;
  return distance;
}

class TStandInState : public TVCacheState {
 public:
  TStandInState(TD3DStateList& list, CMyD3DApplication* app) : TVCacheState(list, app) {}
  ~TStandInState() override { Note("Destroyed"); }

  HRESULT CreateDeviceResources() override { return Note("CreateDeviceResources"); }
  HRESULT RestoreDeviceResources() override { return Note("RestoreDeviceResources"); }
  HRESULT ReleaseDeviceResources() override { return Note("ReleaseDeviceResources"); }
  HRESULT DestroyDeviceResources() override { return Note("DestroyDeviceResources"); }
  HRESULT AdvanceFrame() override {
    if (StateName == "Intro") {
      App->CameraDistance = StandInIntroDistance();
    }
    return Note("AdvanceFrame");
  }
  HRESULT RenderFrame() override {
    if (Draws) {
      App->DrawDisks(LightLoad);
    }
    return Note("RenderFrame");
  }
  void Activate(bool Leaving) override {
    TD3DStateInstance::Activate(Leaving);
    Note(Leaving ? "Leave" : "Enter");
  }
  bool IsFinished() override { return FinishedAtOnce; }

  bool FinishedAtOnce = false;
  bool Draws = true;
  bool LightLoad = true;

 private:
  HRESULT Note(const char* what) {
    StandInEvents().push_back(StateName + "." + what);
    return S_OK;
  }
};

inline void CreateStandInStates(TD3DStateList& States, CMyD3DApplication* App) {
  struct Row {
    const char* name;
    const char* next;
    bool finished;
    bool draws;
    bool lightLoad;
  };
  static const Row kRows[] = {
      {"Calibrator", "Intro", true, false, true},
      {"Intro", "AdjustFrameRate", false, true, true},
      {"AdjustFrameRate", "StartTesting", false, true, false},
      {"StartTesting", "StrategyTesting", false, true, false},
      {"StrategyTesting", "Demo", false, true, false},
      {"Demo", "", false, true, true},
  };
  for (const Row& row : kRows) {
    TStandInState* state = TVCacheState::Create<TStandInState>(States, App);
    state->StateName = row.name;
    state->NextStateName = row.next;
    state->FinishedAtOnce = row.finished;
    state->Draws = row.draws;
    state->LightLoad = row.lightLoad;
  }
}

}  // namespace ardentis::fakes
