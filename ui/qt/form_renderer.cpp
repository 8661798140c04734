#include "form_renderer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/access_keys.h"
#include "app/option_tab_stops.h"
#include "common/message_box.h"

namespace tiltdesk {
namespace {

const char kAddFolderEntry[] = "Add folder\u2026";

// A progress bar runs from 0 to this, the model's percentage.
constexpr int kProgressFull = 100;
// The form is laid out in twips; a pixel is 15 of them at the 96 dots per inch it was drawn at.
constexpr int kTwipsPerPixel = 15;
// The classic dialog font's size on this toolkit's point scale.
constexpr double kFormFontPoints = 7.5;

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

// Text boxes get the core's CR LF line ends; the widgets want plain line feeds.
QString TextBoxText(const std::string& s) {
  QString t = Text(s);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

QStringList Items(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << Text(item);
  return list;
}

// A plain sans serif as wide as the classic 8-point dialog font, so that captions fit the places
// designed for it.
QFont FormFont(const QFont& base) {
  QFont font = base;
  font.setFamilies(
      {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(kFormFontPoints);
  font.setWeight(QFont::Normal);
  return font;
}

// Keys that move through a closed drop-down list, as opposed to opening or choosing.
bool MovesThroughList(const QKeyEvent& key) {
  if (key.modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      // Typing a letter jumps to the entry it begins.
      return !key.text().isEmpty() && key.text().at(0).isPrint() && key.key() != Qt::Key_Space;
  }
}

bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// The width that a closed drop-down list has for the text of its entry.
int DropDownTextWidth(QComboBox* list) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = false;
  option.frame = true;
  const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, list);
  // The field's text keeps a little off its edges, and a list never shortens an entry to nothing.
  constexpr int kTextInsetPixels = 4;
  constexpr int kNarrowestTextPixels = 16;
  return std::max(field.width() - kTextInsetPixels, kNarrowestTextPixels);
}

int MouseButtonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

int ShiftState(Qt::KeyboardModifiers modifiers) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift += 1;
  if (modifiers & Qt::ControlModifier) shift += 2;
  if (modifiers & Qt::AltModifier) shift += 4;
  return shift;
}

}  // namespace

int TwipsToPixels(int twips) {
  return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel)));
}

QRect ControlRect(const Control& c) {
  return QRect(TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width),
               TwipsToPixels(c.height));
}

int TextBoxHeight(const Control& box, const std::string& text) {
  // A box like the one the form gets, for its frame and margins.
  QPlainTextEdit probe;
  const QFont font = FormFont(QApplication::font());
  probe.setFont(font);
  const qreal margin = probe.document()->documentMargin();
  const qreal width = TwipsToPixels(box.width) - 2 * probe.frameWidth() - 2 * margin;
  QTextOption option;
  option.setWrapMode(probe.wordWrapMode());
  qreal height = 0;
  for (const QString& paragraph : TextBoxText(text).split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      height += line.height();
    }
    layout.endLayout();
  }
  // A pixel to spare, so that rounding never leaves the last line a scroll away.
  const int pixels = static_cast<int>(std::ceil(height + 2 * margin + 2 * probe.frameWidth())) + 1;
  return pixels * kTwipsPerPixel;
}

QString ControlObjectName(const std::string& name, int index) {
  QString objectName = Text(name);
  if (index >= 0) objectName += QLatin1Char('_') + QString::number(index);
  return objectName;
}

FormRenderer::FormRenderer(Form& form, QWidget* surface)
    : QObject(surface), form_(form), surface_(surface) {
  surface_->setObjectName(Text(form_.name));
  surface_->setFont(FormFont(surface_->font()));
  surface_->installEventFilter(this);
  clickTargets_[surface_] = Key(std::string(), -1);
  Build();
  Sync();
}

void FormRenderer::Build() {
  // Frames first, so that the controls inside them find their parent.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Control& c : form_.Controls()) {
      if (c.container.empty() != (pass == 0)) continue;
      QWidget* parent = surface_;
      if (!c.container.empty()) {
        parent = Widget(c.container);
        if (!parent) parent = surface_;
      }
      if (QWidget* w = Create(c, parent)) widgets_[Key(c.name, c.index)] = w;
    }
  }
  SetTabOrder();
  SetAccessibility();
}

