#include "app/CurvesWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QResizeEvent>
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

QSize CurvesWindowSize(const QRect& mainFrame, const QSize& decoration, const QRect& screen,
                       const QSize& leastOneColumn, const QSize& leastTwoColumns) {
  const QSize room = screen.size() - decoration;
  const int beside =
      std::max(screen.right() - mainFrame.right(), mainFrame.left() - screen.left()) -
      decoration.width();
  const int height = std::min(kCurvesWindowPreferredSize.height(), room.height());
  const QSize least = height < leastOneColumn.height() && room.width() >= leastTwoColumns.width()
                          ? leastTwoColumns
                          : leastOneColumn;
  int width = std::max(kCurvesWindowPreferredSize.width(), least.width());
  width = std::min(width, beside >= least.width() ? beside : room.width());
  return QSize(std::max(width, 1), std::max(height, 1));
}

int TCurvesWindow::Alive() {
  return alive.load();
}

TCurvesWindow::TCurvesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      SavePictureButton(new QPushButton("Save picture...", this)),
      CloseButton(new QPushButton("Close", this)),
      view_(new TCurvesView()),
      viewArea_(new QScrollArea(this)) {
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
  // On a screen too small for the curves at their least size, they scroll rather than lose
  // their titles and units.
  viewArea_->setObjectName("CurvesViewArea");
  viewArea_->setFrameShape(QFrame::NoFrame);
  viewArea_->setWidgetResizable(true);
  viewArea_->setWidget(view_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(viewArea_, 1);
  layout->addLayout(buttons);
  resize(kCurvesWindowPreferredSize);

  connect(SavePictureButton, &QPushButton::clicked, this, [this] { SavePictureClick(); });
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

TCurvesWindow::~TCurvesWindow() {
  --alive;
}

QSize TCurvesWindow::LeastSize(int columns) const {
  const QSize chart = view_->ChartLeastSize(std::min(columns, 2));
  const int rows = columns >= 2 ? 2 : 3;
  const QSize extra = size() - viewArea_->maximumViewportSize();
  return QSize(std::min(columns, 2) * chart.width(),
               rows * chart.height() + view_->Heading()->height()) +
         extra + QSize(24, 24);
}

void TCurvesWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitView();
}

void TCurvesWindow::FitView() {
  view_->FitTo(viewArea_->maximumViewportSize());
  // The charts take their places now, in a view no larger than the area or their least size,
  // so that a paint draws them where they stay.
  view_->layout()->activate();
  view_->resize(viewArea_->viewport()->size().expandedTo(view_->minimumSizeHint()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool TCurvesWindow::Follow(const TCurvesSummary& now, const std::function<TCurvesData()>& gather) {
  if (shown_.has_value() && *shown_ == now) {
    return false;
  }
  TCurvesData curves = gather();
  // The prediction depends on the counted part alone; a newly timed size keeps it.
  const bool keepPredictions = shown_.has_value() && shown_->Counted == now.Counted;
  if (keepPredictions) {
    curves.PredictedFan = std::move(data_.PredictedFan);
    curves.PredictedStaircase = std::move(data_.PredictedStaircase);
  } else if (predictor_) {
    predictor_(curves);
  }
  Show(std::move(curves));
  shown_ = now;
  return true;
}

bool TCurvesWindow::Follow(TCurvesData curves) {
  const TCurvesSummary now = SummarizeCurves(curves.Record, curves.Adapter, curves.CountingDone);
  return Follow(now, [&curves] { return std::move(curves); });
}

void TCurvesWindow::Show(TCurvesData curves) {
  data_ = std::move(curves);
  shown_.reset();
  setWindowTitle(data_.Adapter.empty()
                     ? QString("Curves")
                     : QString("Curves - %1").arg(QString::fromStdString(data_.Adapter)));
  view_->Show(data_);
  FitView();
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
