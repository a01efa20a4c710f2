#pragma once

// The main window with its handlers, and the unit's two globals: TestApp, the one test
// application, created by FormCreate on the render panel's window and kept until the
// program ends (the window's destruction); MainForm, the window itself.

#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "app/CurvesCharts.h"
#include "app/CurvesWindow.h"
#include "app/FormControls.h"
#include "app/MeshWindow.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"

class CMyD3DApplication;

namespace ardentis::app {

class TMainForm : public TMainFormControls {
  Q_OBJECT
 public:
  // siteAddress: the maker's web site, opened by a click on the logo.
  explicit TMainForm(const QString& siteAddress);
  // Ends the program's test application, then the windows.
  ~TMainForm() override;

  const QString& SiteAddress() const { return siteAddress_; }

  // The handlers.
  void FormCreate();
  void FormClose();
  void ChangeDeviceComboChange();
  void RetestButtonClick();
  void SaveButtonClick();
  void QuorvaneImageClick();
  void PaintBox1Paint();
  void WMEnterSizeMove();
  void WMExitSizeMove();
  void ApplicationIdle(bool& Done);
  // Starts the detection over from the intro: Retest, and a change of adapter, so that the
  // results always belong to the adapter in use.
  void RestartDetection();

  // "Curves...": opens the Curves window, or brings it to the front when it is open.
  void CurvesButtonClick();

  // "Measure mesh...": asks for a mesh file, draws its meshes on the current device between
  // two frames (tuned for the profile where it has a model for each layout) and shows the
  // table in the Meshes window; a file that cannot be read or drawn in a message box.
  void MeasureMeshButtonClick();
  // "Measure mesh..." is there once the detection has reached the demo, where drawing between
  // frames disturbs no timed window and the profile is counted. Runs after every idle turn.
  void FollowMeasureMeshButton();
  // Measures the file at path as the button does.
  void MeasureMesh(const std::string& path);
  // Where "Measure mesh..." asks; a test replaces it. An empty answer cancels.
  std::function<QString(QWidget* parent)> AskMeshPath;
  // The Meshes window while it is open; nullptr otherwise.
  TMeshWindow* Meshes() const { return meshes_.data(); }

  // The Curves window while it is open; nullptr otherwise.
  TCurvesWindow* Curves() const { return curves_.data(); }
  // The curves of the detection as they stand, with the predicted curve: what it has
  // measured and counted so far, and the current adapter's name.
  TCurvesData CurvesData() const;

  // Runs after every idle turn; batch mode watches the detection here.
  std::function<void()> AfterIdle;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void AdapterChosen(int index) override;
  void Closing() override;

 private:
  // After every idle turn: the open Curves window follows the detection.
  void FollowCurves();
  // Beside the main window, where the screen has room (see CurvesWindowPlace).
  void PlaceCurvesWindow();

  QString siteAddress_;
  QPointer<TCurvesWindow> curves_;
  QPointer<TMeshWindow> meshes_;
};

// The site's name as the logo's hint gives it: the host of the address.
QString SiteName(const QString& siteAddress);

}  // namespace ardentis::app

extern CMyD3DApplication* TestApp;
extern ardentis::app::TMainForm* MainForm;
