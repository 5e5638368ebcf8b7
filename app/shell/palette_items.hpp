#pragma once
// The delegate's side of the command palette: the entries of an opening, the
// entries typed shorthand makes ("slack 3", "zone 2"), the open windows that
// join a moment later, and running a chosen entry. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/palette_controller.hpp"
#include "app/shell/palette_model.hpp"
#include "app/shell/shell_context.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "core/settings.hpp"

namespace tilewick {

// A key hint: the prefix's keys (with the extra ones) and the key, "Ctrl+Alt+Z";
// nothing when that combination is `held` by another program, for it does
// nothing here then.
std::string keyHint(quire::Settings::HotkeyPrefix prefix, const std::vector<quire::Settings::HotkeyPrefix::Key>& extra,
                    const std::string& key, const std::vector<std::string>& held);
// The combinations the program asked for and another program holds.
std::vector<std::string> heldHotkeys(ShellContext& shell);

class PaletteItems {
 public:
  static constexpr double runDelay = 0.05;

  PaletteItems(ShellContext& shell, PaletteController& palette);
  ~PaletteItems();
  PaletteItems(const PaletteItems&) = delete;
  PaletteItems& operator=(const PaletteItems&) = delete;

  // Builds the entries, opens the palette and starts the window capture;
  // nothing before the services run.
  void openPalette();
  // The fixed, zone, layout and workspace entries of an opening.
  std::vector<PaletteItem> entries();
  // One entry for a zone phrase, none otherwise.
  std::vector<PaletteItem> zonePaletteItems(const std::string& text);
  // Runs the action 0.05 s later.
  void paletteRun(const PaletteItem::Action& action);
  void runPaletteAction(const PaletteItem::Action& action);
  // Appends the captured windows to the palette of the opening `opening`.
  void windowPaletteItems(const std::vector<CapturedWindow>& captured, std::int64_t opening);

  std::int64_t openings() const { return openings_; }

 private:
  std::optional<quire::ScreenInfo> pointerDisplay() const;
  ImagePtr iconFor(const std::string& appId, double size);

  ShellContext& shell_;
  PaletteController& palette_;
  AppIconCache icons_;
  LayoutThumbnails thumbnails_;
  std::int64_t openings_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
