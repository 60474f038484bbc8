#include "ui/qt/qt_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include "core/game.h"
#include "files/utf8.h"
#include "ui/dialog_template.h"
#include "ui/qt/game_list_widget.h"
#include "ui/qt/template_dialog.h"
#include "ui/qt/up_down_control.h"

// Resources of a static library have to be registered by hand; the macro needs the global
// namespace.
static void registerIconResources() { Q_INIT_RESOURCE(icons); }

namespace tarvos::qt {
namespace {

// Calls back when the watched widget loses the focus, except to a popup (a context menu), which
// does not take the focus from the edit.
class FocusLossFilter final : public QObject {
public:
  FocusLossFilter(QObject* parent, std::function<void()> callback)
      : QObject(parent), callback_(std::move(callback)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      callback_();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> callback_;
};

// Lets only digits be typed; text set by the program or pasted is taken as it is.
class DigitsOnlyFilter final : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool command =
          (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
      const QString text = key->text();
      if (!command && !text.isEmpty() && text.at(0).isPrint() &&
          std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isDigit() || c.unicode() > 0x7F; })) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Titles are 8-bit texts and "|" ends a title in the database file: what the user types or
// pastes loses characters that are not Latin-1 and every "|".
void keepTitleCharacters(QLineEdit* edit, const QString& text) {
  QString kept;
  int cursor = edit->cursorPosition();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (isTitleCharacter(c.unicode())) {
      kept += c;
    } else if (i < edit->cursorPosition()) {
      --cursor;
    }
  }
  if (kept == text) return;
  edit->setText(kept);
  edit->setCursorPosition(cursor);
}

std::string toLatin1(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromLatin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// File names are UTF-8 on this platform; a name in another encoding shows byte for byte.
QString fromFileNameText(const std::string& text) {
  return isValidUtf8(text) ? QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                           : fromLatin1(text);
}

// The static that shows the selected game's file name; every other text is 8-bit Latin-1.
bool showsFileName(int controlId) { return controlId == IDC_FILE_NAME; }

QIcon topLeftIcon(const char* resource) {
  // The button shows the picture in the top-left 16 x 16 pixels of the image.
  return QIcon(QPixmap(QString::fromLatin1(resource)).copy(0, 0, 16, 16));
}

// Fonts differ in how wide their labels are against their average character: the horizontal
// unit grows, for the whole window alike, until every label and check box of the template shows
// its whole text.
DialogBaseUnits widenedToFitTexts(DialogBaseUnits base, const QWidget& window) {
  const QFontMetrics metrics = window.fontMetrics();
  const int limit = base.averageCharWidth * 2;
  for (const ControlTemplate& t : kDialogTemplate) {
    const QString text = QString::fromUtf8(t.text);
    if (text.isEmpty()) continue;
    int needed = 0;
    if (t.kind == ControlKind::Static) {
      needed = metrics.horizontalAdvance(text);
    } else if (t.kind == ControlKind::CheckBox) {
      QCheckBox probe(text);
      probe.setFont(window.font());
      needed = probe.sizeHint().width();
    } else {
      continue;
    }
    while (unitsToPixelsX(base, t.width) < needed && base.averageCharWidth < limit) ++base.averageCharWidth;
  }
  return base;
}

}  // namespace

QtWindow::QtWindow() : dialog_(std::make_unique<TemplateDialog>()) {
  registerIconResources();
  createControls();
}

QtWindow::~QtWindow() {
  while (waitCursors_ > 0) endWaitCursor();
}

void QtWindow::createControls() {
  TemplateDialog* dialog = dialog_.get();
  QIcon applicationIcon;
  applicationIcon.addPixmap(QPixmap(QString::fromLatin1(kApplicationIcon32)));
  applicationIcon.addPixmap(QPixmap(QString::fromLatin1(kApplicationIcon16)));
  dialog->setWindowIcon(applicationIcon);

  baseUnits_ = widenedToFitTexts(baseUnitsOf(dialog->fontMetrics()), *dialog);
  dialog->setFixedSize(unitsToPixelsX(baseUnits_, kDialogWidthUnits),
                       unitsToPixelsY(baseUnits_, kDialogHeightUnits));

  dialog->onEnter = [this] { deliver([](WindowEvents& e) { e.onCommand(kCommandOk, Notification::None); }); };
  dialog->onEscape = [this] { deliver([](WindowEvents& e) { e.onCancel(); }); };
  dialog->onCloseRequest = [this] { deliver([](WindowEvents& e) { e.onClose(); }); };

  QWidget* groupBox = nullptr;
  for (const ControlTemplate& t : kDialogTemplate) {
    const int id = t.id;
    const QString text = QString::fromUtf8(t.text);
    QWidget* widget = nullptr;
    switch (t.kind) {
      case ControlKind::ListBox: {
        list_ = new GameListWidget(dialog);
        list_->onFilesDropped = [this](const std::vector<std::string>& paths) {
          deliver([&paths](WindowEvents& e) { e.onDropFiles(paths); });
        };
        list_->onDeleteKey = [this, id] {
          deliver([id](WindowEvents& e) { e.onCommand(id, Notification::DeleteKey); });
        };
        QObject::connect(list_, &QListWidget::itemSelectionChanged, dialog, [this, id] {
          deliver([id](WindowEvents& e) { e.onCommand(id, Notification::SelectionChanged); });
        });
        widget = list_;
        break;
      }
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, dialog);
        button->setAutoDefault(false);
        button->setDefault(false);
        if (t.styles & kIconImage) {
          button->setIcon(topLeftIcon(id == IDC_ADD_FILES ? kAddFilesIcon : kRemoveIcon));
          button->setIconSize(QSize(16, 16));
        }
        QObject::connect(button, &QPushButton::clicked, dialog, [this, id] {
          deliver([id](WindowEvents& e) { e.onCommand(id, Notification::Clicked); });
        });
        widget = button;
        break;
      }
      case ControlKind::UpDown: {
        auto* upDown = new UpDownControl(dialog);
        upDown->onStep = [this](int delta) { deliver([delta](WindowEvents& e) { e.onUpDown(delta); }); };
        widget = upDown;
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, dialog);
        if (t.styles & kLeftText) box->setLayoutDirection(Qt::RightToLeft);
        // The box toggles itself on the click; the rules hear of it afterwards.
        QObject::connect(box, &QCheckBox::clicked, dialog, [this, id] {
          deliver([id](WindowEvents& e) { e.onCommand(id, Notification::Clicked); });
        });
        widget = box;
        break;
      }
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, dialog);
        if (t.styles & kDigitsOnly) edit->installEventFilter(new DigitsOnlyFilter(edit));
        if (id == IDC_TITLE) {
          QObject::connect(edit, &QLineEdit::textEdited, edit,
                           [edit](const QString& typed) { keepTitleCharacters(edit, typed); });
          edit->installEventFilter(new FocusLossFilter(edit, [this, id] {
            deliver([id](WindowEvents& e) { e.onCommand(id, Notification::KillFocus); });
          }));
        }
        widget = edit;
        break;
      }
      case ControlKind::Static: {
        auto* label = new QLabel(text, dialog);
        label->setTextFormat(Qt::PlainText);
        const Qt::Alignment horizontal = (t.styles & kAlignRight)    ? Qt::AlignRight
                                         : (t.styles & kAlignCenter) ? Qt::AlignHCenter
                                                                     : Qt::AlignLeft;
        label->setAlignment(horizontal | Qt::AlignVCenter);
        widget = label;
        break;
      }
      case ControlKind::GroupBox:
        groupBox = new QGroupBox(text, dialog);
        widget = groupBox;
        break;
    }
    widget->setGeometry(unitsToPixels(baseUnits_, t.x, t.y, t.width, t.height));
    if (id != kNoControlId) {
      widget->setObjectName(QStringLiteral("control%1").arg(id));
      controls_[id] = widget;
    }
    templateControls_.push_back(widget);
  }
  // The frame is drawn behind the panel it surrounds and takes no clicks from it.
  if (groupBox != nullptr) groupBox->lower();

  // The controls that show only an icon or a sign say what they do.
  static constexpr struct {
    int id;
    const char* tip;
  } kToolTips[] = {
      {IDC_ADD_FILES, "Add files: choose SNES ROM files to add to the list"},
      {IDC_REMOVE, "Remove the selected game from the list"},
      {IDC_MOVE, "Move the selected game up or down"},
      {IDC_QUICK_BUILD, "Build Tarvos.GBA in the working directory"},
  };
  for (const auto& [id, tip] : kToolTips) controls_[id]->setToolTip(QString::fromUtf8(tip));
}

