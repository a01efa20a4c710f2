/*
 * Supplies the behaviour behind the main window's controls: it creates the test application, draws
 * its frames from the program's idle handler, and lets the buttons and the adapter list restart
 * the detection, write the report or open further windows. FormCreate has to run after
 * construction; until then TestApp is null, which the handlers that use it test for. After every
 * idle pass the Curves window and the Measure mesh button are brought up to date with the
 * application's state. Closing, painting and the start and end of a drag are forwarded to the
 * application as window messages.
 */
#include "app/MainUnit.h"

#include <QFileDialog>
#include <QScreen>
#include <QUrl>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/CurvesFeed.h"
#include "app/CurvesPrediction.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Resource.h"
#include "platform/win/Shell.h"
#include "platform/win/WindowMessages.h"
#include "results/Report.h"
#include "scene/TestApplication.h"
#include "states/MeshInput.h"
#include "states/MeshMeasurement.h"
#include "states/ReuseCountingState.h"
#include "states/VCacheStates.h"

// Created in FormCreate and deleted by the form's destructor, which owns it through this global.
CMyD3DApplication* TestApp = nullptr;
ardentis::app::TMainForm* MainForm = nullptr;

namespace ardentis::app {

// An address without a scheme is parsed as a path and has no host, so it is then shown whole.
QString SiteName(const QString& siteAddress) {
  const QUrl url(siteAddress);
  return url.host().isEmpty() ? siteAddress : url.host();
}

TMainForm::TMainForm(const QString& siteAddress)
    : TMainFormControls(SiteName(siteAddress)), siteAddress_(siteAddress) {
  MainForm = this;
  connect(RetestButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { RetestButtonClick(); }); });
  connect(SaveButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { SaveButtonClick(); }); });
  connect(CurvesButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { CurvesButtonClick(); }); });
  connect(MeasureMeshButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { MeasureMeshButtonClick(); }); });
  // Held as a function object, so the file dialog can be replaced. It gives an empty path when the
  // user cancels, which MeasureMeshButtonClick takes as nothing to do.
  AskMeshPath = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(
        parent, "Measure mesh", QString(),
        "Meshes (*.obj *.gltf *.glb *.txt);;Index lists (*);;All files (*)");
  };
  connect(QuorvaneImage, &TImage::clicked, this,
          [this] { Guarded([this] { QuorvaneImageClick(); }); });
  PaintBox1->OnPaint = [this] { Guarded([this] { PaintBox1Paint(); }); };
}

// The idle handler goes first, because it captures this form and uses TestApp. The application is
// deleted next, while the render window it was given still belongs to the base class, whose
// destructor runs afterwards.
TMainForm::~TMainForm() {
  if (auto* application = TArdentisApplication::Instance()) {
    application->Idle().Uninstall();
  }
  delete TestApp;
  TestApp = nullptr;
  if (MainForm == this) {
    MainForm = nullptr;
  }
}

void TMainForm::FormCreate() {
  // Assigned before Startup, so that messages forwarded during the start-up already find the
  // application.
  TestApp = new CMyD3DApplication(RenderWindow(), *this);
  // The framework reports its own start-up failures as fatal.
  TestApp->Startup(GetModuleHandleA(nullptr));
  if (auto* application = TArdentisApplication::Instance()) {
    // Installed after Startup, so no frame is asked for earlier. The followers run after the frame
    // and see the state it left; AfterIdle, if set, comes last.
    application->Idle().Install([this](bool& Done) {
      ApplicationIdle(Done);
      FollowCurves();
      FollowMeasureMeshButton();
      if (AfterIdle) {
        AfterIdle();
      }
    });
  }
}

void TMainForm::FormClose() {
  if (TestApp != nullptr) {
    TestApp->HandleMessage(Handle(), WM_CLOSE, 0, 0);
  }
}

// Draws at most one frame per idle pass. The early returns leave Done as the caller set it;
// setting it to false asks for another pass at once, also while the application is not yet Ready.
void TMainForm::ApplicationIdle(bool& Done) {
  if (TestApp == nullptr || !TestApp->Device) {
    return;
  }
  // Minimised: no frames, and the loop waits for the event that restores the window.
  if (!TestApp->Active) {
    return;
  }
  if (TestApp->Ready) {
    const HRESULT result = TestApp->ProcessFrame();
    if (FAILED(result)) {
      // Posted rather than sent, so the close begins after this idle pass has returned and not in
      // the middle of it.
      PostMessageA(Handle(), WM_CLOSE, 0, 0);
    }
  }
  Done = false;
}

