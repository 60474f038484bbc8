#pragma once
// The game list: a single-selection list whose rows each carry a game entry, and which takes
// files dropped on it. A selection can be changed by the user but never cleared by the user.
#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/game.h"

namespace tarvos::qt {

class GameListWidget final : public QListWidget {
public:
  explicit GameListWidget(QWidget* parent);

  // Called with the local paths of files dropped on the list, in drop order, as the file
  // system names them (8-bit).
  std::function<void(const std::vector<std::string>&)> onFilesDropped;
  // Called for the Delete key pressed in the list.
  std::function<void()> onDeleteKey;

  static GameEntry* entryOf(const QListWidgetItem* item);
  static void setEntryOf(QListWidgetItem* item, GameEntry* entry);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
};

// The local paths among the urls of a drag, in order; empty when there is none.
std::vector<std::string> localPathsOf(const QMimeData* mime);

}  // namespace tarvos::qt
