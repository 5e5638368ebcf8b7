/*
 * Registers a set of global hotkeys with a backend and runs the matching action on a press. The
 * handler goes in first, then all bindings are requested in one batch; accepted ones are kept by
 * id, refused ones are logged and remembered. Two static functions build modifier masks from the
 * same key table, one for grabs and one for events.
 */
#include "app/snapping/hotkey_service.hpp"

#include <string>

namespace tilewick {
namespace {

// One key has a different bit in each of the two masks, so they must not be mixed.
struct ModifierBits {
  int grab;
  int event;
};

ModifierBits bitsOf(HotkeyService::Key key) {
  switch (key) {
    case HotkeyService::Key::control: return {4096, 0x40000};
    case HotkeyService::Key::option: return {2048, 0x80000};
    case HotkeyService::Key::shift: return {512, 0x20000};
    case HotkeyService::Key::command: return {256, 0x100000};
  }
  return {0, 0};
}

// The bits are joined with OR, so a key in both the prefix and the extra keys counts once. Control
// with shift gives 4096 | 512 = 4608 for grabs and 0x60000 for events.
template <class Pick>
int combinedBits(const std::vector<HotkeyService::Key>& extraKeys, HotkeyService::Prefix prefix, Pick pick) {
  int mask = 0;
  for (HotkeyService::Key key : prefix.keys()) mask |= pick(bitsOf(key));
  for (HotkeyService::Key key : extraKeys) mask |= pick(bitsOf(key));
  return mask;
}

}  // namespace

HotkeyService::HotkeyService(HotkeyBackend& backend, Logger& logger, std::vector<Binding> bindings)
    : backend_(backend), logger_(logger), requested_(static_cast<int>(bindings.size())) {
  // The backend drops the handler in removeHandler, which this service calls
  // before it goes away, so the handler never outlives it.
  handlerInstalled_ = backend_.installHandler([this](uint32_t id) { hotKeyPressed(id); });
  if (!handlerInstalled_) {
    logger_.error("Hotkey handler couldn't be installed; no hotkeys registered");
    return;
  }
  std::vector<HotkeyBackend::Request> requests;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    // The id is the position plus one, so the first binding gets 1. The loop below computes it the
    // same way.
    requests.push_back({static_cast<uint32_t>(i + 1), bindings[i].keyCode, bindings[i].modifiers});
  }
  // The statuses are read by position, so the backend must return one for each request, in the
  // same order.
  const std::vector<int> statuses = backend_.registerHotKeys(requests);
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const auto id = static_cast<uint32_t>(i + 1);
    Binding& binding = bindings[i];
    const int status = statuses[i];
    if (status != hotkey_status::registered) {
      const std::string keys = binding.keys.empty() ? "#" + std::to_string(id) : binding.keys;
      logger_.error("Hotkey " + keys + " failed to register (status " + std::to_string(status) +
                    "); the desktop or another program holds it");
      refused_.push_back(keys);
      // A refused hotkey does not stop the others from being kept.
      continue;
    }
    hotKeyRefs_.push_back(id);
    bindings_[id] = std::move(binding);
  }
}

HotkeyService::~HotkeyService() { unregisterAll(); }

// Can be called again without effect: the lists are then empty and the flag is false. Hotkeys are
// released before the handler is removed.
void HotkeyService::unregisterAll() {
  for (uint32_t ref : hotKeyRefs_) backend_.unregisterHotKey(ref);
  hotKeyRefs_.clear();
  bindings_.clear();
  if (handlerInstalled_) {
    backend_.removeHandler();
    handlerInstalled_ = false;
  }
}

void HotkeyService::hotKeyPressed(uint32_t id) {
  const auto it = bindings_.find(id);
  // An id without a kept binding is ignored.
  if (it == bindings_.end()) return;
  // A copy: the action may replace this service (a new prefix re-registers).
  const auto action = it->second.action;
  if (action) action();
}

int HotkeyService::grabModifiers(const std::vector<Key>& extraKeys, Prefix prefix) {
  return combinedBits(extraKeys, prefix, [](ModifierBits b) { return b.grab; });
}

int HotkeyService::eventModifierFlags(const std::vector<Key>& extraKeys, Prefix prefix) {
  return combinedBits(extraKeys, prefix, [](ModifierBits b) { return b.event; });
}

}  // namespace tilewick