void QtWindow::deliver(const std::function<void(WindowEvents&)>& call) {
  if (events_ != nullptr && !dialog_->ended()) call(*events_);
}

QDialog* QtWindow::dialog() const { return dialog_.get(); }

QListWidget* QtWindow::gameList() const { return list_; }

QWidget* QtWindow::control(int controlId) const {
  const auto found = controls_.find(controlId);
  return found == controls_.end() ? nullptr : found->second;
}

// The window.

void QtWindow::runModal(WindowEvents& events) {
  events_ = &events;
  starting_ = true;
  events.onInitDialog();
  starting_ = false;
  if (!dialog_->ended()) {
    if (const QScreen* screen = dialog_->screen()) {
      QRect frame = dialog_->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      dialog_->move(frame.topLeft());
    }
    // What the start-up had to say shows over the window, once the window is there.
    if (!pendingBoxes_.empty()) {
      QTimer::singleShot(0, dialog_.get(), [this] { showPendingMessageBoxes(); });
    }
    dialog_->exec();
  }
  // A window that ended before it showed still says what it had to say.
  showPendingMessageBoxes();
  events_ = nullptr;
}

void QtWindow::showPendingMessageBoxes() {
  std::vector<MessageBoxCall> boxes;
  boxes.swap(pendingBoxes_);
  for (const MessageBoxCall& call : boxes) showMessageBox(call);
}