void FormRenderer::SetTabOrder() {
  QWidget* previous = nullptr;
  for (const Control& c : form_.Controls()) {
    QWidget* w = Widget(c.name, c.index);
    if (!w || w->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

void FormRenderer::SetAccessibility() {
  for (const Control& c : form_.Controls()) {
    QWidget* w = Widget(c.name, c.index);
    if (w && c.kind == ControlKind::DriveList && c.labelledBy.empty() &&
        !c.accessibleName.empty()) {
      // The desktop's accessibility names a drop-down list by the label that points at it, not
      // by a name of its own: an unseen label carries its short name.
      auto* label = new QLabel(Text(c.accessibleName), w->parentWidget());
      label->setTextFormat(Qt::PlainText);
      label->setBuddy(w);
      label->hide();
    }
    if (c.labelledBy.empty()) continue;
    // The label's key moves the focus to the control, and a screen reader reads the label as its
    // name.
    auto* label = qobject_cast<QLabel*>(Widget(c.labelledBy));
    if (label && w) label->setBuddy(w);
  }
}

QString FormRenderer::ShownCaption(const Control& c) const {
  auto it = accessKeyCaptions_.find(Key(c.name, c.index));
  return it == accessKeyCaptions_.end() ? Text(c.caption) : it->second;
}

void FormRenderer::SyncOptionTabStops() {
  for (const auto& [c, stop] : OptionTabStops(form_)) {
    QWidget* w = Widget(c->name, c->index);
    if (!w) continue;
    const Qt::FocusPolicy policy = stop ? Qt::StrongFocus : Qt::ClickFocus;
    if (w->focusPolicy() != policy) w->setFocusPolicy(policy);
  }
}

bool FormRenderer::MoveAmongOptions(const std::string& name, int index, bool forward) {
  std::vector<const Control*> options;
  int at = -1;
  for (const Control& c : form_.Controls()) {
    if (c.kind != ControlKind::OptionButton || c.name != name) continue;
    if (c.index == index) at = static_cast<int>(options.size());
    options.push_back(&c);
  }
  if (at < 0) return false;
  const int n = static_cast<int>(options.size());
  for (int step = 1; step < n; ++step) {
    const Control* next = options[static_cast<size_t>((at + (forward ? step : n - step)) % n)];
    QWidget* w = Widget(next->name, next->index);
    if (!w || !next->enabled || !next->visible) continue;
    w->setFocus(Qt::TabFocusReason);
    // Moving in a group of option buttons chooses the one the focus lands on.
    if (!next->value) Raise(next->name, next->index, FormEvent::Click);
    return true;
  }
  return false;
}

QWidget* FormRenderer::Create(const Control& c, QWidget* parent) {
  const Key key(c.name, c.index);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton:
      w = CreatePushButton(key, parent);
      break;
    case ControlKind::OptionButton:
      w = CreateOptionButton(key, parent);
      break;
    case ControlKind::Frame:
      w = new QGroupBox(parent);
      break;
    case ControlKind::Label:
    case ControlKind::Picture:
      w = CreateLabel(c, parent);
      break;
    case ControlKind::TextBox:
      w = CreateTextBox(c, parent);
      break;
    case ControlKind::ListBox:
      w = CreateListBox(key, parent);
      break;
    case ControlKind::DriveList:
      w = CreateDriveList(key, parent);
      break;
    case ControlKind::ProgressBar:
      w = CreateProgressBar(parent);
      break;
    case ControlKind::Timer:
      CreateTimer(c.name);
      return nullptr;
    case ControlKind::SerialPort:
    case ControlKind::SystemEvents:
      return nullptr;
  }
  w->setObjectName(ControlObjectName(c.name, c.index));
  if (keyTargets_.count(w)) w->installEventFilter(this);
  if (c.kind == ControlKind::PushButton || c.kind == ControlKind::Label ||
      c.kind == ControlKind::Picture || c.kind == ControlKind::Frame) {
    w->installEventFilter(this);
    clickTargets_[w] = key;
  }
  return w;
}

QWidget* FormRenderer::CreatePushButton(const Key& key, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setAutoDefault(false);
  ReportClicks(button, key);
  return button;
}

QWidget* FormRenderer::CreateOptionButton(const Key& key, QWidget* parent) {
  // The model chooses; the button only reports the click and shows the model's choice.
  auto* option = new QRadioButton(parent);
  option->setAutoExclusive(false);
  ReportClicks(option, key);
  return option;
}

void FormRenderer::ReportClicks(QAbstractButton* button, const Key& key) {
  connect(button, &QAbstractButton::clicked, this,
          [this, key] { Raise(key.first, key.second, FormEvent::Click); });
  keyTargets_[button] = key;
}

QWidget* FormRenderer::CreateLabel(const Control& c, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(c.kind == ControlKind::Label);
  return label;
}

QWidget* FormRenderer::CreateTextBox(const Control& c, QWidget* parent) {
  QWidget* w = nullptr;
  if (c.multiLine) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(c.readOnly);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(c.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
    if (c.horizontalScrollBar) {
      edit->setLineWrapMode(QPlainTextEdit::NoWrap);
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // A text that cannot be edited has no use for Tab: it moves on to the next control.
    edit->setTabChangesFocus(c.readOnly);
    w = edit;
  } else {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(c.readOnly);
    w = edit;
  }
  if (c.buttonFaceBackground) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    w->setPalette(palette);
  }
  return w;
}

QWidget* FormRenderer::CreateListBox(const Key& key, QWidget* parent) {
  auto* list = new QListWidget(parent);
  // The selection, not the current row, is the choice: focus alone makes a row current without
  // selecting it, and must choose nothing.
  connect(list, &QListWidget::itemSelectionChanged, this, [this, list, key] {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    ListRowChosen(key.first, key.second, selected.isEmpty() ? -1 : list->row(selected.first()));
  });
  connect(list, &QListWidget::itemDoubleClicked, this,
          [this, key] { Raise(key.first, key.second, FormEvent::DblClick); });
  return list;
}

QWidget* FormRenderer::CreateDriveList(const Key& key, QWidget* parent) {
  auto* drives = new QComboBox(parent);
  drives->view()->setTextElideMode(Qt::ElideMiddle);
  connect(drives, qOverload<int>(&QComboBox::activated), this, [this, key](int entry) {
    const Control* c = form_.Find(key.first, key.second);
    if (quietDriveMove_ && c && onAddFolder && entry == static_cast<int>(c->items.size())) {
      // Reached by a key: shown, but only Enter or a click in the open list chooses it.
      addFolderShown_.insert(key);
      return;
    }
    addFolderShown_.erase(key);
    DriveEntryChosen(key.first, key.second, entry);
  });
  keyTargets_[drives] = key;
  return drives;
}

QWidget* FormRenderer::CreateProgressBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, kProgressFull);
  bar->setTextVisible(false);
  return bar;
}

