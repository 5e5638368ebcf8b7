#pragma once
// The settings window's content: one scrolling form that shows a SettingsModel
// and turns every edit into a change through the model. It keeps no state of its
// own: whenever the model changes, the form is built again from it.
#include <QScrollArea>
#include <QStringList>
#include <string>

#include "app/ui/settings_model.hpp"

class QVBoxLayout;

namespace tilewick {

class AppIconCache;
class LayoutThumbnails;

class SettingsView : public QScrollArea {
 public:
  // The model, the icon cache and the thumbnail cache must outlive the view.
  SettingsView(SettingsModel& model, AppIconCache& icons, LayoutThumbnails& thumbnails, QWidget* parent = nullptr);
  ~SettingsView() override;
  SettingsView(const SettingsView&) = delete;
  SettingsView& operator=(const SettingsView&) = delete;

  SettingsModel& model() const { return model_; }

  // Builds the form from the model now; changes of the model ask for this on
  // the next turn of the event loop, once for any number of them.
  void rebuild();

  // The section titles from top to bottom; the problem banner has none ("").
  QStringList sectionTitles() const;

  // Wide enough for every row of the form on one line, without a sideways
  // scroll bar: the width the window opens at.
  QSize sizeHint() const override;

 private:
  void scheduleRebuild();
  void addSection(QWidget* section, const QString& title);
  // Sends a change and then shows the model again, so that a control the owner
  // did not act on goes back to what the model holds.
  void send(const SettingsModel::Change& change);
  void resync();

  QWidget* problemBanner();
  QWidget* snappingSection();
  QWidget* displaysSection();
  QWidget* appRulesSection();
  QWidget* workspacesSection();
  QWidget* generalSection();
  // The extra sections.
  QWidget* keyboardSection();
  QWidget* smartSnappingSection();
  QWidget* meetingSection();
  QWidget* syncSection();

  SettingsModel& model_;
  AppIconCache& icons_;
  LayoutThumbnails& thumbnails_;
  SettingsModel::ObserverId observer_ = 0;
  QWidget* content_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QStringList titles_;
  bool rebuildPending_ = false;
};

// The text of a key combination: the prefix's keys, the extra keys and then
// `key`, joined with "+" ("Ctrl+Alt+Super+1").
std::string keyCombination(quire::Settings::HotkeyPrefix prefix,
                           const std::vector<quire::Settings::HotkeyPrefix::Key>& extraKeys, std::string_view key);

// Whether another program holds the combination of any of `keys`; `held` lists
// the combinations the program could not take, as keyCombination writes them.
bool keyHeld(quire::Settings::HotkeyPrefix prefix, const std::vector<quire::Settings::HotkeyPrefix::Key>& extraKeys,
             const std::vector<std::string>& keys, const std::vector<std::string>& held);
// A combination in a list of shortcuts, `shown` standing for `keys` ("1–9"):
// one the desktop keeps is named as the desktop's.
std::string keyReference(quire::Settings::HotkeyPrefix prefix,
                         const std::vector<quire::Settings::HotkeyPrefix::Key>& extraKeys, std::string_view shown,
                         const std::vector<std::string>& keys, const std::vector<std::string>& held);
// The digit keys a "1–9" stands for.
const std::vector<std::string>& digitKeys();

}  // namespace tilewick
