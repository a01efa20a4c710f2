#pragma once

// The Meshes window of "Measure mesh...": the table of a mesh file drawn on the adapter (one
// row per mesh and layout, as batch mode prints it), what the profile could do with it, and
// "Save tuned mesh...", which writes the file again with only its triangle order changed.

#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "states/MeshInput.h"
#include "states/MeshMeasurement.h"

namespace ardentis::app {

// Where the Meshes window, `meshesFrame` with its frame, opens: beside the main window's frame
// where the screen has room (as the Curves window), else under it, moved up as far as keeps it
// on the screen and centred on it, so that the main window's controls stay in view.
QPoint MeshWindowPlace(const QRect& mainFrame, const QSize& meshesFrame, const QRect& screen);

class TMeshWindow : public QWidget {
  Q_OBJECT
 public:
  // Given a parent it stays above it and closes with it. Deletes itself once closed.
  explicit TMeshWindow(QWidget* parent = nullptr);

  // Shows the file's measurement; `note` says what the table lacks and why (empty: nothing).
  void Show(TMeshInput input, TMeasuredMeshFile measured, bool tuned, const QString& note);

  QTableWidget* Table() const { return table_; }
  QLabel* Note() const { return note_; }
  QPushButton* SaveTunedButton() const { return saveTuned_; }

  // Writes the tuned order into `path` in the file's own format; empty, or why not.
  std::string SaveTunedTo(const std::string& path) const;
  // Asks for a file name and saves; a refusal in a message box.
  void SaveTunedClick();
  // Where "Save tuned mesh..." asks; a test replaces it. An empty answer cancels.
  std::function<QString(QWidget* parent)> AskTunedPath;

 private:
  QLabel* note_;
  QTableWidget* table_;
  QPushButton* saveTuned_;
  TMeshInput input_;
  TMeasuredMeshFile measured_;
  bool tuned_ = false;
};

}  // namespace ardentis::app
