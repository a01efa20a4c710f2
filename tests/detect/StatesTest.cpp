/*
 * Drives a TD3DStateManager through state changes, device hooks and device reference handling, and
 * checks the outcome mostly by comparing a log of calls in exact order. Recording states are
 * created on the manager's list, which takes them over, and write to a log owned by the fixture. A
 * test usually adds states, runs one operation that brings a state into being current, clears the
 * log and then checks what the next operation does. A fake clock, installed around each fixture
 * test, makes entry times exact. The last tests build detection states through their factory
 * instead and need no fixture.
 */
#include "detect/States.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Assertion.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/win/Clock.h"
#include "support/NullDirect3DDevice8.h"

using ardentis::d3d8::ComPtr;
using ardentis::fakes::NullDirect3DDevice8;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Log = std::vector<std::string>;

// A state that writes every call it receives to a shared log. Each hook answers its own code,
// so a test sees which hook of which state produced a result.
class RecordingState : public TD3DStateInstance {
 public:
  RecordingState(TD3DStateList& list, Log& log, std::string name, std::string next, bool finished,
                 HRESULT resultBase = 0x100)
      : TD3DStateInstance(list), finished_(finished), resultBase_(resultBase), log_(log) {
    // The base constructor has already put the state on the list by now, so its name is set only
    // after it joined. FindState still finds it because tests look names up after construction.
    StateName = std::move(name);
    NextStateName = std::move(next);
  }
  // Runs when the manager goes, so the log must still exist then.
  ~RecordingState() override { log_.push_back(StateName + ".destroyed"); }

  HRESULT CreateDeviceResources() override { return Hook("Create", 0); }
  HRESULT RestoreDeviceResources() override { return Hook("Restore", 1); }
  HRESULT ReleaseDeviceResources() override { return Hook("Release", 2); }
  HRESULT DestroyDeviceResources() override { return Hook("Destroy", 3); }
  HRESULT AdvanceFrame() override { return Hook("Advance", 4); }
  HRESULT RenderFrame() override { return Hook("Render", 5); }
  void Activate(bool Leaving) override {
    // The override only adds a log entry; without this call the base's own work on entering and
    // leaving would be lost.
    TD3DStateInstance::Activate(Leaving);
    log_.push_back(StateName + (Leaving ? ".leave" : ".enter"));
  }
  bool IsFinished() override {
    log_.push_back(StateName + ".IsFinished");
    return finished_;
  }
  std::string GetNextStateName() override {
    log_.push_back(StateName + ".GetNextStateName");
    // The base answers with the NextStateName given to the constructor.
    return TD3DStateInstance::GetNextStateName();
  }

  bool finished_;

 private:
  // The result names both state and hook: with base 0x100, Render gives 0x105, while the same hook
  // of a state with base 0x300 gives 0x305.
  HRESULT Hook(const char* what, HRESULT slot) {
    log_.push_back(StateName + "." + what);
    return resultBase_ + slot;
  }

  HRESULT resultBase_;
  Log& log_;
};

class StateManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    clock_.SetMilliseconds(1000);
    ardentis::platform::InstallClock(&clock_);
  }
  // The installed pointer refers to a member of the fixture, so it is withdrawn before that member
  // is destroyed.
  void TearDown() override { ardentis::platform::InstallClock(nullptr); }

  // The returned pointer does not own the state. It is valid until the manager is destroyed, and
  // nobody may delete it.
  RecordingState* Add(std::string name, std::string next, bool finished,
                      HRESULT resultBase = 0x100) {
    return new RecordingState(manager_->States, log_, std::move(name), std::move(next), finished,
                              resultBase);
  }

  ardentis::platform::FakeClock clock_;
  Log log_;
  // Declared last so that it is destroyed first: the states' destructors still write to log_.
  std::unique_ptr<TD3DStateManager> manager_ = std::make_unique<TD3DStateManager>();
};

TEST_F(StateManagerTest, StatesJoinTheListInCreationOrder) {
  RecordingState* a = Add("A", "", false);
  RecordingState* b = Add("B", "", false);
  ASSERT_EQ(manager_->States.Count(), 2u);
  EXPECT_EQ(manager_->States[0], a);
  EXPECT_EQ(manager_->States[1], b);
  // Creating states enters none of them; the first operation does that.
  EXPECT_EQ(manager_->CurrentState(), nullptr);
  EXPECT_TRUE(a->StateName == "A" && a->EntryTime == 0 && !a->Device);
}

