#pragma once

// The main window's controls: every control at its place and size, with its caption,
// nesting, tab order, hints and default button, each named (also as its Qt object name) as
// the rest of the program knows it. This part is the window without its handlers: it owns
// the two windows the framework sees (the main window's and the render panel's), writes the
// labels and the adapter list for the test application, and shows its message boxes. The
// handlers are TMainForm's (MainUnit.h).

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <array>
#include <string>
#include <string_view>

#include "app/Controls.h"
#include "platform/win/Window.h"
#include "scene/MainView.h"

namespace ardentis::app {

// The client area of the main window.
inline constexpr int kFormClientWidth = 322;
inline constexpr int kFormClientHeight = 447;

// Where on the "Reuse analysis" page a button goes (x, y, width, height in the page), below
// the analysis text.
inline const QRect kReuseButtonSlot{162, 108, 76, 25};

// How long the main window must stay still after a move before the move counts as ended;
// two moves closer together than this are a drag.
inline constexpr int kMoveQuietMilliseconds = 300;

class TMainFormControls : public QWidget, public TMainView {
  Q_OBJECT
 public:
  // site: the maker's web site, named in the logo's hint.
  explicit TMainFormControls(const QString& site);
  ~TMainFormControls() override;

  // The controls, in the order of their nesting.
  TPanel* Panel1;
  TImage* QuorvaneImage;
  QGroupBox* Device;
  QComboBox* ChangeDeviceCombo;
  QLabel* DriverNameLabel;
  QLabel* DriverVersionLabel;
  QTabWidget* VCachePageControl;
  QWidget* TabSheet1;
  QGroupBox* DriverGroupBox;
  QLabel* Label2;
  QLabel* VCachePresentLabel;
  QLabel* Label1;
  QLabel* DriverVCacheSizeLabel;
  QLabel* StripRestartTextLabel;
  QLabel* StripRestartLabel;
  QGroupBox* GroupBox1;
  QLabel* Label5;
  QLabel* DetectedVCacheLabel;
  QLabel* Label3;
  QLabel* DetectedVCacheSizeLabel;
  QPushButton* RetestButton;
  QPushButton* SaveButton;
  QWidget* TabSheet2;                // "Reuse analysis"
  QScrollArea* ReuseAnalysisScroll;  // holds ReuseAnalysisLabel
  QLabel* ReuseAnalysisLabel;
  QPushButton* CurvesButton;  // "Curves...": opens the Curves window
  // "Measure mesh...": draws a mesh file's meshes on the adapter, once the counting is done.
  QPushButton* MeasureMeshButton;
  TPanel* RenderPanel;
  TRenderSurface* Panel2;
  TPaintBox* PaintBox1;

  // The main window's own window, and the render panel's (the framework's render window).
  // Each is nullptr once the program destroyed it.
  HWND Handle() const { return handle_; }
  HWND RenderWindow() const { return renderWindow_; }
  // The render panel's window was destroyed (a fatal error closed it).
  bool RenderWindowLost() const { return renderWindowLost_; }

  // TMainView.
  void SetLabelCaption(TMainLabel label, std::string_view caption) override;
  std::string LabelCaption(TMainLabel label) const override;
  void ClearAdapterList() override;
  void AddAdapterItem(std::string_view text) override;
  void SelectAdapterItem(int index) override;
  int ShowMessageBox(std::string_view text, std::string_view caption, UINT flags) override;
  void ShowReuseAnalysis(std::string_view text) override;

  QLabel* ValueLabel(TMainLabel label) const;

  // A drag of the window is under way (between the derived WM_ENTERSIZEMOVE and
  // WM_EXITSIZEMOVE).
  bool Moving() const { return moving_; }
  // Ends a move at once (e.g. on a mouse release), as the quiet period would.
  void EndMove();

 protected:
  // The main window's procedure: WM_CLOSE closes the window; everything else goes to
  // DefWindowProcA. The handlers' side adds the size-move messages.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The user picked an item of the adapter list (not raised when the program selects).
  virtual void AdapterChosen(int index) { (void)index; }
  // The window is closing (the close goes on afterwards).
  virtual void Closing() {}
  // The render panel's window was destroyed: the program cannot go on without it.
  virtual void RenderWindowDestroyed();

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // Minimising and restoring the window reach the render window as its WM_SIZE: the render
  // panel is a child, which the window system does not tell.
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const char* caption);
  void BuildControls(const QString& site);
  void FitDriverReport();
  void CreateWindows();
  void SyncWindowPositions();

  HWND handle_ = nullptr;
  HWND renderWindow_ = nullptr;
  bool renderWindowLost_ = false;
  bool closing_ = false;
  bool moving_ = false;
  bool shown_ = false;
  QTimer moveQuiet_;
};

}  // namespace ardentis::app
