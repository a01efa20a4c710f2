/*
 * Runs a set of states one at a time: a manager owns them through a list, passes device and frame
 * calls to the current one, and moves on when that one reports it is finished. States enter the
 * list in their constructor and leave it in their destructor, so deleting them has to undo that
 * link in the right order. The first state is entered on demand, by the first call that needs a
 * current one. A state is told through Activate whether it is being left or entered.
 */
#include "detect/States.h"

#include <algorithm>

#include "common/Assertion.h"
#include "platform/win/Time.h"

using ardentis::d3d8::ComPtr;

bool TD3DStateList::Contains(const TD3DStateInstance* state) const {
  return std::find(items_.begin(), items_.end(), state) != items_.end();
}

void TD3DStateList::Remove(TD3DStateInstance* state) {
  auto it = std::find(items_.begin(), items_.end(), state);
  if (it != items_.end()) {
    items_.erase(it);
  }
}

void TD3DStateList::Clear() {
  while (!items_.empty()) {
    TD3DStateInstance* state = items_.front();
    items_.erase(items_.begin());
    // Cutting the link before the delete keeps the destructor from calling Remove on the list
    // being emptied. Taking the front afresh on each turn means no iterator is held across the
    // delete.
    state->list_ = nullptr;
    delete state;
  }
}

TD3DStateInstance::TD3DStateInstance(TD3DStateList& list) : list_(&list) {
  list.Add(this);
}

// Also runs when a concrete state's construction fails, so the list never keeps a state that
// does not exist.
TD3DStateInstance::~TD3DStateInstance() {
  if (list_ != nullptr) {
    list_->Remove(this);
  }
}

HRESULT TD3DStateInstance::CreateDeviceResources() {
  return S_OK;
}
HRESULT TD3DStateInstance::RestoreDeviceResources() {
  return S_OK;
}
HRESULT TD3DStateInstance::ReleaseDeviceResources() {
  return S_OK;
}
HRESULT TD3DStateInstance::DestroyDeviceResources() {
  return S_OK;
}
HRESULT TD3DStateInstance::AdvanceFrame() {
  return S_OK;
}
HRESULT TD3DStateInstance::RenderFrame() {
  return S_OK;
}

void TD3DStateInstance::Activate(bool Leaving) {
  if (!Leaving) {
    EntryTime = timeGetTime();
  }
}

// Unless overridden, a state counts as finished at once and is passed through at the next
// CheckTransition.
bool TD3DStateInstance::IsFinished() {
  return true;
}

std::string TD3DStateInstance::GetNextStateName() {
  return NextStateName;
}

TD3DStateManager::~TD3DStateManager() {
  // Cleared first so that it does not point to a deleted state; the manager's device reference is
  // held until the states are gone.
  currentState_ = nullptr;
  States.Clear();
  device_.Reset();
}

TD3DStateInstance* TD3DStateManager::FindState(std::string_view Name) const {
  for (TD3DStateInstance* state : States) {
    if (state->StateName == Name) {
      return state;
    }
  }
  return nullptr;
}

void TD3DStateManager::SetDevice(IDirect3DDevice8* Device) {
  if (Device == device_.Get()) {
    return;
  }
  device_ = ComPtr<IDirect3DDevice8>(Device);
  for (TD3DStateInstance* state : States) {
    state->Device = ComPtr<IDirect3DDevice8>(Device);
  }
}

void TD3DStateManager::EnsureCurrentState() {
  if (currentState_ != nullptr) {
    return;
  }
  if (States.Empty()) {
    throw ENoStatesCreated();
  }
  currentState_ = States[0];
  currentState_->Activate(false);
}

TD3DStateInstance& TD3DStateManager::Current() {
  EnsureCurrentState();
  return *currentState_;
}

HRESULT TD3DStateManager::CreateDeviceResources(IDirect3DDevice8* Device) {
  SetDevice(Device);
  return Current().CreateDeviceResources();
}

HRESULT TD3DStateManager::RestoreDeviceResources() {
  return Current().RestoreDeviceResources();
}
HRESULT TD3DStateManager::ReleaseDeviceResources() {
  return Current().ReleaseDeviceResources();
}
HRESULT TD3DStateManager::DestroyDeviceResources() {
  return Current().DestroyDeviceResources();
}
HRESULT TD3DStateManager::AdvanceFrame() {
  return Current().AdvanceFrame();
}
HRESULT TD3DStateManager::RenderFrame() {
  return Current().RenderFrame();
}

// Loops because the state just entered may already be finished, so several states can be passed in
// one call. A ring of states therefore needs one that reports unfinished, or the loop does not
// end.
void TD3DStateManager::CheckTransition() {
  for (;;) {
    TD3DStateInstance& finishing = Current();
    if (!finishing.IsFinished()) {
      return;
    }
    // The successor's name is taken before the state is told that it is left.
    std::string name = finishing.GetNextStateName();
    finishing.Activate(true);
    currentState_ = name.empty() ? nullptr : FindState(name);
    // An empty or unknown name leaves no current state; the next call that needs one starts again
    // at States[0].
    if (currentState_ == nullptr) {
      return;
    }
    currentState_->Activate(false);
  }
}

void TD3DStateManager::SwitchTo(TD3DStateInstance* Target) {
  // A state of another manager (or none) would be driven by a manager that does not own it.
  ARDENTIS_ASSERT(Target != nullptr && States.Contains(Target), "States", __LINE__);
  if (currentState_ != nullptr) {
    currentState_->Activate(true);
  }
  currentState_ = Target;
  currentState_->Activate(false);
  // Target may be finished on entry, so the current state can already be a later one when this
  // returns.
  CheckTransition();
}
