// Program start: the command line, the settings first, then the toolkit's application object
// with the application title, the main window and its creation handler, then the message loop.

#include <QGuiApplication>
#include <QIcon>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/Batch.h"
#include "app/CommandLine.h"
#include "app/MainUnit.h"
#include "app/OutputTargets.h"
#include "app/ProcessTuning.h"
#include "app/QtBinding.h"
#include "app/QtMessages.h"
#include "detect/IniFile.h"
#include "detect/Settings.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "results/Report.h"
#include "scene/TestApplication.h"
#include "states/MeshInput.h"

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
int RunWindow(int argc, char** argv, const TCommandLine& options, std::vector<TMeshInput> meshes) {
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

  // 1. The settings have been read before anything else (LoadTheSettings); the report file.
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
    run = std::make_unique<TBatchRun>(*form, options, std::move(meshes));
    if (const std::optional<int> early = run->ChooseAdapter()) {
      return *early;
    }
    if (const std::optional<int> early = run->CheckMeshes()) {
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

// The settings file of the command line, else the first one found; nothing when there is none.
std::optional<std::filesystem::path> SettingsFileInForce(const TCommandLine& options) {
  if (options.SettingsFile.has_value()) {
    return std::filesystem::path(*options.SettingsFile);
  }
  std::filesystem::path found = FindSettingsFile();
  if (found.empty()) {
    return std::nullopt;
  }
  return found;
}

// Reads the settings and says on standard error what was not taken as written. An exit code
// when the program cannot go on: a --settings FILE that cannot be read, or, in batch mode, a
// setting with which the detection would never end.
std::optional<int> LoadTheSettings(const TCommandLine& options, TSettingsLoad& load) {
  const std::optional<std::filesystem::path> file = SettingsFileInForce(options);
  if (!file.has_value()) {
    return std::nullopt;
  }
  if (options.SettingsFile.has_value()) {
    const TIniFile named(*file);
    if (!named.FileRead()) {
      const std::string reason = named.Status() == TIniFileStatus::Missing
                                     ? std::string("there is no such file")
                                     : named.Problem();
      std::fprintf(stderr, "ardentis: --settings %s: %s\n", file->c_str(), reason.c_str());
      return kExitUsage;
    }
  }
  load = LoadSettings(*file);
  if (!load.NotRead.empty()) {
    std::fprintf(stderr, "ardentis: %s\n", load.NotRead.c_str());
  }
  const bool batch = options.Mode == TRunMode::Batch;
  for (const TSettingProblem& problem : load.Problems) {
    const char* follows = batch && problem.Endless ? "; --batch does not start" : "";
    std::fprintf(stderr, "ardentis: %s: %s%s\n", file->c_str(), problem.Text.c_str(), follows);
  }
  if (batch && load.Endless()) {
    return kExitUsage;
  }
  return std::nullopt;
}

int PrintSettings(const TCommandLine& options, const TSettingsLoad& load) {
  const std::vector<std::filesystem::path> searched = options.SettingsFile.has_value()
                                                          ? std::vector<std::filesystem::path>{}
                                                          : SettingsSearchPlaces();
  const std::string text = SettingsText(load.File, searched, UserDecimalSeparator());
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "ardentis: the settings could not be written to standard output: %s\n",
                 std::strerror(errno));
    return kExitFatal;
  }
  return kExitSuccess;
}

THelpFacts HelpFacts(const TCommandLine& options) {
  THelpFacts facts = ProcessHelpFacts();
  if (const std::optional<std::filesystem::path> settings = SettingsFileInForce(options)) {
    facts.SettingsFile = settings->string();
  }
  facts.ReportFile = CurrentReportTarget().File.string();
  return facts;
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
      std::fputs(UsageText("ardentis", HelpFacts(parsed.Options)).c_str(), stdout);
      return kExitSuccess;
    case TRunMode::Version:
      std::printf("ardentis %s\n", ARDENTIS_VERSION);
      return kExitSuccess;
    case TRunMode::ListAdapters:
      return ListAdapters();
    case TRunMode::Window:
    case TRunMode::Batch:
    case TRunMode::PrintSettings:
      break;
  }
  TSettingsLoad settings;
  if (const std::optional<int> early = LoadTheSettings(parsed.Options, settings)) {
    return *early;
  }
  if (parsed.Options.Mode == TRunMode::PrintSettings) {
    return PrintSettings(parsed.Options, settings);
  }
  // Before any measuring, in the window too: a file that cannot be written would fail the run
  // at its end.
  if (const std::optional<std::string> problem = OutputTargetsProblem(parsed.Options)) {
    std::fprintf(stderr, "ardentis: %s\n", problem->c_str());
    return kExitUsage;
  }
  // The meshes too: one that cannot be read or drawn as given ends the run before it starts.
  std::vector<TMeshInput> meshes;
  for (const std::string& path : parsed.Options.MeshFiles) {
    try {
      meshes.push_back(ReadMeshInput(path));
    } catch (const TMeshInputError& refused) {
      std::fprintf(stderr, "ardentis: --mesh %s\n", refused.what());
      return kExitUsage;
    }
  }
  return RunWindow(argc, argv, parsed.Options, std::move(meshes));
}