TEST_F(StateManagerTest, OneCheckPassesThroughEveryFinishedState) {
  Add("S1", "S2", true);
  Add("S2", "S3", true);
  // S3 names S1 as its successor, but an unfinished state is not asked for it, so the chain stops
  // here instead of running in a circle.
  RecordingState* s3 = Add("S3", "S1", false);
  manager_->CheckTransition();
  EXPECT_THAT(log_, ElementsAre("S1.enter", "S1.IsFinished", "S1.GetNextStateName", "S1.leave",
                                "S2.enter", "S2.IsFinished", "S2.GetNextStateName", "S2.leave",
                                "S3.enter", "S3.IsFinished"));
  EXPECT_EQ(manager_->CurrentState(), s3);
}

// A chain that ends at an empty or unknown name leaves no current state; the next operation
// enters the first state again before it is forwarded.
class ChainEndTest : public StateManagerTest, public testing::WithParamInterface<const char*> {};

TEST_P(ChainEndTest, NextHookReentersTheFirstState) {
  Add("S1", "S2", false);
  Add("S2", GetParam(), true);
  // S2 is finished and its successor is not found, so it is entered and left within this one call.
  manager_->SwitchTo(manager_->FindState("S2"));
  EXPECT_EQ(manager_->CurrentState(), nullptr);
  log_.clear();
  EXPECT_EQ(manager_->RenderFrame(), 0x105);
  // No IsFinished appears: a forwarded hook enters a state if there is none but does not check for
  // a transition.
  EXPECT_THAT(log_, ElementsAre("S1.enter", "S1.Render"));
  EXPECT_EQ(manager_->CurrentState(), manager_->States[0]);
}

TEST_P(ChainEndTest, NextCheckReentersTheFirstState) {
  Add("S1", GetParam(), true);
  Add("S2", "", false);
  manager_->CheckTransition();
  // The check ends once S1 is left. Were S1 entered again in the same call, this always finished
  // state would keep it looping forever.
  EXPECT_THAT(log_, ElementsAre("S1.enter", "S1.IsFinished", "S1.GetNextStateName", "S1.leave"));
  EXPECT_EQ(manager_->CurrentState(), nullptr);
  log_.clear();
  manager_->CheckTransition();
  EXPECT_THAT(log_, ElementsAre("S1.enter", "S1.IsFinished", "S1.GetNextStateName", "S1.leave"));
}

INSTANTIATE_TEST_SUITE_P(Successors, ChainEndTest, testing::Values("", "Nowhere"),
                         [](const auto& testInfo) {
                           // Test names within a suite must be unique, so a further value needs a
                           // word of its own here.
                           return std::string(*testInfo.param ? "Unknown" : "Empty");
                         });

TEST_F(StateManagerTest, FindStateIsExactAndTakesTheFirstOfTwins) {
  RecordingState* first = Add("Intro", "", false);
  Add("Intro", "", false);
  Add("Demo", "", false);
  EXPECT_EQ(manager_->FindState("Intro"), first);
  // Differences in case, a trailing space and a mere prefix each prevent a match.
  EXPECT_EQ(manager_->FindState("intro"), nullptr);
  EXPECT_EQ(manager_->FindState("Intro "), nullptr);
  EXPECT_EQ(manager_->FindState("Dem"), nullptr);
  EXPECT_EQ(manager_->FindState(""), nullptr);
}

TEST_F(StateManagerTest, SwitchToTheCurrentStateRestartsIt) {
  RecordingState* s1 = Add("S1", "", false);
  manager_->AdvanceFrame();
  EXPECT_EQ(s1->EntryTime, 1000u);
  clock_.AdvanceMilliseconds(500);
  log_.clear();
  manager_->SwitchTo(s1);
  // Leaving comes before entering even though both concern the same state, and the new entry moves
  // EntryTime from 1000 to 1500.
  EXPECT_THAT(log_, ElementsAre("S1.leave", "S1.enter", "S1.IsFinished"));
  EXPECT_EQ(s1->EntryTime, 1500u);
  EXPECT_EQ(manager_->CurrentState(), s1);
}

TEST_F(StateManagerTest, SwitchToAFinishedTargetHandsOverAtOnce) {
  Add("S1", "", false);
  RecordingState* s2 = Add("S2", "S3", true);
  RecordingState* s3 = Add("S3", "", false);
  manager_->SwitchTo(s2);  // no current state yet: nothing to leave
  // S1 is first in the list but is not entered on the way: a switch goes straight to its target.
  EXPECT_THAT(log_, ElementsAre("S2.enter", "S2.IsFinished", "S2.GetNextStateName", "S2.leave",
                                "S3.enter", "S3.IsFinished"));
  EXPECT_EQ(manager_->CurrentState(), s3);
}

