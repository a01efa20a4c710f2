/*
 * Shows the measurement of one mesh file as a table and can write that file again with its
 * triangles in the tuned order. The constructor builds the widgets once, and Show then takes over
 * the file's input and measurement and refills the table from them. Saving works from that same
 * stored state, so Show has to run first: until it has stored a tuned measurement, a save is
 * refused. A save passes its checks, builds the whole output in memory and only then touches the
 * target path.
 */
#include "app/MeshWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/CurvesWindow.h"
#include "platform/win/MessageBox.h"
#include "results/MeshTable.h"
#include "tune/TunedFile.h"

namespace ardentis::app {

namespace {

QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The dialog's answer; the file's own extension where none was typed.
QString AskWithDialog(QWidget* parent, const QString& original) {
  const QFileInfo info(original);
  // The suffix is what follows the last dot and the complete base name all before it, so
  // "part.v2.obj" is suggested as "part.v2-tuned.obj" in the same folder.
  const QString suggested =
      info.dir().filePath(info.completeBaseName() + "-tuned." + info.suffix());
  return QFileDialog::getSaveFileName(parent, "Save tuned mesh", suggested);
}

}  // namespace

QPoint MeshWindowPlace(const QRect& mainFrame, const QSize& meshesFrame, const QRect& screen) {
  if (const std::optional<QPoint> beside = CurvesWindowPlace(mainFrame, meshesFrame, screen)) {
    return *beside;
  }
  // QRect::right() is the last column inside the rectangle, hence the + 1. On a screen of columns
  // 0 to 1919, a 900 wide window under a frame centred at 300 would start at -150 and is moved to
  // 0. The std::max keeps the upper bound from falling below the lower one, which std::clamp
  // requires, so a window wider than the screen starts at its left edge.
  const int x = std::clamp(mainFrame.center().x() - meshesFrame.width() / 2, screen.left(),
                           std::max(screen.left(), screen.right() + 1 - meshesFrame.width()));
  // With a screen of rows 0 to 1079, a main frame ending at row 899 and a window 360 high, the
  // wanted 900 is cut to 720 and the window overlaps the main one.
  const int y = std::clamp(mainFrame.bottom() + 1, screen.top(),
                           std::max(screen.top(), screen.bottom() + 1 - meshesFrame.height()));
  return QPoint(x, y);
}

TMeshWindow::TMeshWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("MeshWindow");
  // Closing deletes the object, so it must live on the heap, and an outside pointer to it has to
  // notice the deletion, as TMainForm's QPointer does.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Meshes");
  note_ = new QLabel(this);
  note_->setObjectName("MeshNote");
  note_->setWordWrap(true);
  note_->setTextFormat(Qt::PlainText);
  table_ = new QTableWidget(this);
  table_->setObjectName("MeshTable");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  saveTuned_ = new QPushButton("Save tuned mesh...", this);
  saveTuned_->setObjectName("SaveTunedButton");
  saveTuned_->setToolTip("Write the file again with its triangles in the tuned order");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("CloseButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(saveTuned_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  connect(saveTuned_, &QPushButton::clicked, this, [this] { SaveTunedClick(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // The path is read when the question is asked, not here, where input_ is still empty.
  AskTunedPath = [this](QWidget* dialogParent) {
    return AskWithDialog(dialogParent, Text(input_.Path));
  };
  resize(900, 320);
}

void TMeshWindow::Show(TMeshInput input, TMeasuredMeshFile measured, bool tuned,
                       const QString& note) {
  input_ = std::move(input);
  measured_ = std::move(measured);
  tuned_ = tuned;
  setWindowTitle("Meshes - " + QFileInfo(Text(input_.Path)).fileName());
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  const TMeshTable table = MeshTable(measured_.Meshes, tuned_);
  // clear() drops the items and header labels of an earlier measurement but keeps the dimensions,
  // so both counts are set anew before labels and cells go in.
  table_->clear();
  table_->setColumnCount(static_cast<int>(table.Header.size()));
  table_->setRowCount(static_cast<int>(table.Rows.size()));
  QStringList header;
  for (const std::string& name : table.Header) {
    header << Text(name);
  }
  table_->setHorizontalHeaderLabels(header);
  for (std::size_t r = 0; r < table.Rows.size(); ++r) {
    for (std::size_t c = 0; c < table.Rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(Text(table.Rows[r][c]));
      item->setTextAlignment(Qt::AlignVCenter |
                             (table.RightAligned[c] ? Qt::AlignRight : Qt::AlignLeft));
      // The table takes ownership of the item.
      table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  table_->resizeColumnsToContents();
  saveTuned_->setEnabled(tuned_);
}

std::string TMeshWindow::SaveTunedTo(const std::string& path) const {
  if (!tuned_) {
    return "the mesh was not tuned: the profile has no model for both layouts";
  }
  tune::TunedOutput written;
  // Each of the three steps may refuse by throwing NotTunable. The write stays behind the try
  // block, so a refusal leaves the target as it was; other exceptions pass through to the caller.
  try {
    tune::CheckTunable(input_.Format, input_.Bytes, input_.Contents);
    tune::CheckTunedOutput(input_.Format, input_.Bytes, input_.Contents, input_.Path, path);
    written = tune::RewriteTunedFile(input_.Format, input_.Bytes, input_.Contents,
                                     measured_.TunedOrders, input_.Path);
  } catch (const tune::NotTunable& refused) {
    return "cannot tune '" + input_.Path + "': " + refused.what() + "; nothing written";
  }
  return tune::WriteTunedOutput(path, written);
}

void TMeshWindow::SaveTunedClick() {
  // Calling an empty std::function would throw, so an unset AskTunedPath counts as a cancel.
  const QString path = AskTunedPath ? AskTunedPath(this) : QString();
  if (path.isEmpty()) {
    return;
  }
  const std::string error = SaveTunedTo(path.toLocal8Bit().toStdString());
  if (!error.empty()) {
    MessageBoxA(nullptr, error.c_str(), "Ardentis", MB_ICONERROR | MB_OK);
  }
}

}  // namespace ardentis::app