void FormRenderer::CreateTimer(const std::string& name) {
  auto* timer = new QTimer(this);
  timer->setObjectName(Text(name));
  connect(timer, &QTimer::timeout, this, [this, name] {
    QPointer<FormRenderer> self(this);
    if (onTimer) onTimer(name);
    if (self) AfterEvent();
  });
  timers_[name] = timer;
}

QWidget* FormRenderer::Widget(const std::string& name, int index) const {
  auto it = widgets_.find(Key(name, index));
  return it == widgets_.end() ? nullptr : it->second;
}

QTimer* FormRenderer::Timer(const std::string& name) const {
  auto it = timers_.find(name);
  return it == timers_.end() ? nullptr : it->second;
}

void FormRenderer::Sync() {
  syncing_ = true;
  accessKeyCaptions_.clear();
  for (const auto& [key, caption] : AccessKeyCaptions(form_)) {
    accessKeyCaptions_[key] = Text(caption);
  }
  SyncWindow();
  for (const Control& c : form_.Controls()) {
    if (c.kind == ControlKind::Timer) {
      SyncTimer(c);
    } else if (QWidget* w = Widget(c.name, c.index)) {
      SyncControl(c, w);
    }
  }
  SyncOptionTabStops();
  syncing_ = false;
}

void FormRenderer::SyncWindow() {
  if (!surface_->isWindow()) return;
  const QString title = Text(form_.title);
  if (surface_->windowTitle() != title) surface_->setWindowTitle(title);

  int height = TwipsToPixels(form_.clientHeight);
  if (form_.outerHeight > 0) {
    // The model sets the height of the whole window, title bar and borders included.
    int frame = surface_->frameGeometry().height() - surface_->geometry().height();
    height = std::max(1, TwipsToPixels(form_.outerHeight) - frame);
  }
  const QSize size(TwipsToPixels(form_.clientWidth), height);
  if (surface_->minimumSize() != size || surface_->maximumSize() != size ||
      surface_->size() != size) {
    surface_->setFixedSize(size);
  }

  const bool hourglass = form_.mousePointer == kPointerHourglass;
  const bool showing =
      surface_->testAttribute(Qt::WA_SetCursor) && surface_->cursor().shape() == Qt::WaitCursor;
  if (hourglass && !showing) {
    surface_->setCursor(Qt::WaitCursor);
  } else if (!hourglass && showing) {
    surface_->unsetCursor();
  }
}

