// Program start: the settings first, then the toolkit's application object with the
// application title, the main window and its creation handler, then the message loop.

#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/Application.h"
#include "app/Batch.h"
#include "app/CommandLine.h"
#include "app/MainUnit.h"
#include "app/OutputTargets.h"
#include "app/ProcessTuning.h"
#include "app/QtBinding.h"
#include "app/QtMessages.h"
#include "detect/Settings.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "results/Report.h"
#include "scene/TestApplication.h"

#ifndef ARDENTIS_SITE_ADDRESS
#define ARDENTIS_SITE_ADDRESS "https://ardentis.example.org/"
#endif
#ifndef ARDENTIS_VERSION
#define ARDENTIS_VERSION "0"
#endif

namespace {

using namespace ardentis::app;

constexpr const char* kApplicationTitle = "Quorvane Ardentis";

int ListAdapters() {
  IDirect3D8* direct3D = Direct3DCreate8(D3D_SDK_VERSION);
  if (direct3D == nullptr) {
    std::fprintf(stderr, "ardentis: the Direct3D runtime could not be started\n");
    return kExitFatal;
  }
  const UINT count = direct3D->GetAdapterCount();
  for (UINT adapter = 0; adapter < count; ++adapter) {
    D3DADAPTER_IDENTIFIER8 identifier{};
    if (FAILED(direct3D->GetAdapterIdentifier(adapter, 0, &identifier))) {
      continue;
    }
    const std::string description(IdentifierText(identifier.Description));
    std::printf("%u: %s\n", adapter, description.c_str());
  }
  direct3D->Release();
  return kExitSuccess;
}

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The window and the detection, shown or in batch mode.
int RunWindow(int argc, char** argv, const TCommandLine& options) {
  const bool batch = options.Mode == TRunMode::Batch;
  if (!batch && !HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    std::fprintf(stderr, "ardentis: no display to open the window on; use --batch\n");
    return kExitFatal;
  }
  // Batch runs the window off screen; an explicit platform choice of the user stands.
  const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
  if (batch && !platformChosen) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // A platform that cannot start ends the program with one line that says why.
  TQtStartupMessages qtMessages(platformChosen ? "QT_QPA_PLATFORM chose it"
                                : batch        ? ""
                                               : "--batch runs without a display");

  // 1. The settings, before anything else.
  LoadSettings();
  if (options.ReportFile.has_value()) {
    // Made absolute now, so that the file stays the one named whatever the folder later is.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(*options.ReportFile, error);
    ChooseReportFile(error ? std::filesystem::path(*options.ReportFile) : file);
  }

  // 2. The application object and its title.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  (void)argc;
  TArdentisApplication application(qtArgc, qtArgv);
  qtMessages.Started();
  SetApplicationTitle(kApplicationTitle);
  QGuiApplication::setWindowIcon(QIcon(":/icons/ardentis-64.png"));
  QApplication::setQuitOnLastWindowClosed(false);
  QtWindowSystemBinding binding(batch);
  const ardentis::platform::ScopedWindowSystemBinding installed(binding);

  // 3. The main window, whose creation handler makes the first device.
  auto form = std::make_unique<TMainForm>(ARDENTIS_SITE_ADDRESS);
  form->FormCreate();
  // A fatal start-up error has been shown and has closed the render window (or asked to
  // quit): the program ends now, with or without a display.
  if (ardentis::platform::QuitRequested() || !IsWindow(form->RenderWindow()) ||
      TestApp == nullptr || !TestApp->Device) {
    return kExitFatal;
  }

  std::unique_ptr<TBatchRun> run;
  if (batch) {
    run = std::make_unique<TBatchRun>(*form, options);
    if (const std::optional<int> early = run->ChooseAdapter()) {
      return *early;
    }
    run->Start();
  }
  form->show();

  // 4. The message loop, until the main window has closed.
  const int loopResult = QApplication::exec();
  if (run != nullptr) {
    return run->ExitCode().value_or(kExitFatal);
  }
  if (form->RenderWindowLost()) {
    return kExitFatal;
  }
  return loopResult;
}

}  // namespace

int main(int argc, char** argv) {
  TuneProcessForFrames();
  std::vector<std::string> args(argv + 1, argv + argc);
  const TCommandLineResult parsed = ParseCommandLine(args);
  if (!parsed.Ok) {
    std::fprintf(stderr, "ardentis: %s\nTry 'ardentis --help'.\n", parsed.Error.c_str());
    return kExitUsage;
  }
  switch (parsed.Options.Mode) {
    case TRunMode::Help:
      std::fputs(UsageText("ardentis").c_str(), stdout);
      return kExitSuccess;
    case TRunMode::Version:
      std::printf("ardentis %s\n", ARDENTIS_VERSION);
      return kExitSuccess;
    case TRunMode::ListAdapters:
      return ListAdapters();
    case TRunMode::Window:
    case TRunMode::Batch:
      // Before any measuring: a file that cannot be written would fail the run at its end.
      if (const std::optional<std::string> problem = OutputTargetsProblem(parsed.Options)) {
        std::fprintf(stderr, "ardentis: %s\n", problem->c_str());
        return kExitUsage;
      }
      break;
  }
  return RunWindow(argc, argv, parsed.Options);
}