void QtWindow::setWindowTitle(const std::string& title) { dialog_->setWindowTitle(fromLatin1(title)); }

void QtWindow::endDialog() { dialog_->end(); }

void QtWindow::postClose() {
  QMetaObject::invokeMethod(
      dialog_.get(), [this] { deliver([](WindowEvents& e) { e.onClose(); }); }, Qt::QueuedConnection);
}

// The game list. The program's own changes are never reported as selection changes, and the
// selected row is set explicitly after each change so that it is the same row as before.

int QtWindow::addRow(const std::string& label) {
  const QSignalBlocker blocker(list_);
  list_->addItem(fromLatin1(label));
  return list_->count() - 1;
}

void QtWindow::insertRow(int index, const std::string& label) {
  const int selected = selectedRow();
  if (index < 0 || index > list_->count()) index = list_->count();
  const QSignalBlocker blocker(list_);
  list_->insertItem(index, fromLatin1(label));
  if (selected >= 0) selectRow(selected >= index ? selected + 1 : selected);
}

void QtWindow::deleteRow(int index) {
  if (index < 0 || index >= list_->count()) return;
  const int selected = selectedRow();
  const QSignalBlocker blocker(list_);
  delete list_->takeItem(index);
  selectRow(selected == index ? -1 : selected > index ? selected - 1 : selected);
}

void QtWindow::resetRows() {
  const QSignalBlocker blocker(list_);
  list_->clear();
  list_->selectionModel()->clear();
}

int QtWindow::rowCount() const { return list_->count(); }

void QtWindow::setRowData(int index, GameEntry* entry) {
  GameListWidget::setEntryOf(list_->item(index), entry);
}

GameEntry* QtWindow::rowData(int index) const { return GameListWidget::entryOf(list_->item(index)); }

