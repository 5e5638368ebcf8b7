#pragma once
// Global hot keys: registers a list of bindings with the hot-key backend and runs
// a binding's action on the main thread when its keys are pressed. What the keys
// do is the owner's business; a binding is a key, a modifier mask and an action.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.hpp"
#include "platform/hotkey_backend.hpp"
#include "platform/logger.hpp"

namespace tilewick {

class HotkeyService {
 public:
  struct Binding {
    Binding() = default;
    Binding(int code, int mask, std::function<void()> run, std::string names = {})
        : keyCode(code), modifiers(mask), action(std::move(run)), keys(std::move(names)) {}
    int keyCode = 0;    // virtual key code of the binding tables
    int modifiers = 0;  // mask of grabModifiers
    std::function<void()> action;
    std::string keys;  // the combination as a person reads it ("Alt+Super+D")
  };
  using Key = quire::Settings::HotkeyPrefix::Key;
  using Prefix = quire::Settings::HotkeyPrefix;

  // Installs the handler and registers every binding; binding i gets the id i + 1.
  // A binding that cannot be registered is logged and skipped. When the handler
  // cannot be installed nothing is registered.
  HotkeyService(HotkeyBackend& backend, Logger& logger, std::vector<Binding> bindings);
  // Releases what is still held, as unregisterAll does.
  ~HotkeyService();
  HotkeyService(const HotkeyService&) = delete;
  HotkeyService& operator=(const HotkeyService&) = delete;

  // Unregisters every hot key and removes the handler; `requested` stays.
  void unregisterAll();

  // The registered bindings by id.
  const std::map<uint32_t, Binding>& bindings() const { return bindings_; }
  // How many bindings the service was asked to register.
  int requested() const { return requested_; }
  // The keys of the bindings that could not be registered, in their order.
  const std::vector<std::string>& refused() const { return refused_; }

  // The prefix's keys and the extra keys, each once, as a modifier mask
  // (control 4096, option 2048, shift 512, command 256).
  static int grabModifiers(const std::vector<Key>& extraKeys, Prefix prefix);
  // The same keys as event modifier flags (control 0x40000, option 0x80000,
  // shift 0x20000, command 0x100000).
  static int eventModifierFlags(const std::vector<Key>& extraKeys, Prefix prefix);

 private:
  void hotKeyPressed(uint32_t id);

  HotkeyBackend& backend_;
  Logger& logger_;
  std::map<uint32_t, Binding> bindings_;
  int requested_ = 0;
  std::vector<std::string> refused_;
  std::vector<uint32_t> hotKeyRefs_;
  bool handlerInstalled_ = false;
};

}  // namespace tilewick
