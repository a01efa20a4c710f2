#include "app/Batch.h"

#include <QSignalBlocker>
#include <string>
#include <string_view>
#include <utility>

#include "app/Application.h"
#include "app/CurvesPicture.h"
#include "app/MainUnit.h"
#include "app/OutputTargets.h"
#include "platform/win/Window.h"
#include "results/MeshTable.h"
#include "results/Report.h"
#include "results/ReuseJson.h"
#include "scene/TestApplication.h"
#include "states/MeshMeasurement.h"
#include "states/ReuseCountingState.h"

namespace ardentis::app {

namespace {

// The file's CR LF line ends as a terminal and text tools expect them: LF.
std::string WithLineFeeds(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace

TBatchRun::TBatchRun(TMainForm& form, const TCommandLine& options, std::vector<TMeshInput> meshes,
                     std::FILE* out, std::FILE* err)
    : form_(form), options_(options), meshes_(std::move(meshes)), out_(out), err_(err) {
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

std::optional<int> TBatchRun::CheckMeshes() {
  if (meshes_.empty() || TestApp == nullptr || !TestApp->Device) {
    return std::nullopt;
  }
  D3DCAPS8 caps{};
  if (FAILED(TestApp->Device->GetDeviceCaps(&caps))) {
    std::fprintf(err_, "ardentis: the adapter's limits could not be read for --mesh\n");
    return kExitFatal;
  }
  for (const TMeshInput& input : meshes_) {
    try {
      CheckMeshFitsDevice(input, caps);
    } catch (const TMeshInputError& refused) {
      std::fprintf(err_, "ardentis: --mesh %s\n", refused.what());
      return kExitUsage;
    }
  }
  return std::nullopt;
}

std::vector<ardentis::analysis::MeshCounts> TBatchRun::MeasureMeshes() {
  std::vector<ardentis::analysis::MeshCounts> counts;
  if (meshes_.empty() || TestApp == nullptr) {
    return counts;
  }
  const ardentis::analysis::CountedReuse& counted = ReuseSnapshot.counted;
  if (options_.Tune && !CanTuneFor(counted)) {
    const std::string& reason = !counted.own.model.has_value() ? counted.own.unavailableReason
                                                               : counted.shared.unavailableReason;
    std::fprintf(err_,
                 "ardentis: --tune: the profile has no model for both layouts%s%s; the "
                 "meshes are not tuned\n",
                 reason.empty() ? "" : ": ", reason.c_str());
  }
  const auto progress = [this](std::string_view step) {
    std::fprintf(err_, "ardentis: tuning %.*s...\n", static_cast<int>(step.size()), step.data());
    std::fflush(err_);
  };
  for (TMeasuredMeshFile& file :
       MeasureMeshFilesOnDevice(TestApp->Device.Get(), meshes_, counted, options_.Tune, progress)) {
    counts.insert(counts.end(), file.Meshes.begin(), file.Meshes.end());
  }
  return counts;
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
  // Saved as the Save report button saves it; the block printed is the one this run wrote,
  // whatever other processes append to the same file meanwhile, and it is printed also when
  // it could not be saved. Standard output that takes the document or the picture holds that
  // alone. The meshes are drawn first, between two frames of the demo.
  const std::vector<ardentis::analysis::MeshCounts> meshes = MeasureMeshes();
  const TReportSave save = SaveReport(CurrentReportTarget());
  if (options_.JsonPath != kStandardOutputTarget && options_.PlotFile != kStandardOutputTarget) {
    std::string printed = WithLineFeeds(save.Block);
    if (!meshes.empty()) {
      printed += MeshTableText(MeshTable(meshes, options_.Tune));
    }
    std::fwrite(printed.data(), 1, printed.size(), out_);
    std::fflush(out_);
  }
  if (!save.WriteError.empty()) {
    // A write that failed part-way: shown as the button's handler would show it.
    ShowException(save.WriteError);
  }
  bool done = save.Saved;
  if (options_.JsonPath.has_value()) {
    const std::string error = WriteOutputTarget(
        *options_.JsonPath, ReuseJsonText(ReportSnapshot, ReuseSnapshot, meshes), out_, err_);
    if (!error.empty()) {
      std::fprintf(err_, "ardentis: the JSON document was not written: %s\n", error.c_str());
      done = false;
    }
  }
  if (options_.PlotFile.has_value()) {
    const std::string error = WritePicture(*options_.PlotFile);
    if (!error.empty()) {
      std::fprintf(err_, "ardentis: the curves were not drawn: %s\n", error.c_str());
      done = false;
    }
  }
  Finish(done ? kExitSuccess : kExitFatal);
}

std::string TBatchRun::WritePicture(const std::string& path) {
  // Standard output takes a PNG picture.
  const TPictureFormat format =
      path == kStandardOutputTarget
          ? TPictureFormat::Png
          : PictureFormatFor(QString::fromLocal8Bit(path.c_str())).value_or(TPictureFormat::Png);
  const QByteArray bytes = CurvesPictureBytes(form_.CurvesData(), format);
  if (bytes.isEmpty()) {
    return path + ": the picture could not be drawn";
  }
  return WriteOutputTarget(path, std::string_view(bytes.constData(), bytes.size()), out_, err_);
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
