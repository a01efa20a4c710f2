#include "app/Batch.h"

#include <QSignalBlocker>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/Application.h"
#include "app/CurvesPicture.h"
#include "app/MainUnit.h"
#include "detect/Report.h"
#include "detect/ReuseCountingState.h"
#include "detect/ReuseJson.h"
#include "platform/win/Window.h"
#include "scene/TestApplication.h"

namespace ardentis::app {

namespace {

std::uintmax_t FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// The bytes of the file from offset on; empty when it cannot be read.
std::string ReadFrom(const std::filesystem::path& path, std::uintmax_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return {};
  }
  in.seekg(static_cast<std::streamoff>(offset));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TBatchRun::TBatchRun(TMainForm& form, const TCommandLine& options, std::FILE* out, std::FILE* err)
    : form_(form), options_(options), out_(out), err_(err) {
  timeout_.setSingleShot(true);
  timeout_.setTimerType(Qt::CoarseTimer);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    std::fprintf(err_, "ardentis: the detection did not finish within %d seconds\n",
                 options_.TimeoutSeconds);
    Finish(kExitTimeout);
  });
}

std::optional<int> TBatchRun::ChooseAdapter() {
  if (!options_.Adapter.has_value() || TestApp == nullptr) {
    return std::nullopt;
  }
  // N is the adapter's number as --list-adapters prints it; the window's list leaves out an
  // adapter without a usable device, so its position there may be smaller.
  const UINT wanted = static_cast<UINT>(*options_.Adapter);
  int position = -1;
  for (UINT i = 0; i < TestApp->AdapterCount; ++i) {
    if (TestApp->Adapters[i].Ordinal == wanted) {
      position = static_cast<int>(i);
    }
  }
  if (position < 0 || position >= form_.ChangeDeviceCombo->count()) {
    std::fprintf(err_, "ardentis: there is no usable adapter %u (see --list-adapters)\n", wanted);
    return kExitUsage;
  }
  {
    const QSignalBlocker blocker(form_.ChangeDeviceCombo);
    form_.ChangeDeviceCombo->setCurrentIndex(position);
  }
  form_.ChangeDeviceComboChange();
  if (TestApp == nullptr || !TestApp->Device || !IsWindow(form_.RenderWindow())) {
    return kExitFatal;
  }
  return std::nullopt;
}

void TBatchRun::Start() {
  form_.AfterIdle = [this] { AfterIdleTurn(); };
  timeout_.start(options_.TimeoutSeconds * 1000);
}

void TBatchRun::AfterIdleTurn() {
  if (exitCode_.has_value() || TestApp == nullptr) {
    return;
  }
  const TD3DStateInstance* current = TestApp->StateManager->CurrentState();
  // Demo takes the report snapshot in its first frame, the frame that entered it.
  if (current == nullptr || current->StateName != "Demo") {
    return;
  }
  const std::filesystem::path report = DefaultReportTarget().Directory / kReportFileName;
  const std::uintmax_t before = FileSize(report);
  try {
    form_.SaveButtonClick();
  } catch (const std::exception& error) {
    // A write that failed part-way: shown as the button's handler would show it.
    ShowException(error.what());
    Finish(kExitFatal);
    return;
  }
  const std::uintmax_t after = FileSize(report);
  if (after <= before) {
    std::fprintf(err_, "ardentis: the report was not written to %s\n", report.c_str());
    Finish(kExitFatal);
    return;
  }
  const std::string block = ReadFrom(report, before);
  std::fwrite(block.data(), 1, block.size(), out_);
  std::fflush(out_);
  if (options_.JsonPath.has_value()) {
    std::string error;
    if (!WriteTextFileReplacing(*options_.JsonPath, ReuseJsonText(ReportSnapshot, ReuseSnapshot),
                                error)) {
      std::fprintf(err_, "ardentis: the JSON document was not written: %s\n", error.c_str());
      Finish(kExitFatal);
      return;
    }
  }
  if (options_.PlotFile.has_value()) {
    const QString error =
        SaveCurvesPicture(form_.CurvesData(), QString::fromLocal8Bit(options_.PlotFile->c_str()));
    if (!error.isEmpty()) {
      std::fprintf(err_, "ardentis: the curves were not drawn: %s\n",
                   error.toLocal8Bit().constData());
      Finish(kExitFatal);
      return;
    }
  }
  Finish(kExitSuccess);
}

void TBatchRun::Finish(int exitCode) {
  if (exitCode_.has_value()) {
    return;
  }
  exitCode_ = exitCode;
  timeout_.stop();
  form_.AfterIdle = nullptr;
  form_.close();
}

}  // namespace ardentis::app
