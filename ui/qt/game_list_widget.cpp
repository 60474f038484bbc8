/*
 * Extends Qt's list with entry pointers on its rows, and hands dropped files and the Delete key to
 * callbacks instead of changing rows itself. The drag and drop handlers share one test,
 * localPathsOf, so a drag is shown as welcome exactly when its drop would be taken. The entries
 * are stored as raw pointers, which the list neither owns nor deletes.
 */
#include "ui/qt/game_list_widget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace tarvos::qt {
namespace {

// Item data role that holds the row's entry.
constexpr int kEntryRole = Qt::UserRole + 1;

}  // namespace

std::vector<std::string> localPathsOf(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    if (!path.isEmpty()) paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
  }
  return paths;
}

GameListWidget::GameListWidget(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragDropMode(QAbstractItemView::DropOnly);
  setAcceptDrops(true);
  // Drag events arrive at the viewport of a scroll area, so it has to accept drops as well.
  viewport()->setAcceptDrops(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
}

GameEntry* GameListWidget::entryOf(const QListWidgetItem* item) {
  if (item == nullptr) return nullptr;
  // A row that was never given an entry holds an invalid variant, which reads as 0 and so gives
  // null.
  return reinterpret_cast<GameEntry*>(item->data(kEntryRole).value<quintptr>());
}

void GameListWidget::setEntryOf(QListWidgetItem* item, GameEntry* entry) {
  if (item != nullptr) item->setData(kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}

namespace {

// A drag is taken, as a copy, while it carries local files.
void acceptLocalFiles(QDragMoveEvent* event) {
  if (!localPathsOf(event->mimeData()).empty()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace

void GameListWidget::dragEnterEvent(QDragEnterEvent* event) { acceptLocalFiles(event); }

void GameListWidget::dragMoveEvent(QDragMoveEvent* event) { acceptLocalFiles(event); }

// The base class is not called, so Qt adds no rows of its own for the drop.
void GameListWidget::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = localPathsOf(event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (onFilesDropped) onFilesDropped(paths);
}

void GameListWidget::keyPressEvent(QKeyEvent* event) {
  // The Delete key of the keypad carries KeypadModifier, which is masked out so that it works too;
  // Shift+Delete and the like go to the base class.
  if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    if (onDeleteKey) onDeleteKey();
    return;
  }
  QListWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags GameListWidget::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
  // The user picks a row; a click beside the rows or a Ctrl+click on the selected row leaves
  // the selection as it is instead of clearing it.
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
  if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
    // ClearAndSelect leaves exactly the row at index selected.
    return QItemSelectionModel::ClearAndSelect;
  }
  return flags;
}

}  // namespace tarvos::qt