TEST_F(StateManagerTest, SwitchToAStateOfAnotherManagerIsRefused) {
  RecordingState* s1 = Add("S1", "", false);
  manager_->AdvanceFrame();
  TD3DStateManager other;
  // It belongs to the other manager's list and is destroyed with it at the end of this test, while
  // log_ still exists.
  TD3DStateInstance* stranger = new RecordingState(other.States, log_, "X", "", false);
  log_.clear();
  EXPECT_THROW(manager_->SwitchTo(stranger), ardentis::AssertionFailure);
  EXPECT_THROW(manager_->SwitchTo(nullptr), ardentis::AssertionFailure);
  // The refusal comes before any state is touched, so S1 is not even left.
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(manager_->CurrentState(), s1);
}

TEST_F(StateManagerTest, DefaultStateIsFinishedAtOnceAndSucceeds) {
  auto* plain = new TD3DStateInstance(manager_->States);
  plain->StateName = "Plain";
  plain->NextStateName = "Last";
  RecordingState* last = Add("Last", "", false);
  // This call enters the plain state but does not move on, although the state is finished; that
  // takes the check below.
  EXPECT_EQ(manager_->RestoreDeviceResources(), S_OK);
  EXPECT_EQ(plain->EntryTime, 1000u);
  manager_->CheckTransition();
  EXPECT_EQ(manager_->CurrentState(), last);
}

// Each hook, its manager call and the code the recording state answers for it.
struct HookCase {
  const char* name;
  // The device is passed to every call so that all cases share one signature; only Create uses it.
  std::function<HRESULT(TD3DStateManager&, IDirect3DDevice8*)> call;
  const char* logged;
  HRESULT result;
};

// The expected codes fit a state whose base is 0x100 - 0x200, which is negative and so a failed
// HRESULT. Render, for example, gives 0x105 - 0x200 = -0xFB.
const HookCase kHooks[] = {
    {"Create", [](TD3DStateManager& m, IDirect3DDevice8* d) { return m.CreateDeviceResources(d); },
     "S1.Create", 0x100 - 0x200},
    {"Restore", [](TD3DStateManager& m, IDirect3DDevice8*) { return m.RestoreDeviceResources(); },
     "S1.Restore", 0x101 - 0x200},
    {"Release", [](TD3DStateManager& m, IDirect3DDevice8*) { return m.ReleaseDeviceResources(); },
     "S1.Release", 0x102 - 0x200},
    {"Destroy", [](TD3DStateManager& m, IDirect3DDevice8*) { return m.DestroyDeviceResources(); },
     "S1.Destroy", 0x103 - 0x200},
    {"Advance", [](TD3DStateManager& m, IDirect3DDevice8*) { return m.AdvanceFrame(); },
     "S1.Advance", 0x104 - 0x200},
    {"Render", [](TD3DStateManager& m, IDirect3DDevice8*) { return m.RenderFrame(); }, "S1.Render",
     0x105 - 0x200},
};

class HookTest : public StateManagerTest, public testing::WithParamInterface<HookCase> {};

TEST_P(HookTest, GoesOnlyToTheCurrentStateAndReturnsItsResult) {
  Add("S1", "S2", false, 0x100 - 0x200);  // a failure code: the manager must not look at it
  Add("S2", "", false, 0x300);
  NullDirect3DDevice8* device = new NullDirect3DDevice8;
  EXPECT_EQ(GetParam().call(*manager_, device), GetParam().result);
  // The second call shows that a failed result neither leaves nor re-enters the state: S1.enter is
  // logged once.
  EXPECT_EQ(GetParam().call(*manager_, device), GetParam().result);
  EXPECT_THAT(log_, ElementsAre("S1.enter", GetParam().logged, GetParam().logged));
  // The Create case leaves references with the manager and its states. They go first, so the
  // test's own reference is the last one.
  manager_.reset();
  device->Release();
}

TEST_P(HookTest, FailsWithoutStates) {
  NullDirect3DDevice8* device = new NullDirect3DDevice8;
  try {
    GetParam().call(*manager_, device);
    // Records the failure without ending the test, so the cleanup below still runs.
    ADD_FAILURE() << "no exception";
  } catch (const ENoStatesCreated& e) {
    EXPECT_STREQ(e.what(), "No states created");
  }
  manager_.reset();
  device->Release();
}

