#pragma once

// The state machine of the detection sequence. The manager owns a list of named states, hands
// every state the device, forwards the test application's six hooks to the current state, and
// moves along the states' successor names when the current state reports that it is finished.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/WinTypes.h"

class CMyD3DApplication;
class TD3DStateInstance;
class TD3DStateManager;

// Raised by every manager operation that needs a current state when there are no states.
class ENoStatesCreated : public std::runtime_error {
 public:
  ENoStatesCreated() : std::runtime_error("No states created") {}
};

// The states of a manager, in the order they were created (index 0 is the first state). A
// state joins the list when it is constructed and leaves it when it is destroyed; the list
// owns its states and destroys them, first to last, when it goes.
class TD3DStateList {
 public:
  TD3DStateList() = default;
  TD3DStateList(const TD3DStateList&) = delete;
  TD3DStateList& operator=(const TD3DStateList&) = delete;
  ~TD3DStateList() { Clear(); }

  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  TD3DStateInstance* operator[](std::size_t index) const { return items_.at(index); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  bool Contains(const TD3DStateInstance* state) const;

 private:
  friend class TD3DStateInstance;
  friend class TD3DStateManager;
  void Add(TD3DStateInstance* state) { items_.push_back(state); }
  void Remove(TD3DStateInstance* state);
  void Clear();

  std::vector<TD3DStateInstance*> items_;
};

// One named state. Create states with new (or TVCacheState::Create); the list they join owns
// them, so they are never deleted by anyone else.
class TD3DStateInstance {
 public:
  // Joins the end of the list; the names stay empty for the concrete state to set.
  explicit TD3DStateInstance(TD3DStateList& list);
  TD3DStateInstance(const TD3DStateInstance&) = delete;
  TD3DStateInstance& operator=(const TD3DStateInstance&) = delete;
  virtual ~TD3DStateInstance();

  // The overridable operations; the defaults succeed and do nothing else.
  virtual HRESULT CreateDeviceResources();
  virtual HRESULT RestoreDeviceResources();
  virtual HRESULT ReleaseDeviceResources();
  virtual HRESULT DestroyDeviceResources();
  virtual HRESULT AdvanceFrame();
  virtual HRESULT RenderFrame();
  // Entering (Leaving false) records EntryTime; an override calls this first.
  virtual void Activate(bool Leaving);
  // Called once per frame while current; the default is finished at once.
  virtual bool IsFinished();
  virtual std::string GetNextStateName();

  // Set only by the manager's SetDevice.
  ardentis::d3d8::ComPtr<IDirect3DDevice8> Device;
  std::string StateName;
  std::string NextStateName;  // empty: no successor
  DWORD EntryTime = 0;        // timeGetTime() when last entered

 private:
  friend class TD3DStateList;
  TD3DStateList* list_;
};

// The base of the detection states: a state tied to the test application.
class TVCacheState : public TD3DStateInstance {
 public:
  // The one way to create a detection state. App is set before T's own construction runs,
  // so T's constructor can use it; the list owns the new state. T has a constructor taking
  // (TD3DStateList&, CMyD3DApplication*) and passes both on to TVCacheState; it may keep that
  // constructor private and befriend TVCacheState so that no other path exists.
  template <class T>
  static T* Create(TD3DStateList& list, CMyD3DApplication* app) {
    static_assert(std::is_base_of_v<TVCacheState, T>, "a detection state derives TVCacheState");
    return new T(list, app);
  }

  CMyD3DApplication* App;  // not owned

 protected:
  TVCacheState(TD3DStateList& list, CMyD3DApplication* app) : TD3DStateInstance(list), App(app) {}
};

class TD3DStateManager {
 public:
  TD3DStateManager() = default;
  TD3DStateManager(const TD3DStateManager&) = delete;
  TD3DStateManager& operator=(const TD3DStateManager&) = delete;
  // Destroys every state, then releases the manager's own device reference.
  virtual ~TD3DStateManager();

  // The states; a state is added by constructing it with this list.
  TD3DStateList States;

  IDirect3DDevice8* Device() const { return device_.Get(); }
  TD3DStateInstance* CurrentState() const { return currentState_; }

  // The first state, from index 0, whose StateName equals Name byte for byte; none if none.
  TD3DStateInstance* FindState(std::string_view Name) const;
  // Gives the manager and every state a counted reference to Device, dropping the previous
  // one; nothing happens when Device is the one already held.
  void SetDevice(IDirect3DDevice8* Device);
  // Enters the state at index 0 when there is no current state; throws ENoStatesCreated when
  // there are no states.
  void EnsureCurrentState();

  // The forwarded hooks: each makes sure there is a current state and returns its result.
  virtual HRESULT CreateDeviceResources(IDirect3DDevice8* Device);
  virtual HRESULT RestoreDeviceResources();
  virtual HRESULT ReleaseDeviceResources();
  virtual HRESULT DestroyDeviceResources();
  virtual HRESULT AdvanceFrame();
  virtual HRESULT RenderFrame();

  // Lets finished states hand over along their successor names, possibly several in one call.
  // A chain ending at an empty or unknown name leaves no current state; the next operation
  // then enters the state at index 0 again. The states' names must not form a loop of states
  // that are all finished on entry.
  void CheckTransition();
  // Leaves the current state (if any) and enters Target, even when it is the current state,
  // then checks for a transition. Target must be one of this manager's states.
  void SwitchTo(TD3DStateInstance* Target);

 private:
  TD3DStateInstance& Current();

  ardentis::d3d8::ComPtr<IDirect3DDevice8> device_;
  TD3DStateInstance* currentState_ = nullptr;
};