void FormRenderer::SyncControl(const Control& c, QWidget* w) {
  SyncPlaceAndLook(c, w);
  const QString caption = ShownCaption(c);
  switch (c.kind) {
    case ControlKind::PushButton: {
      auto* button = static_cast<QPushButton*>(w);
      if (button->text() != caption) button->setText(caption);
      break;
    }
    case ControlKind::OptionButton: {
      auto* option = static_cast<QRadioButton*>(w);
      if (option->text() != caption) option->setText(caption);
      if (option->isChecked() != c.value) option->setChecked(c.value);
      break;
    }
    case ControlKind::Frame: {
      auto* frame = static_cast<QGroupBox*>(w);
      if (frame->title() != caption) frame->setTitle(caption);
      break;
    }
    case ControlKind::Label: {
      auto* label = static_cast<QLabel*>(w);
      if (label->text() != caption) label->setText(caption);
      break;
    }
    case ControlKind::TextBox:
      SyncTextBox(c, w);
      break;
    case ControlKind::ListBox:
      SyncListBox(c, static_cast<QListWidget*>(w));
      break;
    case ControlKind::DriveList:
      SyncDriveList(c, static_cast<QComboBox*>(w));
      break;
    case ControlKind::ProgressBar: {
      auto* bar = static_cast<QProgressBar*>(w);
      const int value = static_cast<int>(
          std::lround(std::clamp(c.progress, 0.0, static_cast<double>(kProgressFull))));
      if (bar->value() != value) bar->setValue(value);
      break;
    }
    case ControlKind::Picture:
    case ControlKind::Timer:
    case ControlKind::SerialPort:
    case ControlKind::SystemEvents:
      break;
  }
}

void FormRenderer::SyncPlaceAndLook(const Control& c, QWidget* w) {
  const QRect place = ControlRect(c);
  if (w->geometry() != place) w->setGeometry(place);
  if (w->isEnabled() != c.enabled) w->setEnabled(c.enabled);
  if (w->isHidden() == c.visible) {
    // A control that goes away while it has the focus hands it to the form's default button.
    QWidget* fallback = form_.defaultButton.empty() ? nullptr : Widget(form_.defaultButton);
    // Asked of the window, so it holds while the window is not the active one as well.
    const bool handOver =
        !c.visible && w->window()->focusWidget() == w && fallback && fallback != w;
    w->setVisible(c.visible);
    if (handOver) fallback->setFocus(Qt::OtherFocusReason);
  }
  // A drive list sets its own tooltip: the whole of an entry shortened to fit.
  if (c.kind != ControlKind::DriveList) {
    const QString toolTip = Text(c.toolTip);
    if (w->toolTip() != toolTip) w->setToolTip(toolTip);
  }
  QString name = Text(c.accessibleName);
  if (name.isEmpty() && !c.labelledBy.empty()) {
    if (const Control* label = form_.Find(c.labelledBy)) name = Text(label->caption);
  }
  if (name.isEmpty()) name = Text(c.caption);
  if (w->accessibleName() != name) w->setAccessibleName(name);
  if (!c.fontName.empty()) {
    QFont font = w->font();
    font.setFamilies({Text(c.fontName)});
    font.setPointSizeF(c.fontSize);
    font.setWeight(QFont::Normal);
    if (font != w->font()) w->setFont(font);
  }
}

