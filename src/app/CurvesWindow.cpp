#include "app/CurvesWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "app/CurvesPicture.h"
#include "platform/win/MessageBox.h"

namespace ardentis::app {

namespace {

std::atomic<int> alive{0};

QString AskPictureFile(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, "Save picture", "ardentis-curves.png",
                                      "Pictures (*.png *.svg);;PNG picture (*.png);;SVG "
                                      "picture (*.svg)");
}

}  // namespace

std::optional<QPoint> CurvesWindowPlace(const QRect& mainFrame, const QSize& curvesFrame,
                                        const QRect& screen) {
  int x = 0;
  if (mainFrame.right() + curvesFrame.width() <= screen.right()) {
    x = mainFrame.right() + 1;
  } else if (mainFrame.left() - curvesFrame.width() >= screen.left()) {
    x = mainFrame.left() - curvesFrame.width();
  } else {
    return std::nullopt;
  }
  // Level with the main window, unless that would take the bottom off the screen; a window
  // taller than the screen starts at its top.
  const int y =
      std::max(screen.top(), std::min(mainFrame.top(), screen.bottom() + 1 - curvesFrame.height()));
  return QPoint(x, y);
}

int TCurvesWindow::Alive() {
  return alive.load();
}

TCurvesWindow::TCurvesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      SavePictureButton(new QPushButton("Save picture...", this)),
      CloseButton(new QPushButton("Close", this)),
      view_(new TCurvesView(this)) {
  ++alive;
  setObjectName("CurvesWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Curves");
  SavePictureButton->setObjectName("SavePictureButton");
  CloseButton->setObjectName("CloseButton");
  AskPicturePath = AskPictureFile;

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(SavePictureButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  resize(760, 940);

  connect(SavePictureButton, &QPushButton::clicked, this, [this] { SavePictureClick(); });
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

TCurvesWindow::~TCurvesWindow() {
  --alive;
}

TCurvesWindow::Shown TCurvesWindow::Summary(const TCurvesData& data) {
  const analysis::TimedReuse& timed = data.Record.timed;
  const analysis::CountedReuse& counted = data.Record.counted;
  Shown shown;
  shown.Timed.Rates = timed.rates.size();
  shown.Timed.StrategyRates = timed.strategyRates.size();
  shown.Timed.Size = timed.size;
  shown.Timed.Threshold = timed.threshold;
  shown.Timed.Strategy = timed.strategy;
  shown.Counted.Fan = counted.fan.size();
  shown.Counted.Staircase = counted.staircase.size();
  shown.Counted.Kind = static_cast<int>(counted.kind);
  shown.Counted.CacheSize = counted.cacheSize;
  shown.Counted.Policy = counted.policy;
  shown.Counted.Batch = counted.batchIndices.value_or(0);
  shown.Counted.Distinct = counted.batchDistinct.value_or(0);
  shown.Counted.Whole = counted.wholeDrawIndices.value_or(0);
  shown.Counted.Agrees =
      counted.agreesWithTiming.has_value() ? static_cast<int>(*counted.agreesWithTiming) : -1;
  shown.Adapter = data.Adapter;
  shown.CountingDone = data.CountingDone;
  return shown;
}

bool TCurvesWindow::Follow(TCurvesData curves) {
  Shown now = Summary(curves);
  if (shown_.has_value() && *shown_ == now) {
    return false;
  }
  // The prediction depends on the counted part alone; a newly timed size keeps it.
  const bool keepPredictions = shown_.has_value() && shown_->Counted == now.Counted;
  if (keepPredictions) {
    curves.PredictedFan = std::move(data_.PredictedFan);
    curves.PredictedStaircase = std::move(data_.PredictedStaircase);
  } else if (predictor_) {
    predictor_(curves);
  }
  Show(std::move(curves));
  shown_ = std::move(now);
  return true;
}

void TCurvesWindow::Show(TCurvesData curves) {
  data_ = std::move(curves);
  shown_.reset();
  setWindowTitle(data_.Adapter.empty()
                     ? QString("Curves")
                     : QString("Curves - %1").arg(QString::fromStdString(data_.Adapter)));
  view_->Show(data_);
  ++redraws_;
  // Painted now, between two frames: a repaint left for the event loop would fall into the
  // next timed window.
  if (isVisible()) {
    view_->PaintNow();
  }
}

void TCurvesWindow::SavePictureClick() {
  QString path = AskPicturePath ? AskPicturePath(this) : QString();
  if (path.isEmpty()) {
    return;
  }
  // A name typed without an extension is a PNG picture, as the dialog offers first.
  if (QFileInfo(path).suffix().isEmpty()) {
    path += ".png";
  }
  const QString error = SaveCurvesPicture(data_, path);
  if (!error.isEmpty()) {
    const QByteArray text = error.toLocal8Bit();
    MessageBoxA(nullptr, text.constData(), "Ardentis", MB_ICONERROR | MB_OK);
  }
}

}  // namespace ardentis::app