INSTANTIATE_TEST_SUITE_P(Hooks, HookTest, testing::ValuesIn(kHooks),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(StateManagerTest, CheckTransitionFailsWithoutStates) {
  EXPECT_THROW(manager_->CheckTransition(), ENoStatesCreated);
  EXPECT_THROW(manager_->EnsureCurrentState(), ENoStatesCreated);
  // Binding to the base type also checks that callers can catch the exception as a
  // std::runtime_error. The reference keeps the temporary alive to the end of the test.
  const std::runtime_error& error = ENoStatesCreated();
  EXPECT_STREQ(error.what(), "No states created");
}

// Counts the references taken, which the reference count alone does not show when a holder
// takes a new reference and drops its old one to the same device.
class CountingDevice : public NullDirect3DDevice8 {
 public:
  ULONG AddRef() override {
    ++addRefs;
    return NullDirect3DDevice8::AddRef();
  }
  // Only ever grows, unlike the reference count.
  int addRefs = 0;
};

class DeviceReferenceTest : public StateManagerTest {
 protected:
  void SetUp() override {
    StateManagerTest::SetUp();
    s1_ = Add("S1", "", false);
    s2_ = Add("S2", "", false);
  }
  void TearDown() override {
    manager_.reset();
    a_->Release();
    b_->Release();
    StateManagerTest::TearDown();
  }

  RecordingState* s1_ = nullptr;
  RecordingState* s2_ = nullptr;
  // Both devices start with one reference, which belongs to the test and is given back in
  // TearDown.
  CountingDevice* a_ = new CountingDevice;
  CountingDevice* b_ = new CountingDevice;
};

TEST_F(DeviceReferenceTest, ManagerAndEveryStateHoldOneReference) {
  manager_->SetDevice(a_);
  EXPECT_EQ(a_->RefCount(), 4u);  // the test's, the manager's and two states'
  EXPECT_EQ(a_->addRefs, 3);
  // Setting the same device again must take no reference. The count would read 4 even after a take
  // and drop, but addRefs would then exceed 3.
  manager_->SetDevice(a_);
  manager_->CreateDeviceResources(a_);
  EXPECT_EQ(a_->RefCount(), 4u);
  EXPECT_EQ(a_->addRefs, 3);
  EXPECT_EQ(manager_->Device(), a_);
  EXPECT_EQ(s1_->Device.Get(), a_);
  EXPECT_EQ(s2_->Device.Get(), a_);
}

TEST_F(DeviceReferenceTest, AnotherDeviceReplacesTheOld) {
  manager_->CreateDeviceResources(a_);
  manager_->CreateDeviceResources(b_);
  EXPECT_EQ(a_->RefCount(), 1u);
  EXPECT_EQ(b_->RefCount(), 4u);
  // S2 was never current, yet it has the new device: the exchange reaches every state, not just
  // the one that gets the hook.
  EXPECT_EQ(s2_->Device.Get(), b_);
  manager_->ReleaseDeviceResources();
  manager_->DestroyDeviceResources();
  EXPECT_EQ(b_->RefCount(), 4u);  // the hooks leave the references alone
}

TEST_F(DeviceReferenceTest, DestructionDestroysTheStatesAndReleasesTheDevice) {
  manager_->SetDevice(a_);
  manager_->AdvanceFrame();
  log_.clear();
  manager_.reset();
  // States go in creation order, and the current S1 is destroyed without being left first.
  EXPECT_THAT(log_, ElementsAre("S1.destroyed", "S2.destroyed"));
  EXPECT_EQ(a_->RefCount(), 1u);
}

// A detection state sees the application already in its own constructor.
class SeesApp : public TVCacheState {
 public:
  CMyD3DApplication* appSeen;

 private:
  // The constructor is private, so the factory in TVCacheState needs this to build the state.
  friend class TVCacheState;
  // appSeen is read from the inherited App rather than from the parameter, so it shows what the
  // base held before this constructor's body ran.
  SeesApp(TD3DStateList& list, CMyD3DApplication* app) : TVCacheState(list, app), appSeen(App) {
    StateName = "SeesApp";
  }
};

class FailsToConstruct : public TVCacheState {
  friend class TVCacheState;
  FailsToConstruct(TD3DStateList& list, CMyD3DApplication* app) : TVCacheState(list, app) {
    // The base is already complete at this point, so the state could have joined the list before
    // it fails.
    throw std::runtime_error("no");
  }
};

TEST(VCacheStateTest, CreateSetsAppBeforeTheStateIsBuilt) {
  int stand_in = 0;  // the application is only passed around, never used here
  auto* app = reinterpret_cast<CMyD3DApplication*>(&stand_in);
  TD3DStateManager manager;
  SeesApp* state = TVCacheState::Create<SeesApp>(manager.States, app);
  EXPECT_EQ(state->appSeen, app);
  EXPECT_EQ(state->App, app);
  EXPECT_EQ(manager.FindState("SeesApp"), state);
}

TEST(VCacheStateTest, FailedConstructionLeavesNothingInTheList) {
  TD3DStateManager manager;
  EXPECT_THROW(TVCacheState::Create<FailsToConstruct>(manager.States, nullptr), std::runtime_error);
  // An entry left behind would point to a state that no longer exists, and the manager would
  // destroy it again at the end of the scope.
  EXPECT_TRUE(manager.States.Empty());
}

}  // namespace