void FormRenderer::SyncTextBox(const Control& c, QWidget* w) {
  const QString text = TextBoxText(c.caption);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    if (edit->toPlainText() != text) {
      edit->setPlainText(text);
      if (c.showsEnd) {
        edit->moveCursor(QTextCursor::End);
        edit->ensureCursorVisible();
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
      }
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    if (line->text() != text) line->setText(text);
  }
}

void FormRenderer::SyncListBox(const Control& c, QListWidget* list) {
  const QStringList items = Items(c.items);
  bool same = list->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i) same = list->item(i)->text() == items[i];
  if (!same) {
    list->clear();
    list->addItems(items);
  }
  const int row = c.listIndex >= 0 && c.listIndex < list->count() ? c.listIndex : -1;
  if (list->currentRow() != row) list->setCurrentRow(row);
  if (row < 0) list->clearSelection();
}

void FormRenderer::SyncDriveList(const Control& c, QComboBox* drives) {
  QStringList entries = Items(c.items);
  if (onAddFolder) entries << QString::fromUtf8(kAddFolderEntry);
  bool same = drives->count() == entries.size();
  for (int i = 0; same && i < entries.size(); ++i) {
    same = drives->itemData(i, Qt::UserRole).toString() == entries[i];
  }
  if (!same) {
    // A long entry loses its middle, where paths differ least; the full text is its tooltip.
    const QFontMetrics metrics(drives->font());
    const int width = DropDownTextWidth(drives);
    drives->clear();
    for (const QString& entry : entries) {
      drives->addItem(metrics.elidedText(entry, Qt::ElideMiddle, width), entry);
      drives->setItemData(drives->count() - 1, entry, Qt::ToolTipRole);
    }
  }
  const int entry =
      c.listIndex >= 0 && c.listIndex < static_cast<int>(c.items.size()) ? c.listIndex : -1;
  const bool addFolderShown = addFolderShown_.count(Key(c.name, c.index)) && onAddFolder &&
                              drives->currentIndex() == static_cast<int>(c.items.size());
  if (!addFolderShown && drives->currentIndex() != entry) drives->setCurrentIndex(entry);
  QString toolTip = Text(c.toolTip);
  const int shown = drives->currentIndex();
  if (toolTip.isEmpty() && shown >= 0 &&
      drives->itemText(shown) != drives->itemData(shown, Qt::UserRole).toString()) {
    toolTip = drives->itemData(shown, Qt::UserRole).toString();
  }
  if (drives->toolTip() != toolTip) drives->setToolTip(toolTip);
}

void FormRenderer::SyncTimer(const Control& c) {
  QTimer* timer = Timer(c.name);
  if (!timer) return;
  if (c.enabled && c.interval > 0) {
    if (!timer->isActive() || timer->interval() != c.interval) timer->start(c.interval);
  } else if (timer->isActive()) {
    timer->stop();
  }
}

void FormRenderer::Raise(const std::string& name, int index, FormEvent event,
                         const EventArgs& args) {
  if (syncing_) return;
  // The event may end the program and take this window with it.
  QPointer<FormRenderer> self(this);
  form_.Raise(name, index, event, args);
  if (self) AfterEvent();
}

void FormRenderer::AfterEvent() {
  if (afterEvent) {
    afterEvent();
  } else {
    Sync();
  }
}

void FormRenderer::ListRowChosen(const std::string& name, int index, int row) {
  if (syncing_) return;
  if (Control* c = form_.Find(name, index)) c->listIndex = row;
  Raise(name, index, FormEvent::Click);
}

