#pragma once

// The Curves window: the three curves of the detection, resizable, with "Save picture..."
// and "Close". It follows the detection: Follow, called after every frame, redraws only when
// the record has changed in a way a curve shows (a newly measured fan size, a count, a
// result, another adapter), so a sweep redraws once per measured size and never per frame;
// a redraw is painted before Follow returns, so no paint is left over for the frames after.

#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/CurvesCharts.h"
#include "app/CurvesView.h"

namespace ardentis::app {

// Where the Curves window's frame goes so that it covers nothing of the main window: right of
// the main window's frame where the screen's available area has room for it, else left of
// it, with the top edges level (moved up only as far as keeps it on the screen). Nothing where
// neither side has room; the window manager then places it.
std::optional<QPoint> CurvesWindowPlace(const QRect& mainFrame, const QSize& curvesFrame,
                                        const QRect& screen);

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

  // Redraws from the data when it differs from what is shown; true when it redrew.
  bool Follow(TCurvesData curves);
  // Redraws from the data, whatever is shown.
  void Show(TCurvesData curves);

  const TCurvesData& Data() const { return data_; }
  TCurvesView* View() const { return view_; }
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
  // What of a record the curves show, compared cheaply: the number of points in each curve,
  // the results, the adapter.
  struct TimedShown {
    std::size_t Rates = 0, StrategyRates = 0;
    std::uint32_t Size = 0;
    double Threshold = 0;
    std::optional<analysis::CachePolicy> Strategy;
    bool operator==(const TimedShown&) const = default;
  };
  struct CountedShown {
    std::size_t Fan = 0, Staircase = 0;
    int Kind = -1, Agrees = -1;
    std::optional<analysis::CachePolicy> Policy;
    std::uint32_t CacheSize = 0, Batch = 0, Distinct = 0, Whole = 0;
    bool operator==(const CountedShown&) const = default;
  };
  struct Shown {
    TimedShown Timed;
    CountedShown Counted;
    std::string Adapter;
    bool CountingDone = false;
    bool operator==(const Shown&) const = default;
  };
  static Shown Summary(const TCurvesData& data);

  TCurvesView* view_;
  TCurvesData data_;
  std::optional<Shown> shown_;
  Predictor predictor_;
  std::size_t redraws_ = 0;
};

}  // namespace ardentis::app