int QtWindow::selectedRow() const {
  const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void QtWindow::selectRow(int index) {
  const QSignalBlocker blocker(list_);
  if (index < 0 || index >= list_->count()) {
    list_->selectionModel()->clear();
    return;
  }
  list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  list_->scrollToItem(list_->item(index));
}

// Controls.

void QtWindow::setText(int controlId, const std::string& text) {
  QWidget* widget = control(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(fromLatin1(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (showsFileName(controlId)) {
      // A name too long for the static is shortened in the middle, where names tend to differ
      // least; the whole name is the tooltip.
      fileNameText_ = text;
      const QString name = fromFileNameText(text);
      label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, label->contentsRect().width()));
      label->setToolTip(name);
    } else {
      label->setText(fromLatin1(text));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(fromLatin1(text));
  }
}

std::string QtWindow::getText(int controlId, int limit) const {
  QWidget* widget = control(controlId);
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    text = edit->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    text = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text();
  }
  if (showsFileName(controlId)) {
    // Only the program sets this static: give back its bytes, whatever their encoding.
    const std::size_t keep = limit > 1 ? static_cast<std::size_t>(limit - 1) : 0;
    return fileNameText_.substr(0, keep);
  }
  std::string bytes = toLatin1(text);
  const std::size_t keep = limit > 1 ? static_cast<std::size_t>(limit - 1) : 0;
  if (bytes.size() > keep) bytes.resize(keep);
  return bytes;
}

void QtWindow::setTextLimit(int controlId, int limit) {
  if (auto* edit = qobject_cast<QLineEdit*>(control(controlId))) {
    edit->setMaxLength(limit > 0 ? limit : 32767);
  }
}

void QtWindow::enable(int controlId, bool enabled) {
  if (QWidget* widget = control(controlId)) widget->setEnabled(enabled);
}

bool QtWindow::isEnabled(int controlId) const {
  QWidget* widget = control(controlId);
  return widget != nullptr && widget->isEnabledTo(dialog_.get());
}

void QtWindow::setCheck(int controlId, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(control(controlId))) box->setChecked(checked);
}

bool QtWindow::isChecked(int controlId) const {
  auto* box = qobject_cast<QCheckBox*>(control(controlId));
  return box != nullptr && box->isChecked();
}

void QtWindow::setFocus(int controlId) {
  if (QWidget* widget = control(controlId)) widget->setFocus(Qt::OtherFocusReason);
}

// Feedback.

void QtWindow::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  MessageBoxCall call{text, caption, icon};
  if (call.caption.empty()) {
    const QString name = QCoreApplication::applicationName();
    call.caption = name.isEmpty() ? std::string("tarvos") : toLatin1(name);
  }
  if (starting_) {
    pendingBoxes_.push_back(std::move(call));
    return;
  }
  showMessageBox(call);
}

void QtWindow::showMessageBox(const MessageBoxCall& call) {
  if (messageBoxHook_) {
    messageBoxHook_(call);
    return;
  }
  const MessageIcon icon = call.icon;
  const QMessageBox::Icon shown = icon == MessageIcon::Stop          ? QMessageBox::Critical
                                  : icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                                                     : QMessageBox::NoIcon;
  // Messages name files, whose names are UTF-8.
  // Over the window while it shows; a box without a parent is centred on the screen.
  QWidget* parent = dialog_->isVisible() ? dialog_.get() : nullptr;
  QMessageBox box(shown, fromLatin1(call.caption), fromFileNameText(call.text), QMessageBox::Ok, parent);
  // Messages name files, whose names may look like markup: show them as they are.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtWindow::beep() {
  if (beepHook_) {
    beepHook_();
  } else {
    QApplication::beep();
  }
}

void QtWindow::beginWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++waitCursors_;
}

void QtWindow::endWaitCursor() {
  if (waitCursors_ == 0) return;
  QApplication::restoreOverrideCursor();
  --waitCursors_;
}

// File dialogs.

std::optional<OpenFileChoice> QtWindow::openFileDialog(FileDialogRecord& record) {
  const FileDialogRequest request{FileDialogRequest::Kind::Open, record, std::string()};
  std::optional<FileDialogAnswer> answer =
      answerer_ ? answerer_(request) : runFileDialog(dialog_.get(), request);
  if (!answer || answer->paths.empty()) return std::nullopt;
  if (answer->filterIndex > 0) record.filterIndex = answer->filterIndex;
  if (!record.multiSelect) answer->paths.resize(1);
  return splitChosenPaths(answer->paths);
}

bool QtWindow::saveFileDialog(FileDialogRecord& record, std::string& path) {
  const FileDialogRequest request{FileDialogRequest::Kind::Save, record, path};
  const std::optional<FileDialogAnswer> answer =
      answerer_ ? answerer_(request) : runFileDialog(dialog_.get(), request);
  if (!answer || answer->paths.empty()) return false;
  if (answer->filterIndex > 0) record.filterIndex = answer->filterIndex;
  path = withDefaultExtension(answer->paths.front(), record.defaultExtension);
  return true;
}

}  // namespace tarvos::qt