void TMainForm::ChangeDeviceComboChange() {
  if (TestApp == nullptr) {
    return;
  }
  const int selected = ChangeDeviceCombo->currentIndex();
  // Nothing selected, or the adapter already in use, needs no rebuild. The test for a negative
  // index must come first, since the cast would turn -1 into a huge number.
  if (selected < 0 || static_cast<UINT>(selected) == TestApp->CurrentAdapter) {
    return;
  }
  const std::string name = ChangeDeviceCombo->itemText(selected).toLocal8Bit().toStdString();
  char text[1024];
  // A very long adapter name is cut at the end of the buffer, which stays zero-terminated.
  std::snprintf(text, sizeof text,
                "You have changed target video-adapter.\nFor correct testing you should move "
                "application window \nto monitor attached to \"%s\" device.",
                name.c_str());
  ShowMessageBox(text, "Ardentis", MB_ICONINFORMATION | MB_OK);

  // The order matters: the new adapter is set before the rebuild, and what was made on the old
  // device is given up before the device reference itself.
  TestApp->CurrentAdapter = static_cast<UINT>(selected);
  TestApp->ReleaseDeviceResources();
  TestApp->DestroyDeviceResources();
  TestApp->Device = nullptr;
  const HRESULT result = TestApp->BuildEnvironment();
  // Without an environment there is nothing to test on, so the detection is not restarted and the
  // labels keep their text.
  if (FAILED(result)) {
    TestApp->ReportError(result, ErrorKind::Fatal);
    return;
  }
  // What was measured so far belongs to the adapter given up. Leaving the sweep or the
  // strategy test writes the detected values it holds, so they are cleared after the restart.
  RestartDetection();
  SetLabelCaption(TMainLabel::DetectedVCacheSizeLabel, kDetectingText);
  SetLabelCaption(TMainLabel::DetectedVCacheLabel, kDetectingText);
}

void TMainForm::RetestButtonClick() {
  RestartDetection();
}

// Shared by the Retest button and the change of adapter: clears the status text, sets up the disks
// again and switches to the "Intro" state.
void TMainForm::RestartDetection() {
  if (TestApp == nullptr) {
    return;
  }
  TestApp->StatusText.clear();
  TestApp->InitDisks();
  TestApp->StateManager->SwitchTo(TestApp->StateManager->FindState("Intro"));
}

void TMainForm::SaveButtonClick() {
  WriteReport();
}

void TMainForm::CurvesButtonClick() {
  // Built at the first click and kept for later ones. It is filled before it is placed, so its
  // size is worked out with the curves already in it.
  if (curves_.isNull()) {
    curves_ = new TCurvesWindow(this);
    curves_->SetPredictor(AddPredictions);
    FollowCurves();
    PlaceCurvesWindow();
  }
  curves_->show();
  curves_->raise();
  curves_->activateWindow();
}

void TMainForm::FollowMeasureMeshButton() {
  const TD3DStateInstance* current =
      TestApp != nullptr ? TestApp->StateManager->CurrentState() : nullptr;
  // Enabled only in the "Demo" state; with no application or no current state it is disabled.
  MeasureMeshButton->setEnabled(current != nullptr && current->StateName == "Demo");
}

void TMainForm::MeasureMeshButtonClick() {
  const QString path = AskMeshPath ? AskMeshPath(this) : QString();
  if (!path.isEmpty()) {
    MeasureMesh(path.toLocal8Bit().toStdString());
  }
}

