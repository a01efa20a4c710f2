#pragma once

// The Curves window: the three curves of the detection, resizable, with "Save picture..."
// and "Close". It follows the detection: Follow, called after every frame, redraws only when
// the summary of what the curves show has changed (a newly measured fan size, a count, a
// result, another adapter), so a sweep redraws once per measured size and never per frame;
// a redraw is painted before Follow returns, so no paint is left over for the frames after.

#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/CurvesCharts.h"
#include "app/CurvesSummary.h"
#include "app/CurvesView.h"

namespace ardentis::app {

// Where the Curves window's frame goes so that it covers nothing of the main window: right of
// the main window's frame where the screen's available area has room for it, else left of
// it, with the top edges level (moved up only as far as keeps it on the screen). Nothing where
// neither side has room; the window manager then places it.
std::optional<QPoint> CurvesWindowPlace(const QRect& mainFrame, const QSize& curvesFrame,
                                        const QRect& screen);

// The size the window would like: the three curves one above the other at a size that reads
// well.
inline constexpr QSize kCurvesWindowPreferredSize{760, 940};

// The size (without its frame, `decoration` being what the frame adds) the Curves window opens
// at on a screen whose available area is `screen`: its preferred size where the screen has room
// for it; else as high as the screen allows, and, where the charts would be too short in one
// column there, as wide as their two-column arrangement needs (`leastTwoColumns`, with the
// fan charts side by side). No wider than the room beside the main window's frame where that
// room holds the arrangement, so that the window can open beside it. Where even that does
// not fit, the curves scroll.
QSize CurvesWindowSize(const QRect& mainFrame, const QSize& decoration, const QRect& screen,
                       const QSize& leastOneColumn, const QSize& leastTwoColumns);

class TCurvesWindow : public QWidget {
  Q_OBJECT
 public:
  // Given a parent it stays above it and closes with it. Deletes itself once closed.
  explicit TCurvesWindow(QWidget* parent = nullptr);
  ~TCurvesWindow() override;

  // Fills the data's predicted curves from its counts (TCurvesData::PredictedFan and
  // PredictedStaircase); run when the counted part changes, not for every redraw.
  using Predictor = std::function<void(TCurvesData& data)>;
  void SetPredictor(Predictor predictor) { predictor_ = std::move(predictor); }

  // Redraws when `now` differs from what is shown, from the data `gather` makes then (it is
  // not called otherwise); true when it redrew. `now` summarizes what `gather` would make.
  bool Follow(const TCurvesSummary& now, const std::function<TCurvesData()>& gather);
  // The same for data at hand.
  bool Follow(TCurvesData curves);
  // Redraws from the data, whatever is shown.
  void Show(TCurvesData curves);

  const TCurvesData& Data() const { return data_; }
  TCurvesView* View() const { return view_; }
  // Where the view scrolls when the window is smaller than the view's least size.
  QScrollArea* ViewArea() const { return viewArea_; }
  // The least window size at which the curves need no scrolling, in one column or in two.
  QSize LeastSize(int columns) const;
  // How often the curves were drawn anew.
  std::size_t Redraws() const { return redraws_; }

  // Asks for a file name and saves the picture; errors in a message box.
  void SavePictureClick();
  // Where "Save picture..." asks; a test replaces it. An empty answer cancels.
  std::function<QString(QWidget* parent)> AskPicturePath;

  QPushButton* SavePictureButton;
  QPushButton* CloseButton;

  // Curves windows that exist now (not yet deleted).
  static int Alive();

 private:
  void resizeEvent(QResizeEvent* event) override;
  void FitView();

  TCurvesView* view_;
  QScrollArea* viewArea_;
  TCurvesData data_;
  std::optional<TCurvesSummary> shown_;
  Predictor predictor_;
  std::size_t redraws_ = 0;
};

}  // namespace ardentis::app
