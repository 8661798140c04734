#include "form_renderer.h"

#include <QComboBox>
#include <QGroupBox>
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
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "common/message_box.h"

namespace tiltdesk {
namespace {

const char kAddFolderEntry[] = "Add folder\u2026";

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
  font.setPointSizeF(7.5);
  font.setWeight(QFont::Normal);
  return font;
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
  return static_cast<int>(std::lround(twips / 15.0));
}

QRect ControlRect(const Control& c) {
  return QRect(TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width),
               TwipsToPixels(c.height));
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
}

QWidget* FormRenderer::Create(const Control& c, QWidget* parent) {
  const std::string name = c.name;
  const int index = c.index;
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(parent);
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this,
              [this, name, index] { Raise(name, index, FormEvent::Click); });
      w = button;
      break;
    }
    case ControlKind::OptionButton: {
      // The model chooses; the button only reports the click and shows the model's choice.
      auto* option = new QRadioButton(parent);
      option->setAutoExclusive(false);
      connect(option, &QRadioButton::clicked, this,
              [this, name, index] { Raise(name, index, FormEvent::Click); });
      w = option;
      break;
    }
    case ControlKind::Frame:
      w = new QGroupBox(parent);
      break;
    case ControlKind::Label:
    case ControlKind::Picture: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(c.kind == ControlKind::Label);
      w = label;
      break;
    }
    case ControlKind::TextBox: {
      if (c.multiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(c.readOnly);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(c.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                             : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
      break;
    }
    case ControlKind::ListBox: {
      auto* list = new QListWidget(parent);
      // The selection, not the current row, is the choice: focus alone makes a row current
      // without selecting it, and must choose nothing.
      connect(list, &QListWidget::itemSelectionChanged, this, [this, list, name, index] {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        ListRowChosen(name, index, selected.isEmpty() ? -1 : list->row(selected.first()));
      });
      connect(list, &QListWidget::itemDoubleClicked, this,
              [this, name, index] { Raise(name, index, FormEvent::DblClick); });
      w = list;
      break;
    }
    case ControlKind::DriveList: {
      auto* drives = new QComboBox(parent);
      connect(drives, qOverload<int>(&QComboBox::activated), this,
              [this, name, index](int entry) { DriveEntryChosen(name, index, entry); });
      w = drives;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setTextVisible(false);
      w = bar;
      break;
    }
    case ControlKind::Timer: {
      auto* timer = new QTimer(this);
      timer->setObjectName(Text(name));
      connect(timer, &QTimer::timeout, this, [this, name] {
        QPointer<FormRenderer> self(this);
        if (onTimer) onTimer(name);
        if (self) AfterEvent();
      });
      timers_[name] = timer;
      return nullptr;
    }
    case ControlKind::SerialPort:
    case ControlKind::SystemEvents:
      return nullptr;
  }
  w->setObjectName(ControlObjectName(name, index));
  if (c.kind == ControlKind::PushButton || c.kind == ControlKind::Label ||
      c.kind == ControlKind::Picture || c.kind == ControlKind::Frame) {
    w->installEventFilter(this);
    clickTargets_[w] = Key(name, index);
  }
  return w;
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
  SyncWindow();
  for (const Control& c : form_.Controls()) {
    if (c.kind == ControlKind::Timer) {
      SyncTimer(c);
    } else if (QWidget* w = Widget(c.name, c.index)) {
      SyncControl(c, w);
    }
  }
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
  const QRect place = ControlRect(c);
  if (w->geometry() != place) w->setGeometry(place);
  if (w->isEnabled() != c.enabled) w->setEnabled(c.enabled);
  if (w->isHidden() == c.visible) w->setVisible(c.visible);
  const QString toolTip = Text(c.toolTip);
  if (w->toolTip() != toolTip) w->setToolTip(toolTip);
  if (!c.fontName.empty()) {
    QFont font = w->font();
    font.setFamilies({Text(c.fontName)});
    font.setPointSizeF(c.fontSize);
    font.setWeight(QFont::Normal);
    if (font != w->font()) w->setFont(font);
  }

  const QString caption = Text(c.caption);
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
    case ControlKind::TextBox: {
      const QString text = TextBoxText(c.caption);
      if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        if (edit->toPlainText() != text) {
          edit->setPlainText(text);
          if (keepAtEnd_.count(c.name)) {
            edit->moveCursor(QTextCursor::End);
            edit->ensureCursorVisible();
            edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
          }
        }
      } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (line->text() != text) line->setText(text);
      }
      break;
    }
    case ControlKind::ListBox: {
      auto* list = static_cast<QListWidget*>(w);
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
      break;
    }
    case ControlKind::DriveList: {
      auto* drives = static_cast<QComboBox*>(w);
      QStringList entries = Items(c.items);
      if (onAddFolder) entries << QString::fromUtf8(kAddFolderEntry);
      bool same = drives->count() == entries.size();
      for (int i = 0; same && i < entries.size(); ++i) same = drives->itemText(i) == entries[i];
      if (!same) {
        drives->clear();
        drives->addItems(entries);
      }
      const int entry =
          c.listIndex >= 0 && c.listIndex < static_cast<int>(c.items.size()) ? c.listIndex : -1;
      if (drives->currentIndex() != entry) drives->setCurrentIndex(entry);
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = static_cast<QProgressBar*>(w);
      const int value = static_cast<int>(std::lround(std::clamp(c.progress, 0.0, 100.0)));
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

bool FormRenderer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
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
    args.x = static_cast<float>(at.x() * 15);
    args.y = static_cast<float>(at.y() * 15);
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