// Reads the file and checks it against the adapter's limits, measures it on the device, then shows
// the result. A refusal at the reading or checking step ends in a message box, before anything is
// drawn.
void TMainForm::MeasureMesh(const std::string& path) {
  if (TestApp == nullptr || !TestApp->Device) {
    return;
  }
  TMeshInput input;
  try {
    input = ReadMeshInput(path);
    D3DCAPS8 caps{};
    if (FAILED(TestApp->Device->GetDeviceCaps(&caps))) {
      // Thrown to the handler just below, so that this failure is reported in the same way as a
      // bad file.
      throw TMeshInputError(path, "the adapter's limits could not be read");
    }
    CheckMeshFitsDevice(input, caps);
  } catch (const TMeshInputError& refused) {
    ShowMessageBox(std::string("Cannot measure ") + refused.what(), "Ardentis",
                   MB_ICONERROR | MB_OK);
    return;
  }
  const analysis::CountedReuse& counted = ReuseSnapshot.counted;
  const bool tuned = CanTuneFor(counted);
  // One input goes in as a span of length one, so its result is measured[0].
  std::vector<TMeasuredMeshFile> measured =
      MeasureMeshFilesOnDevice(TestApp->Device.Get(), std::span(&input, 1), counted, tuned);
  QString note;
  if (!tuned) {
    // A missing model takes precedence over the second note. There the test for an empty mesh list
    // comes first, because the next test reads the first mesh.
    note = "The profile has no model for each layout: nothing predicted or tuned.";
  } else if (measured[0].Meshes.empty() || !measured[0].Meshes[0].own.shaded.has_value()) {
    note = "This adapter does not count the vertices it shades.";
  }
  if (meshes_.isNull()) {
    meshes_ = new TMeshWindow(this);
    if (const QScreen* onScreen = screen()) {
      // Not shown yet, the window has no frame of its own: it gets the main window's.
      const QSize decoration = frameGeometry().size() - geometry().size();
      meshes_->move(MeshWindowPlace(frameGeometry(), meshes_->size() + decoration,
                                    onScreen->availableGeometry()));
    }
  }
  // The input and its result are moved into the window, so neither may be used after this line;
  // the note was therefore composed earlier.
  meshes_->Show(std::move(input), std::move(measured[0]), tuned, note);
  meshes_->show();
  meshes_->raise();
  meshes_->activateWindow();
}

void TMainForm::PlaceCurvesWindow() {
  const QScreen* onScreen = screen();
  if (onScreen == nullptr) {
    return;
  }
  // Not shown yet, the Curves window has no frame of its own: it gets the main window's.
  const QSize decoration = frameGeometry().size() - geometry().size();
  // Resized first, because the place is worked out from the resulting size plus the frame. If no
  // place is found, the position is left to the window system.
  curves_->resize(CurvesWindowSize(frameGeometry(), decoration, onScreen->availableGeometry(),
                                   curves_->LeastSize(1), curves_->LeastSize(2)));
  if (const std::optional<QPoint> place = CurvesWindowPlace(
          frameGeometry(), curves_->size() + decoration, onScreen->availableGeometry())) {
    curves_->move(*place);
  }
}

void TMainForm::FollowCurves() {
  if (curves_.isNull() || TestApp == nullptr) {
    return;
  }
  // A few numbers taken after every frame; the curves are gathered only when they change.
  curves_->Follow(SummarizeCurves(*TestApp), [] { return CollectCurves(*TestApp); });
}

// Gathers the curves afresh and adds the predictions itself, so it does not need the Curves window
// to be open.
TCurvesData TMainForm::CurvesData() const {
  if (TestApp == nullptr) {
    return {};
  }
  TCurvesData curves = CollectCurves(*TestApp);
  AddPredictions(curves);
  return curves;
}

void TMainForm::QuorvaneImageClick() {
  // Kept in a variable so that the pointer from constData() stays valid during the call.
  const QByteArray address = siteAddress_.toLocal8Bit();
  ShellExecuteA(nullptr, "open", address.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TMainForm::PaintBox1Paint() {
  if (TestApp != nullptr) {
    TestApp->HandleMessage(Handle(), WM_PAINT, 0, 0);
  }
}

// Reached from the base class's moveEvent through SendMessageA and WindowProc. The application
// hears of the drag before the default handling.
void TMainForm::WMEnterSizeMove() {
  if (TestApp != nullptr) {
    TestApp->HandleMessage(Handle(), WM_ENTERSIZEMOVE, 0, 0);
  }
  DefWindowProcA(Handle(), WM_ENTERSIZEMOVE, 0, 0);
}

void TMainForm::WMExitSizeMove() {
  if (TestApp != nullptr) {
    TestApp->HandleMessage(Handle(), WM_EXITSIZEMOVE, 0, 0);
  }
  DefWindowProcA(Handle(), WM_EXITSIZEMOVE, 0, 0);
}

LRESULT TMainForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENTERSIZEMOVE:
      WMEnterSizeMove();
      return 0;
    case WM_EXITSIZEMOVE:
      WMExitSizeMove();
      return 0;
    default:
      // Everything else, including WM_CLOSE, keeps the base class's treatment.
      return TMainFormControls::WindowProc(message, wParam, lParam);
  }
}

void TMainForm::AdapterChosen(int index) {
  (void)index;
  // The index is not needed: the combo box has already made the chosen item current, and the
  // handler reads it from there.
  ChangeDeviceComboChange();
}

void TMainForm::Closing() {
  FormClose();
}

}  // namespace ardentis::app