void FormRenderer::DriveEntryChosen(const std::string& name, int index, int entry) {
  if (syncing_) return;
  Control* c = form_.Find(name, index);
  if (!c) return;
  if (onAddFolder && entry == static_cast<int>(c->items.size())) {
    QPointer<FormRenderer> self(this);
    onAddFolder(name);
    if (self) AfterEvent();
    return;
  }
  c->listIndex = entry;
  Raise(name, index, FormEvent::Click);
}

bool FormRenderer::DriveListKey(const std::string& name, int index, QObject* list, QEvent* event) {
  auto* drives = static_cast<QComboBox*>(list);
  const Key key(name, index);
  if (event->type() == QEvent::FocusOut) {
    // Left on "Add folder" without choosing it: the list shows the chosen drive again.
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        addFolderShown_.erase(key)) {
      AfterEvent();
    }
    return false;
  }
  if (drives->view()->isVisible()) return false;  // the open list: its keys choose
  if (event->type() == QEvent::KeyPress) {
    const auto& press = *static_cast<QKeyEvent*>(event);
    if (IsEnter(press) && addFolderShown_.count(key)) {
      addFolderShown_.erase(key);
      QPointer<FormRenderer> self(this);
      if (onAddFolder) onAddFolder(name);
      if (self) AfterEvent();
      return true;
    }
    if (!MovesThroughList(press)) return false;
  } else if (event->type() != QEvent::Wheel) {
    return false;
  }
  // The list handles the move itself; its choice then reports a move, not a choice.
  quietDriveMove_ = true;
  QPointer<FormRenderer> self(this);
  static_cast<QObject*>(drives)->event(event);
  if (self) quietDriveMove_ = false;
  return true;
}

bool FormRenderer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::Wheel || type == QEvent::FocusOut) {
    auto target = keyTargets_.find(watched);
    if (target == keyTargets_.end()) return false;
    const Key key = target->second;
    const Control* c = form_.Find(key.first, key.second);
    if (!c) return false;
    if (c->kind == ControlKind::DriveList)
      return DriveListKey(key.first, key.second, watched, event);
    if (type != QEvent::KeyPress) return false;
    const auto& press = *static_cast<QKeyEvent*>(event);
    if (c->kind == ControlKind::PushButton && IsEnter(press) && !press.isAutoRepeat()) {
      // Enter presses the button that has the focus, as Space does.
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
    if (c->kind == ControlKind::OptionButton && !(press.modifiers() & Qt::AltModifier)) {
      const int k = press.key();
      if (k == Qt::Key_Up || k == Qt::Key_Left || k == Qt::Key_Down || k == Qt::Key_Right) {
        MoveAmongOptions(key.first, key.second, k == Qt::Key_Down || k == Qt::Key_Right);
        return true;
      }
    }
    return false;
  }
  if (type != QEvent::MouseButtonRelease) return false;
  auto it = clickTargets_.find(watched);
  if (it == clickTargets_.end()) return false;
  const Key key = it->second;
  auto* mouse = static_cast<QMouseEvent*>(event);
  auto* widget = static_cast<QWidget*>(watched);
  const QPoint at = mouse->position().toPoint();
  const Control* c = key.first.empty() ? nullptr : form_.Find(key.first, key.second);
  if (c && c->kind == ControlKind::PushButton) {
    // The mouse-up comes first; the button then reports its click as usual.
    EventArgs args;
    args.button = MouseButtonNumber(mouse->button());
    args.shift = ShiftState(mouse->modifiers());
    args.x = static_cast<float>(at.x() * kTwipsPerPixel);
    args.y = static_cast<float>(at.y() * kTwipsPerPixel);
    Raise(key.first, key.second, FormEvent::MouseUp, args);
    return false;
  }
  if (mouse->button() == Qt::LeftButton && widget->rect().contains(at)) {
    Raise(key.first, key.second, FormEvent::Click);
  }
  // Taken here, so a click on a label is not also a click on the window behind it.
  return true;
}

}  // namespace tiltdesk
