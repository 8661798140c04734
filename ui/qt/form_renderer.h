// Builds the widgets of any form from its control table and keeps them in step with the model.
// The model holds the truth: the widgets show it, and the user's actions go back to the model by
// control name and index.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/form.h"

class QAbstractButton;
class QComboBox;
class QListWidget;
class QTimer;
class QWidget;

namespace tiltdesk {

// Places in the model are twips; 15 of them make a pixel at 96 dots per inch.
int TwipsToPixels(int twips);
QRect ControlRect(const Control& control);
// The height in twips that a multi-line read-only text box as wide as `box` needs to show `text`
// whole, wrapped as the box wraps it (at word ends, or anywhere in a word longer than a line).
int TextBoxHeight(const Control& box, const std::string& text);

// The object name of a control's widget: the control's name, and "_" and the index for arrays.
QString ControlObjectName(const std::string& name, int index);

class FormRenderer : public QObject {
  Q_OBJECT

 public:
  // surface: the top-level window that shows the form; the controls become its children.
  FormRenderer(Form& form, QWidget* surface);

  // Mirrors the model into the widgets: window title, size and pointer, then every control.
  void Sync();

  Form& form() { return form_; }
  QWidget* surface() { return surface_; }
  QWidget* Widget(const std::string& name, int index = -1) const;
  QTimer* Timer(const std::string& name) const;

  // Runs after every event this renderer hands to the model; without it the renderer syncs
  // itself.
  std::function<void()> afterEvent;
  // A timer control's tick.
  std::function<void(const std::string& control)> onTimer;
  // When set, drive lists offer a last entry that lets the user add a folder.
  std::function<void(const std::string& control)> onAddFolder;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Key = std::pair<std::string, int>;

  void Build();
  QWidget* Create(const Control& control, QWidget* parent);
  QWidget* CreatePushButton(const Key& key, QWidget* parent);
  QWidget* CreateOptionButton(const Key& key, QWidget* parent);
  // Raises the button's clicks as the control's Click; its keys go through the key filter.
  void ReportClicks(QAbstractButton* button, const Key& key);
  QWidget* CreateLabel(const Control& control, QWidget* parent);
  QWidget* CreateTextBox(const Control& control, QWidget* parent);
  QWidget* CreateListBox(const Key& key, QWidget* parent);
  QWidget* CreateDriveList(const Key& key, QWidget* parent);
  QWidget* CreateProgressBar(QWidget* parent);
  void CreateTimer(const std::string& name);
  void SyncWindow();
  void SyncControl(const Control& control, QWidget* widget);
  // What every kind of control shares: place, state, tooltip, accessible name and font.
  void SyncPlaceAndLook(const Control& control, QWidget* widget);
  void SyncTextBox(const Control& control, QWidget* widget);
  void SyncListBox(const Control& control, QListWidget* list);
  void SyncDriveList(const Control& control, QComboBox* drives);
  void SyncTimer(const Control& control);
  void Raise(const std::string& name, int index, FormEvent event, const EventArgs& args = {});
  void AfterEvent();
  void ListRowChosen(const std::string& name, int index, int row);
  void DriveEntryChosen(const std::string& name, int index, int entry);
  // Tab goes through the controls in the order of the control table, which follows the layout.
  void SetTabOrder();
  // Names and labels for screen readers, once the widgets exist.
  void SetAccessibility();
  // Each array of option buttons is one Tab stop (see OptionTabStops).
  void SyncOptionTabStops();
  // Moves the focus to the next usable option button of the array and chooses it, as arrow keys
  // do in an option group; false when there is none that way.
  bool MoveAmongOptions(const std::string& name, int index, bool forward);
  bool DriveListKey(const std::string& name, int index, QObject* list, QEvent* event);
  bool DialogKey(QWidget* button, QEvent* event);
  QString ShownCaption(const Control& control) const;

  Form& form_;
  QWidget* surface_;
  std::map<Key, QWidget*> widgets_;
  std::map<std::string, QTimer*> timers_;
  std::map<QObject*, Key> clickTargets_;
  std::map<QObject*, Key> keyTargets_;
  std::map<Key, QString> accessKeyCaptions_;
  // Drive lists that show their "Add folder" entry, reached by the keyboard and not yet chosen.
  std::set<Key> addFolderShown_;
  // Set while a key or the wheel moves through a closed drive list: moving only moves.
  bool quietDriveMove_ = false;
  bool syncing_ = false;
};

}  // namespace tiltdesk
