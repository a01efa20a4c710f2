/*
 * Drives CMyD3DApplication's hooks and drawing methods directly and compares what reaches a
 * recording device, the main view and the states' event list with exact expectations. The base
 * fixture builds the application on a fake clock, fills in two adapters by hand and then gives it
 * a device, since the hooks read both. Device life runs CreateDeviceResources,
 * RestoreDeviceResources, then AdvanceFrame before RenderFrame, and is undone by
 * ReleaseDeviceResources and DestroyDeviceResources. The settings, the installed clock, the event
 * list, the registered logo resource and the current directory outlive a test, so the fixtures
 * reset them. Parameterised suites reuse the same fixture for the cache query, the camera and the
 * draw calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "detect/Settings.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Resource.h"
#include "scene/TestApplication.h"
#include "support/FakeMainView.h"
#include "support/RecordingDirect3DDevice8.h"
#include "support/StandInStates.h"

namespace {

namespace fs = std::filesystem;
using ardentis::d3d8::ComPtr;
using ardentis::fakes::CreateStandInStates;
using ardentis::fakes::FakeMainView;
using ardentis::fakes::MemoryTexture;
using ardentis::fakes::RecordingDirect3DDevice8;
using ardentis::fakes::StandInEvents;
using ardentis::platform::FakeClock;

// The clock's reading when the application is built. It is not zero, so a time taken from the
// clock can be told from a field that was merely cleared.
constexpr DWORD kStartMs = 50000;

// The driver version is four 16-bit numbers packed in pairs: 4, 6, 10, 12 gives HighPart
// 0x00040006 and LowPart 0x000A000C, which the label must show as 4.6.10.12. The upper halves are
// widened to DWORD before the shift, because a WORD would be promoted to a signed int and large
// values would overflow it. Both texts must fit their fields with the terminator, as strcpy checks
// nothing.
D3DADAPTER_IDENTIFIER8 Identifier(const char* description, const char* driver, WORD product,
                                  WORD version, WORD subVersion, WORD build) {
  D3DADAPTER_IDENTIFIER8 id{};
  std::strcpy(id.Description, description);
  std::strcpy(id.Driver, driver);
  id.DriverVersion.u.HighPart = static_cast<LONG>((DWORD{product} << 16) | version);
  id.DriverVersion.u.LowPart = (DWORD{subVersion} << 16) | build;
  id.VendorId = 0x1234;
  // The first letter serves as the id, so "First Adapter" and "Second Adapter" differ here too.
  id.DeviceId = static_cast<DWORD>(description[0]);
  return id;
}

// A test application on a recording device, with the stand-in states and two adapters.
class TestApplicationTest : public ::testing::Test {
 protected:
  // The order matters: the constructor reads the StartDistance setting and the clock, so both are
  // put in place before the application exists, and the event list is cleared before its states
  // are made.
  void SetUp() override {
    RestoreDefaultSettings();
    StandInEvents().clear();
    clock_.SetMilliseconds(kStartMs);
    ardentis::platform::InstallClock(&clock_);
    // Counted before construction, because the application makes one request of its own; the tests
    // compare against this number instead of assuming that the count starts at zero.
    timerRequestsBefore_ = ardentis::platform::TimerPeriodRequests();
    window_ = CreateWindowObject(320, 189);
    app_ = std::make_unique<CMyD3DApplication>(window_, view_, &CreateStandInStates);
    // Filled in by hand because no start-up runs here. AdapterCount is a separate field and has to
    // agree with the size of Adapters, and CurrentAdapter has to stay below it.
    app_->Adapters.resize(2);
    app_->Adapters[0].Identifier = Identifier("First Adapter", "first.so", 4, 6, 10, 12);
    app_->Adapters[1].Identifier = Identifier("Second Adapter", "second.so", 7, 0, 1, 65535);
    app_->AdapterCount = 2;
    app_->CurrentAdapter = 0;
    app_->BackBufferDesc.Width = 320;
    app_->BackBufferDesc.Height = 189;
    UseNewDevice();
  }
  // The application goes first, while its window and the fake clock are still there. A test that
  // has already reset app_ can pass through here too, since resetting an empty pointer does
  // nothing.
  void TearDown() override {
    app_.reset();
    DestroyWindowObject(window_);
    ardentis::platform::InstallClock(nullptr);
    RestoreDefaultSettings();
  }

  // A fresh device, as the framework makes one: the device and its caps.
  RecordingDirect3DDevice8& UseNewDevice(bool hardwareVertexProcessing = true) {
    device_ = ComPtr<RecordingDirect3DDevice8>::Adopt(new RecordingDirect3DDevice8);
    // Has to come before the copy into DeviceCaps below: the application keeps its own copy of the
    // caps, so a later change to the device's would not reach it.
    if (!hardwareVertexProcessing) {
      device_->Caps.DevCaps = 0;
    }
    app_->Device = ComPtr<IDirect3DDevice8>(device_.Get());
    app_->DeviceCaps = device_->Caps;
    return *device_;
  }
  // The order a new device needs: the first hook loads the logo and brings up the current state,
  // and after the second the vertex and index buffers exist. The results are dropped, as the hooks
  // report S_OK even when nothing could be created.
  void CreateAndRestore() {
    app_->CreateDeviceResources();
    app_->RestoreDeviceResources();
  }
  std::string Label(TMainLabel label) const { return view_.LabelCaption(label); }
  // The vertex buffers of the fan format (the font makes its own of another format).
  std::vector<std::shared_ptr<ardentis::fakes::BufferRecord>> FanVertexBuffers() const {
    std::vector<std::shared_ptr<ardentis::fakes::BufferRecord>> found;
    for (const auto& record : device_->VertexBuffers) {
      // 0x112 is position, normal and one pair of texture coordinates: 12 + 12 + 8 = 32 bytes a
      // vertex, the stride the length checks multiply by. The same format shows up in the call log
      // in decimal, as SetVertexShader(274).
      if (record->Format == 0x112) {
        found.push_back(record);
      }
    }
    return found;
  }

  FakeClock clock_;
  int timerRequestsBefore_ = 0;
  HWND window_ = nullptr;
  // Declared before app_, which works on this very object; members are destroyed in reverse order,
  // so the view outlives the application.
  FakeMainView view_;
  std::unique_ptr<CMyD3DApplication> app_;
  // The same object as app_->Device, kept under its concrete type so that tests can read the log
  // and set faults.
  ComPtr<RecordingDirect3DDevice8> device_;
};

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TEST_F(TestApplicationTest, ConstructionGivesTheStartingScene) {
  EXPECT_EQ(app_->TitleText, "");
  EXPECT_EQ(app_->StatusText, "Detecting...");
  EXPECT_EQ(app_->FanVertexCount, 160);
  EXPECT_EQ(app_->CameraDistance, StartDistance);
  EXPECT_EQ(app_->DetectedCacheSize, 0);
  EXPECT_FALSE(app_->LogoTexture);
  EXPECT_FALSE(app_->VertexBuffer);
  EXPECT_FALSE(app_->IndexBuffer);
  ASSERT_TRUE(app_->OverlayFont);
  for (const TFloatingDisk& disk : app_->Disks) {
    EXPECT_EQ(disk.RepeatCount, 1);
  }
  ASSERT_TRUE(app_->DiskMotion);
  EXPECT_EQ(app_->DiskMotion->Times[0], kStartMs);
  // The motion works on the application's own disk records through a plain pointer, so the storage
  // of Disks must stay where it is for as long as DiskMotion exists.
  EXPECT_EQ(app_->DiskMotion->DiskRecords, app_->Disks.data());
  EXPECT_EQ(app_->DiskMotion->DiskCount, 10);
  EXPECT_EQ(ardentis::platform::TimerPeriodRequests(), timerRequestsBefore_ + 1);

  const TReportData zero{};
  // Compares the raw bytes, so a single field left unset in the report makes this fail.
  EXPECT_EQ(std::memcmp(&app_->ReportData, &zero, sizeof zero), 0);

  const TD3DStateList& states = app_->StateManager->States;
  ASSERT_EQ(states.Count(), 6u);
  const char* names[] = {"Calibrator",   "Intro",           "AdjustFrameRate",
                         "StartTesting", "StrategyTesting", "Demo"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(states[i]->StateName, names[i]);
    // The cast relies on each state in this list being a TVCacheState. The states point back to
    // their application, so it must keep its address while they live.
    EXPECT_EQ(static_cast<TVCacheState*>(states[i])->App, app_.get());
  }
  // Building the states enters none of them; the first one is entered only when a device arrives.
  // Until then CurrentState() is null and callers must allow for that.
  EXPECT_EQ(app_->StateManager->CurrentState(), nullptr);
  EXPECT_TRUE(StandInEvents().empty());
}

// The fixture's application has already taken the default distance, so the changed setting needs a
// second application to show. It gets its own view and shares only the window; TearDown puts the
// setting back.
TEST_F(TestApplicationTest, TheCameraStartsAtTheStartDistanceSetting) {
  StartDistance = 2.5f;
  FakeMainView view;
  CMyD3DApplication app(window_, view, &CreateStandInStates);
  EXPECT_EQ(app.CameraDistance, 2.5f);
}

// Six events for six states means one each: no Leave is logged, because no state was ever entered.
// The states go in list order, with the Calibrator first.
TEST_F(TestApplicationTest, DestructionDestroysTheStatesAndGivesTheTimerPeriodBack) {
  app_.reset();
  EXPECT_EQ(ardentis::platform::TimerPeriodRequests(), timerRequestsBefore_);
  EXPECT_EQ(StandInEvents().size(), 6u);
  EXPECT_EQ(StandInEvents().front(), "Calibrator.Destroyed");
}

// ---------------------------------------------------------------------------------------------
// CreateDeviceResources: the driver's vertex-cache report

struct QueryCase {
  // One answer of the driver and what must come of it. The result and the record are set
  // independently, because the report counts as valid only when the call succeeds and the record
  // also carries the expected pattern. The three texts are the label captions.
  const char* name;
  HRESULT result;
  D3DDEVINFO_VCACHE answer;
  const char* present;
  const char* size;
  const char* restart;
  bool valid;
};

// Takes the whole fixture over and adds only the parameter; the device is already in place when
// the test body sets its answer.
class VertexCacheQueryTest : public TestApplicationTest,
                             public ::testing::WithParamInterface<QueryCase> {};

TEST_P(VertexCacheQueryTest, LabelsAndReportData) {
  const QueryCase& c = GetParam();
  device_->InfoResult = c.result;
  device_->InfoRecord = c.answer;
  // Makes the device fill in the record even when it returns an error. Without this the failing
  // case could not show that the application keeps the bytes it was given while marking them as
  // not valid.
  device_->InfoWritesOnFailure = true;
  app_->CreateDeviceResources();

  // Exactly one query is allowed: 4 is the vertex-cache id and 16 the size of the record's four
  // DWORDs.
  EXPECT_EQ(device_->Calls("GetInfo"), std::vector<std::string>{"GetInfo(4,16)"});
  EXPECT_EQ(Label(TMainLabel::VCachePresentLabel), c.present);
  EXPECT_EQ(Label(TMainLabel::DriverVCacheSizeLabel), c.size);
  EXPECT_EQ(Label(TMainLabel::StripRestartLabel), c.restart);
  EXPECT_EQ(app_->ReportData.DriverCacheInfoValid, c.valid);
  // Whatever the call left is kept, and the report has the same copy.
  EXPECT_EQ(std::memcmp(&app_->DriverCacheInfo, &c.answer, sizeof c.answer), 0);
  EXPECT_EQ(std::memcmp(&app_->ReportData.DriverCacheInfo, &c.answer, sizeof c.answer), 0);
}

// The first two cases each break one condition: a good pattern with a failed call, then a
// successful call with another pattern, and both must give the same labels. A zero optimisation
// method changes only the first label; size and restart number are still shown and the report is
// still valid. The last case catches signed formatting, which would print 0xFFFFFFFF as -1 instead
// of 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Answers, VertexCacheQueryTest,
    ::testing::Values(
        QueryCase{"QueryFails",
                  D3DERR_NOTAVAILABLE,
                  {D3DVCACHE_PATTERN, 1, 16, 7},
                  "Error, no info",
                  "N/A",
                  "N/A",
                  false},
        QueryCase{"AnotherPattern",
                  S_OK,
                  {MAKEFOURCC('C', 'A', 'C', 'X'), 1, 16, 7},
                  "Error, no info",
                  "N/A",
                  "N/A",
                  false},
        QueryCase{"CacheOfSixteen", S_OK, {D3DVCACHE_PATTERN, 1, 16, 7}, "Yes", "16", "7", true},
        QueryCase{"OptMethodZero",
                  S_OK,
                  {D3DVCACHE_PATTERN, 0, 24, 12},
                  "No, use strips optimization",
                  "24",
                  "12",
                  true},
        QueryCase{"HugeNumbersAreUnsigned",
                  S_OK,
                  {D3DVCACHE_PATTERN, 1, 0xFFFFFFFFu, 0x80000000u},
                  "Yes",
                  "4294967295",
                  "2147483648",
                  true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// CreateDeviceResources: adapter list, driver labels, hardware check

TEST_F(TestApplicationTest, AdapterListAndDriverLabelsDescribeTheCurrentAdapter) {
  app_->CreateDeviceResources();
  EXPECT_EQ(view_.AdapterItems, (std::vector<std::string>{"First Adapter", "Second Adapter"}));
  EXPECT_EQ(view_.SelectedAdapter, 0);
  EXPECT_EQ(Label(TMainLabel::DriverNameLabel), "Driver: first.so");
  EXPECT_EQ(Label(TMainLabel::DriverVersionLabel), "Driver version: 4.6.10.12");
  EXPECT_EQ(std::memcmp(&app_->ReportData.AdapterIdentifier, &app_->Adapters[0].Identifier,
                        sizeof(D3DADAPTER_IDENTIFIER8)),
            0);
  EXPECT_TRUE(view_.MessageBoxes.empty());
}

// Both fields are 512 characters long and are filled to the end, so there is no zero to stop at.
// The application has to bound the length by the field's size; treating the text as a C string
// would read on into the fields behind it.
TEST_F(TestApplicationTest, TextsWithoutTerminatorEndAtTheirLastCharacter) {
  std::memset(app_->Adapters[0].Identifier.Description, 'x', 512);
  std::memset(app_->Adapters[0].Identifier.Driver, 'y', 512);
  app_->CreateDeviceResources();
  EXPECT_EQ(view_.AdapterItems[0], std::string(512, 'x'));
  EXPECT_EQ(Label(TMainLabel::DriverNameLabel), "Driver: " + std::string(512, 'y'));
}

TEST_F(TestApplicationTest, ADeviceWithoutHardwareVertexProcessingIsWarnedAboutAndUsed) {
  UseNewDevice(false);
  CreateAndRestore();
  // One warning for the whole sequence, and it does not stop anything: the buffers are still built
  // and the first state is still entered.
  ASSERT_EQ(view_.MessageBoxes.size(), 1u);
  EXPECT_EQ(view_.MessageBoxes[0].Text,
            "Device doesn't support hardware transform and lighting.\n"
            "So vertex cache detection is pointless.");
  EXPECT_EQ(view_.MessageBoxes[0].Caption, "Ardentis");
  EXPECT_EQ(view_.MessageBoxes[0].Flags, MB_ICONWARNING | MB_OK);
  EXPECT_TRUE(app_->VertexBuffer);
  EXPECT_EQ(app_->StateManager->CurrentState()->StateName, "Calibrator");
}

TEST_F(TestApplicationTest, AfterAnAdapterChangeEverythingDescribesTheNewAdapter) {
  CreateAndRestore();
  // What the main window does: release, destroy, a new device on the chosen adapter.
  app_->ReleaseDeviceResources();
  // The old device's resources go before CurrentAdapter and Device change. CurrentAdapter in turn
  // is set before the next CreateDeviceResources, which takes the labels, the selection and the
  // report from it.
  app_->DestroyDeviceResources();
  app_->CurrentAdapter = 1;
  UseNewDevice(false);
  device_->InfoResult = S_OK;
  device_->InfoRecord = {D3DVCACHE_PATTERN, 1, 24, 9};
  // Drops the release and destroy events of the old device, so the list below holds only what the
  // new one causes.
  StandInEvents().clear();
  CreateAndRestore();

  EXPECT_EQ(view_.AdapterItems, (std::vector<std::string>{"First Adapter", "Second Adapter"}));
  EXPECT_EQ(view_.SelectedAdapter, 1);
  EXPECT_EQ(Label(TMainLabel::DriverNameLabel), "Driver: second.so");
  EXPECT_EQ(Label(TMainLabel::DriverVersionLabel), "Driver version: 7.0.1.65535");
  EXPECT_EQ(Label(TMainLabel::DriverVCacheSizeLabel), "24");
  EXPECT_EQ(std::memcmp(&app_->ReportData.AdapterIdentifier, &app_->Adapters[1].Identifier,
                        sizeof(D3DADAPTER_IDENTIFIER8)),
            0);
  EXPECT_TRUE(app_->ReportData.DriverCacheInfoValid);
  EXPECT_EQ(view_.MessageBoxes.size(), 1u);  // the warning, again for this adapter
  // The current state goes on: no state is entered or left.
  EXPECT_EQ(StandInEvents(), (std::vector<std::string>{"Calibrator.CreateDeviceResources",
                                                       "Calibrator.RestoreDeviceResources"}));
  // Every state holds the new device.
  for (TD3DStateInstance* state : app_->StateManager->States) {
    // Only the current state is told about the device through its hooks, but the others must be
    // given it as well; a state entered later would otherwise draw on the old one.
    EXPECT_EQ(state->Device.Get(), device_.Get());
  }
}

// ---------------------------------------------------------------------------------------------
// The device hooks

TEST_F(TestApplicationTest, TheFirstDeviceEntersTheCalibratorAndBuildsTheDefaultFan) {
  CreateAndRestore();
  EXPECT_EQ(StandInEvents(),
            (std::vector<std::string>{"Calibrator.Enter", "Calibrator.CreateDeviceResources",
                                      "Calibrator.RestoreDeviceResources"}));
  ASSERT_EQ(FanVertexBuffers().size(), 1u);
  // 160 vertices of 32 bytes, 5120 in all. The index buffer below does not depend on that count:
  // it holds 9999 16-bit indices, enough for 3333 triangles.
  EXPECT_EQ(FanVertexBuffers()[0]->Length, 160u * 32u);
  ASSERT_EQ(device_->IndexBuffers.size(), 1u);
  EXPECT_EQ(device_->IndexBuffers[0]->Length, 9999u * 2u);
  EXPECT_TRUE(app_->VertexBuffer);
  EXPECT_TRUE(app_->IndexBuffer);
}

TEST_F(TestApplicationTest, SceneStateIsSetInItsOrder) {
  app_->CreateDeviceResources();
  // Leaves out the calls made while creating, so the comparison covers SetSceneState alone. The
  // whole log is compared, so an added, dropped or moved call fails the test.
  device_->Log.clear();
  app_->SetSceneState();
  std::vector<std::string> expected = {"SetMaterial()"};
  for (int i = 0; i < 8; ++i) {
    expected.push_back("SetLight(" + std::to_string(i) + ")");
    expected.push_back("LightEnable(" + std::to_string(i) + ",1)");
  }
  // The log prints states and values as decimal numbers, so the expected lines are built from the
  // constants in the same way.
  const auto rs = [](D3DRENDERSTATETYPE s, DWORD v) {
    return "SetRenderState(" + std::to_string(s) + "," + std::to_string(v) + ")";
  };
  const auto tss = [](DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) {
    return "SetTextureStageState(" + std::to_string(stage) + "," + std::to_string(t) + "," +
           std::to_string(v) + ")";
  };
  expected.push_back(rs(D3DRS_LIGHTING, TRUE));
  // As an ARGB colour this is 0x50 of red and of green and no blue. The lights have no red in
  // them, so the red in the picture comes from this ambient term alone.
  expected.push_back(rs(D3DRS_AMBIENT, 0x00505000));
  expected.push_back(tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
  expected.push_back(tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
  expected.push_back(tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
  expected.push_back(tss(0, D3DTSS_COLORARG2, D3DTA_CURRENT));
  expected.push_back(tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
  expected.push_back(tss(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT));
  expected.push_back(tss(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR));
  expected.push_back(tss(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR));
  expected.push_back(tss(0, D3DTSS_MIPFILTER, D3DTEXF_POINT));
  // Disabling stage 1 ends the texture cascade, so whatever an earlier user left in the later
  // stages has no effect.
  expected.push_back(tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
  expected.push_back(tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE));
  expected.push_back("SetTexture(0,1)");
  EXPECT_EQ(device_->Log, expected);
  // The log line does not tell which texture was bound; the pointer does.
  EXPECT_EQ(device_->BoundTextures.back(), app_->LogoTexture.Get());

  ASSERT_EQ(device_->Materials.size(), 1u);
  const D3DMATERIAL8& m = device_->Materials[0];
  for (const D3DCOLORVALUE& c : {m.Diffuse, m.Ambient}) {
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 0.0f);
  }
  EXPECT_EQ(m.Power, 0.0f);

  ASSERT_EQ(device_->Lights.size(), 8u);
  // All eight lights are the same: 0.2 each of green and blue adds up to 1.6 before the angle to
  // the surface is counted. The direction is (1, 1, -1) divided by its length, the square root of
  // 3, hence 0.57735. Direct3D uses no position, range or attenuation for a directional light, so
  // those checks pin the values handed over, not the lighting.
  for (const auto& [index, light] : device_->Lights) {
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 0.0f);
    EXPECT_EQ(light.Diffuse.g, 0.2f);
    EXPECT_EQ(light.Diffuse.b, 0.2f);
    EXPECT_EQ(light.Diffuse.a, 0.0f);
    EXPECT_NEAR(light.Direction.x, 0.57735f, 1e-5f);
    EXPECT_NEAR(light.Direction.y, 0.57735f, 1e-5f);
    EXPECT_NEAR(light.Direction.z, -0.57735f, 1e-5f);
    EXPECT_EQ(light.Position.x, 1.0f);
    EXPECT_EQ(light.Position.y, 1.0f);
    EXPECT_EQ(light.Position.z, -1.0f);
    EXPECT_EQ(light.Range, 1000.0f);
    EXPECT_EQ(light.Specular.g, 0.0f);
    EXPECT_EQ(light.Ambient.g, 0.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
    EXPECT_EQ(light.Theta, 0.0f);
  }
}

TEST_F(TestApplicationTest, ReleaseDropsTheBuffersAndDestroyDropsTheLogo) {
  CreateAndRestore();
  ASSERT_TRUE(app_->LogoTexture);
  ASSERT_EQ(FanVertexBuffers().size(), 1u);
  // These records are shared, so they can still be read after the buffers are gone. An empty
  // pointer in the application would not prove that the device's object was given up; Released
  // does.
  const auto fanVertices = FanVertexBuffers()[0];
  const auto fanIndices = device_->IndexBuffers[0];
  StandInEvents().clear();

  app_->ReleaseDeviceResources();
  EXPECT_FALSE(app_->VertexBuffer);
  EXPECT_FALSE(app_->IndexBuffer);
  EXPECT_TRUE(fanVertices->Released);
  EXPECT_TRUE(fanIndices->Released);
  // The logo has to survive this step: it belongs to the create and destroy pair, while the
  // buffers belong to restore and release.
  EXPECT_TRUE(app_->LogoTexture);

  app_->DestroyDeviceResources();
  EXPECT_FALSE(app_->LogoTexture);
  EXPECT_EQ(StandInEvents(), (std::vector<std::string>{"Calibrator.ReleaseDeviceResources",
                                                       "Calibrator.DestroyDeviceResources"}));
}

TEST_F(TestApplicationTest, EveryHookReportsSuccessEvenWhenNothingCanBeCreated) {
  // Set before the first hook, so each creation fails from the start. A caller cannot learn of
  // this from the results, which stay S_OK; code that needs a buffer or the texture has to test
  // the pointer, and a frame must run without them.
  device_->Faults.CreateVertexBuffer = D3DERR_OUTOFVIDEOMEMORY;
  device_->Faults.CreateIndexBuffer = D3DERR_OUTOFVIDEOMEMORY;
  device_->Faults.CreateTexture = D3DERR_OUTOFVIDEOMEMORY;
  EXPECT_EQ(app_->ApplyWindowStyle(), S_OK);
  EXPECT_EQ(app_->CreateDeviceResources(), S_OK);
  EXPECT_EQ(app_->RestoreDeviceResources(), S_OK);
  EXPECT_EQ(app_->AdvanceFrame(), S_OK);
  EXPECT_EQ(app_->RenderFrame(), S_OK);
  EXPECT_EQ(app_->ReleaseDeviceResources(), S_OK);
  EXPECT_EQ(app_->DestroyDeviceResources(), S_OK);
  EXPECT_FALSE(app_->LogoTexture);
  EXPECT_FALSE(app_->VertexBuffer);
}

// ---------------------------------------------------------------------------------------------
// The logo

TEST_F(TestApplicationTest, TheProgramCarriesA32By32TrueColourLogo) {
  // Resource names are matched without regard to case: this lower-case name and the upper-case one
  // used by the fallback tests find the same bitmap.
  const auto bytes = ardentis::platform::FindResourceBytes(GetModuleHandleA(nullptr), "logo_bmp");
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->Size, 54u);
  // Copies the bytes instead of casting, because the header's fields are not aligned for 32-bit
  // reads. A two-byte field fills only the low half of the zeroed value, which holds on a
  // little-endian machine; size may be at most 4.
  const auto read = [&](std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes->Data + offset, size);
    return value;
  };
  EXPECT_EQ(read(0, 2), 0x4D42u);  // "BM"
  EXPECT_EQ(read(18, 4), 32u);
  EXPECT_EQ(read(22, 4), 32u);
  EXPECT_EQ(read(28, 2), 24u);
  // A row is 32 * 3 = 96 bytes, already a multiple of four, so no padding is added: 54 + 3072 =
  // 3126 bytes.
  EXPECT_EQ(bytes->Size, 54u + 32u * 32u * 3u);
}

TEST_F(TestApplicationTest, TheLogoComesFromTheEmbeddedBitmap) {
  app_->CreateDeviceResources();
  ASSERT_TRUE(app_->LogoTexture);
  // Valid because the texture comes from the recording device, which makes it in memory. The alpha
  // byte is masked off below, as the 24-bit bitmap carries none.
  const auto* texture = static_cast<MemoryTexture*>(app_->LogoTexture.Get());
  EXPECT_EQ(texture->Width(), 32u);
  EXPECT_EQ(texture->Height(), 32u);
  EXPECT_EQ(texture->Texel(0, 0) & 0xFFFFFFu, 0x14234Bu);    // the navy field
  EXPECT_EQ(texture->Texel(12, 2) & 0xFFFFFFu, 0xF58A1Fu);   // the top of the orange A
  EXPECT_EQ(texture->Texel(2, 17) & 0xFFFFFFu, 0xF58A1Fu);   // its cross bar
  EXPECT_EQ(texture->Texel(15, 28) & 0xFFFFFFu, 0x14234Bu);  // between its legs
}

// Takes the embedded logo away and works in an empty directory, so CreateDeviceResources finds
// only the file a test writes there. Both the resource table and the current directory belong to
// the process, so they have to be put back for the tests that follow.
class LogoFallbackTest : public TestApplicationTest {
 protected:
  void SetUp() override {
    // The base goes first; it does not load the logo yet, so removing the resource afterwards is
    // early enough.
    TestApplicationTest::SetUp();
    const auto bytes = ardentis::platform::FindResourceBytes(nullptr, "LOGO_BMP");
    ASSERT_TRUE(bytes);
    saved_ = *bytes;
    ASSERT_TRUE(ardentis::platform::UnregisterResource(nullptr, "LOGO_BMP"));
    // A writable array, because mkdtemp puts the final name in place of the X characters.
    char pattern[] = "/tmp/ardentis_logo_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, and registers the logo again before the base
    // fixture is taken down.
    fs::current_path(previous_);
    fs::remove_all(directory_);
    ardentis::platform::RegisterResource(nullptr, "LOGO_BMP", saved_.Data, saved_.Size);
    TestApplicationTest::TearDown();
  }

  ardentis::platform::ResourceBytes saved_;
  fs::path directory_;
  fs::path previous_;
};

TEST_F(LogoFallbackTest, WithoutTheResourceTheMediaFileIsUsed) {
  // A 2 x 2 24-bit bitmap: one white texel, three black.
  std::string bmp("BM", 2);
  // Appends the bytes as they lie in memory, which matches the file format's little-endian order
  // only on a little-endian machine.
  const auto put32 = [&bmp](std::uint32_t v) { bmp.append(reinterpret_cast<char*>(&v), 4); };
  const auto put16 = [&bmp](std::uint16_t v) { bmp.append(reinterpret_cast<char*>(&v), 2); };
  put32(54 + 16);
  put32(0);
  put32(54);
  put32(40);
  put32(2);
  put32(2);
  put16(1);
  put16(24);
  put32(0);
  // Two texels take 6 bytes and a row is padded to a multiple of four, so 8 bytes for each of two
  // rows make 16; with the 54 bytes of headers the file is 70 long.
  put32(16);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  // The lengths are given explicitly because the data contains zeros, at which a plain literal
  // would end. The first row is the white texel, a black one and two bytes of padding.
  bmp += std::string("\xFF\xFF\xFF\0\0\0\0\0", 8) + std::string(8, '\0');
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the application opens it.
  std::ofstream("Logo.bmp", std::ios::binary) << bmp;

  app_->CreateDeviceResources();
  ASSERT_TRUE(app_->LogoTexture);
  const auto* texture = static_cast<MemoryTexture*>(app_->LogoTexture.Get());
  EXPECT_EQ(texture->Width(), 2u);
  // A bitmap with a positive height stores its bottom row first, so the first texel in the file
  // turns up at y = 1, not at y = 0.
  EXPECT_EQ(texture->Texel(0, 1) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(LogoFallbackTest, WithoutResourceAndFileNoTextureIsBoundAndTheSceneRuns) {
  CreateAndRestore();
  EXPECT_FALSE(app_->LogoTexture);
  // A null texture is bound explicitly; skipping the call would leave a previous texture in the
  // stage.
  EXPECT_EQ(device_->BoundTextures.back(), nullptr);
  EXPECT_EQ(app_->AdvanceFrame(), S_OK);
  EXPECT_EQ(app_->RenderFrame(), S_OK);
  EXPECT_FALSE(device_->Calls("DrawIndexedPrimitive").empty());
  EXPECT_TRUE(view_.MessageBoxes.empty());
}

// ---------------------------------------------------------------------------------------------
// Frames

TEST_F(TestApplicationTest, TheFirstFrameLeavesTheCalibratorAndRunsIntrosFirstStep) {
  CreateAndRestore();
  StandInEvents().clear();
  device_->Transforms.clear();
  app_->AdvanceFrame();
  // One call does all of this: the change of state takes effect at once and the new state gets its
  // first step in the same frame.
  EXPECT_EQ(StandInEvents(),
            (std::vector<std::string>{"Calibrator.Leave", "Intro.Enter", "Intro.AdvanceFrame"}));
  // The camera is set after the state's step and already uses its distance.
  ASSERT_EQ(device_->Transforms.size(), 2u);
  EXPECT_EQ(device_->Transforms[0].first, D3DTS_VIEW);
  EXPECT_EQ(device_->Transforms[1].first, D3DTS_PROJECTION);
  D3DXMATRIX view;
  // 42 is the distance Intro puts the camera at, not the one from the settings, so a camera set
  // before the state's step would fail the exact comparison below.
  const D3DXVECTOR3 eye{0.0f, 1.0f, -42.0f}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  EXPECT_EQ(std::memcmp(&device_->Transforms[0].second, &view, sizeof view), 0);
}

struct CameraCase {
  float distance;
  UINT width;
  UINT height;
};

class CameraTest : public TestApplicationTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraTest, EyeBehindTheOriginAndTheBackBuffersAspect) {
  const CameraCase& c = GetParam();
  app_->CameraDistance = c.distance;
  app_->BackBufferDesc.Width = c.width;
  app_->BackBufferDesc.Height = c.height;
  app_->SetCamera();
  ASSERT_EQ(device_->Transforms.size(), 2u);
  const D3DMATRIX& view = device_->Transforms[0].second;
  // The eye (0, 1, -distance) goes to the view-space origin.
  const float ex = 0.0f, ey = 1.0f, ez = -c.distance;
  // Direct3D multiplies row vectors from the left, so a point is combined with the columns and the
  // translation sits in the last row.
  for (int column = 0; column < 3; ++column) {
    EXPECT_NEAR(ex * view.m[0][column] + ey * view.m[1][column] + ez * view.m[2][column] +
                    view.m[3][column],
                0.0f, 1e-4f);
  }
  // The origin lies straight ahead at the eye's distance.
  EXPECT_NEAR(view.m[3][2], std::sqrt(1.0f + c.distance * c.distance), 1e-3f);
  // The expected values belong to a 45 degree vertical view with planes at 1 and 500. h is 1 /
  // tan(22.5 degrees) = 2.4142, and at 320 x 189 the horizontal scale is 2.4142 * 189 / 320 =
  // 1.4259. The depth terms are 500 / (500 - 1) and its negative.
  const D3DMATRIX& projection = device_->Transforms[1].second;
  const float h = 1.0f / std::tan(3.1415927f / 8.0f);
  EXPECT_NEAR(projection.m[1][1], h, 1e-5f);
  EXPECT_NEAR(projection.m[0][0], h * c.height / c.width, 1e-5f);
  EXPECT_NEAR(projection.m[2][2], 500.0f / 499.0f, 1e-5f);
  EXPECT_NEAR(projection.m[3][2], -500.0f / 499.0f, 1e-5f);
}

// The last two cases share their distance and differ only in the back buffer, which shows that the
// aspect follows its size.
INSTANTIATE_TEST_SUITE_P(Distances, CameraTest,
                         ::testing::Values(CameraCase{1.0f, 320, 189}, CameraCase{15.0f, 320, 189},
                                           CameraCase{160.0f, 320, 189},
                                           CameraCase{160.0f, 640, 480}));

TEST_F(TestApplicationTest, AFrameDrawsTheStateThenTheOverlay) {
  CreateAndRestore();
  app_->AdvanceFrame();  // into Intro, which draws the disks
  // An empty status draws no text at all, which leaves the frame rate as the only overlay line.
  app_->StatusText = "";
  device_->Log.clear();
  EXPECT_EQ(app_->RenderFrame(), S_OK);

  const std::vector<std::string>& log = device_->Log;
  ASSERT_GE(log.size(), 5u);
  // The flag 1 clears only the target, with no depth or stencil, and the colour 255 is pure blue.
  EXPECT_EQ(log[0], "Clear(0,0,1,255,1000,0)");
  EXPECT_EQ(log[1], "BeginScene()");
  EXPECT_EQ(log[2], "SetVertexShader(274)");
  EXPECT_EQ(log[3], "SetStreamSource(0,1,32)");
  EXPECT_EQ(log[4], "SetIndices(1,0)");
  EXPECT_EQ(log.back(), "EndScene()");
  EXPECT_EQ(device_->Calls("DrawIndexedPrimitive").size(), 10u);
  // The overlay comes after the disks; one line while the status is empty.
  const auto firstOverlay = std::find(log.begin(), log.end(), "CaptureStateBlock(1)");
  ASSERT_NE(firstOverlay, log.end());
  // The font captures one state block for each text it draws, so counting these calls counts the
  // overlay's lines. 256 is the world transform, which the disks set, so its absence from here on
  // means they are finished.
  EXPECT_EQ(std::count(firstOverlay, log.end(), "CaptureStateBlock(1)"), 1);
  EXPECT_EQ(std::find(firstOverlay, log.end(), "SetTransform(256)"), log.end());

  app_->StatusText = "Everything is done...";
  // log refers to this same list and firstOverlay points into it, so neither may be relied on for
  // the first frame after this.
  device_->Log.clear();
  app_->RenderFrame();
  EXPECT_EQ(std::count(device_->Log.begin(), device_->Log.end(), "CaptureStateBlock(1)"), 2);
}

TEST_F(TestApplicationTest, AFrameWhoseSceneCannotBeginDrawsNothingAndSucceeds) {
  CreateAndRestore();
  app_->AdvanceFrame();
  device_->Faults.BeginScene = D3DERR_INVALIDCALL;
  device_->Log.clear();
  EXPECT_EQ(app_->RenderFrame(), S_OK);
  // No EndScene follows a BeginScene that failed, because no scene is open. The frame still
  // reports success, so the loop goes on to the next one.
  EXPECT_EQ(device_->Log, (std::vector<std::string>{"Clear(0,0,1,255,1000,0)", "BeginScene()"}));
}

TEST(FrameRateText, TwoDecimals) {
  // The text is rounded, not cut off: 59.996 becomes 60.00.
  EXPECT_EQ(FrameRateText(59.996f), "60.00 fps");
  EXPECT_EQ(FrameRateText(0.0f), "0.00 fps");
  EXPECT_EQ(FrameRateText(1234.5f), "1234.50 fps");
}

// ---------------------------------------------------------------------------------------------
// DrawDisks

struct DrawCase {
  // One way of calling DrawDisks and the arguments its draw calls must have. The range is the
  // vertex count handed to the device; the triangle count depends on the load.
  const char* name;
  bool lightLoad;
  std::int32_t repeatCount;
  std::int32_t fanVertexCount;
  UINT vertexRange;  // 0: the one-argument form
  UINT expectedRange;
  UINT expectedTriangles;
};

class DrawDisksTest : public TestApplicationTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawDisksTest, EachDiskGetsItsTransformAndItsDrawCalls) {
  const DrawCase& c = GetParam();
  // Only the number changes; no geometry is rebuilt, since the recording device logs the calls
  // without needing buffers behind them.
  app_->FanVertexCount = c.fanVertexCount;
  for (TFloatingDisk& disk : app_->Disks) {
    disk.RepeatCount = c.repeatCount;
  }
  device_->Log.clear();
  if (c.vertexRange == 0) {
    app_->DrawDisks(c.lightLoad);
  } else {
    app_->DrawDisks(c.lightLoad, c.vertexRange);
  }

  const std::string draw = "DrawIndexedPrimitive(4,0," + std::to_string(c.expectedRange) + ",0," +
                           std::to_string(c.expectedTriangles) + ")";
  std::vector<std::string> expected;
  for (int disk = 0; disk < 10; ++disk) {
    // The transform is set even for a disk whose repeat count is zero or negative; such a disk
    // just gets no draw call.
    expected.push_back("SetTransform(256)");
    for (int k = 0; k < c.repeatCount; ++k) {
      expected.push_back(draw);
    }
  }
  EXPECT_EQ(device_->Log, expected);
}

// A light load draws as many triangles as the fan has vertices, 160 for 160, while a full load
// draws 3333 whatever the fan's size. An explicit range replaces only the vertex count: with 17
// vertices and a range of 100 the call says 100. In the last case 5000 is cut to 3333 triangles,
// but the vertex range stays 5000.
INSTANTIATE_TEST_SUITE_P(Loads, DrawDisksTest,
                         ::testing::Values(DrawCase{"LightNone", true, 0, 160, 0, 160, 160},
                                           DrawCase{"LightOnce", true, 1, 160, 0, 160, 160},
                                           DrawCase{"LightFive", true, 5, 160, 0, 160, 160},
                                           DrawCase{"FullNone", false, 0, 3, 0, 3, 3333},
                                           DrawCase{"FullOnce", false, 1, 3, 0, 3, 3333},
                                           DrawCase{"FullFive", false, 5, 17, 0, 17, 3333},
                                           DrawCase{"NegativeCount", false, -4, 17, 0, 17, 3333},
                                           DrawCase{"StreamRange", false, 2, 17, 100, 100, 3333},
                                           // Never more triangles than the 9999 indices hold.
                                           DrawCase{"LightBeyondTheIndexBuffer", true, 1, 5000, 0,
                                                    5000, 3333}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TestApplicationTest, DisksWithDifferentCountsAreDrawnInOrder) {
  for (int i = 0; i < 10; ++i) {
    // Counts of 0, 1 and 2 in turn, so a count applied to the wrong disk changes the order of the
    // log and is noticed.
    app_->Disks[i].RepeatCount = i % 3;
  }
  app_->DrawDisks(false);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    expected.push_back("SetTransform(256)");
    for (int k = 0; k < i % 3; ++k) {
      expected.push_back("DrawIndexedPrimitive(4,0,160,0,3333)");
    }
  }
  EXPECT_EQ(device_->Log, expected);
}

TEST_F(TestApplicationTest, EachDiskSpinsInPlaceAtItsDrawPosition) {
  clock_.SetMilliseconds(123456);
  for (int i = 0; i < 10; ++i) {
    app_->Disks[i].DrawPosition = D3DVECTOR{0.5f * i, -0.25f * i, 0.0f};
    // Alternating signs make neighbouring disks turn opposite ways, and the growing rate gives
    // each its own angle.
    app_->Disks[i].SpinRate = (i % 2 ? -1.0f : 1.0f) * (0.1f + 0.03f * i);
  }
  app_->DrawDisks(true);
  ASSERT_EQ(device_->Transforms.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(::testing::Message() << "disk " << i);
    const TFloatingDisk& disk = app_->Disks[i];
    const double t = 123456.0;
    // The turn is made of two parts, the second half as large as the first. For disk 0, with a
    // rate of 0.1, they are 123.456 and 61.728, together 185.184 radians. At angles of several
    // hundred radians a float is only good to some hundred-thousandths, hence the tolerance of
    // 1e-3 on the sines and cosines.
    const float angle = static_cast<float>(t * disk.SpinRate / 100.0) +
                        static_cast<float>(t * disk.SpinRate / 200.0);
    const D3DMATRIX& w = device_->Transforms[i].second;
    EXPECT_NEAR(w.m[0][0], std::cos(angle), 1e-3f);
    EXPECT_NEAR(w.m[0][1], std::sin(angle), 1e-3f);
    EXPECT_NEAR(w.m[1][0], -std::sin(angle), 1e-3f);
    EXPECT_NEAR(w.m[1][1], std::cos(angle), 1e-3f);
    EXPECT_EQ(w.m[2][2], 1.0f);
    // The translation is not turned: the disk stays where it is drawn.
    EXPECT_FLOAT_EQ(w.m[3][0], disk.DrawPosition.x);
    EXPECT_FLOAT_EQ(w.m[3][1], disk.DrawPosition.y);
    EXPECT_FLOAT_EQ(w.m[3][2], disk.DrawPosition.z);
    EXPECT_EQ(w.m[3][3], 1.0f);
  }
}

// ---------------------------------------------------------------------------------------------
// The disks over time

TEST_F(TestApplicationTest, InitDisksRestartsTheMotionAtTheCurrentTime) {
  // Kept to show that the motion object is reused: InitDisks resets its time and the repeat
  // counts, but pointers to it stay valid.
  TRDiskEntity* motion = app_->DiskMotion.get();
  for (TFloatingDisk& disk : app_->Disks) {
    disk.RepeatCount = 8;
  }
  clock_.SetMilliseconds(kStartMs + 5000);
  app_->InitDisks();
  EXPECT_EQ(app_->DiskMotion.get(), motion);
  EXPECT_EQ(app_->DiskMotion->Times[0], kStartMs + 5000);
  for (const TFloatingDisk& disk : app_->Disks) {
    EXPECT_EQ(disk.RepeatCount, 1);
  }
}

TEST_F(TestApplicationTest, UpdateDisksMovesThemToTheCurrentTime) {
  clock_.SetMilliseconds(kStartMs + 50);
  app_->UpdateDisks();
  // The stored time ends ahead of the clock, at 60 ms for a reading of 50, so Times[0] must not be
  // taken for the moment of the last update.
  EXPECT_EQ(app_->DiskMotion->Times[0], kStartMs + 60);
  for (const TFloatingDisk& disk : app_->Disks) {
    // The squared distance from the origin: a disk that had not been moved would give zero.
    EXPECT_NE(disk.DrawPosition.x * disk.DrawPosition.x + disk.DrawPosition.y * disk.DrawPosition.y,
              0.0f);
  }
}

TEST_F(TestApplicationTest, RebuildGeometryFollowsTheFanVertexCount) {
  app_->FanVertexCount = 17;
  // Needs a device but no earlier CreateDeviceResources. Changing FanVertexCount alone does
  // nothing to the buffers; this call has to follow.
  app_->RebuildGeometry();
  ASSERT_EQ(FanVertexBuffers().size(), 1u);
  EXPECT_EQ(FanVertexBuffers().back()->Length, 17u * 32u);
  EXPECT_EQ(device_->IndexBuffers.back()->Length, 9999u * 2u);
  // Held across the second rebuild to check that the old buffer is given up and not merely
  // replaced. The new one is 18 * 32 = 576 bytes instead of 544.
  const auto first = FanVertexBuffers().back();
  app_->FanVertexCount = 18;
  app_->RebuildGeometry();
  EXPECT_TRUE(first->Released);
  EXPECT_EQ(FanVertexBuffers().back()->Length, 18u * 32u);
}

}  // namespace
