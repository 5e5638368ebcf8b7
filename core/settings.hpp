#pragma once
// The user's settings inside the configuration document, with the texts the
// menus, the settings window and the hot keys show for their choices.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_support.hpp"

namespace quire {

struct Settings {
  // The key held while dragging a window to use the zones, or the right button.
  class DragModifier {
   public:
    enum Value { shift, control, option, command, rightMouse };
    constexpr DragModifier(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }

    static const std::vector<DragModifier>& allCases();
    static std::optional<DragModifier> fromJsonText(std::string_view text);
    std::string_view jsonText() const;
    std::string_view title() const;
    std::string_view symbol() const;
    std::string hint() const;
    bool isRightMouse() const { return v_ == rightMouse; }

   private:
    Value v_;
  };

  // The modifier pair under which the global hot keys are registered.
  class HotkeyPrefix {
   public:
    enum Value { commandOption, controlOption, controlCommand };

    // Modifier keys, ranked by their value.
    class Key {
     public:
      enum Value { control = 0, option = 1, shift = 2, command = 3 };
      constexpr Key(Value v) : v_(v) {}  // NOLINT(implicit)
      constexpr operator Value() const { return v_; }

      static const std::vector<Key>& allCases();
      static std::optional<Key> fromValue(int value);
      int value() const { return static_cast<int>(v_); }
      std::string_view symbol() const;

     private:
      Value v_;
    };

    constexpr HotkeyPrefix(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }

    static const std::vector<HotkeyPrefix>& allCases();
    static std::optional<HotkeyPrefix> fromJsonText(std::string_view text);
    std::string_view jsonText() const;
    // The prefix's two keys, in their fixed order.
    std::vector<Key> keys() const;
    // The one of control, option and command that the prefix lacks.
    Key thirdModifier() const;
    // The prefix and the extra keys, each once, in rank order, joined with "+".
    std::string displayString(const std::vector<Key>& extraKeys = {}) const;

   private:
    Value v_;
  };

  // Which devices in use count as a meeting.
  class MeetingTrigger {
   public:
    enum Value { camera, cameraOrMicrophone };
    constexpr MeetingTrigger(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }

    static const std::vector<MeetingTrigger>& allCases();
    static std::optional<MeetingTrigger> fromJsonText(std::string_view text);
    std::string_view jsonText() const;
    std::string_view title() const;

   private:
    Value v_;
  };

  static constexpr double minSpanDistance = 0;
  static constexpr double maxSpanDistance = 200;
  // The span distances the settings window offers.
  static const std::vector<double>& spanDistanceChoices();

  DragModifier dragModifier = DragModifier::shift;
  double spanDistance = 24;
  bool showZoneNumbers = true;
  bool restoreSizeOnDrag = true;
  bool swapOnDrop = true;
  bool linkedEdges = true;
  bool restoreOnDisplayChange = true;
  bool suggestRules = true;
  std::optional<std::string> meetingWorkspace;
  MeetingTrigger meetingTrigger = MeetingTrigger::camera;
  bool meetingRestoresAfter = true;
  HotkeyPrefix hotkeyPrefix = HotkeyPrefix::commandOption;

  Settings() = default;
  // Stores every field as given; the span distance is clamped only when read.
  Settings(DragModifier dragModifier, double spanDistance, bool showZoneNumbers, bool restoreSizeOnDrag,
           bool swapOnDrop, bool linkedEdges, bool restoreOnDisplayChange, bool suggestRules,
           std::optional<std::string> meetingWorkspace, MeetingTrigger meetingTrigger, bool meetingRestoresAfter,
           HotkeyPrefix hotkeyPrefix);

  // Reads the "settings" object; absent and null keys take their defaults.
  static Settings decode(const json::Node& node);
  json::Json encode() const;

  friend bool operator==(const Settings& a, const Settings& b);
};

}  // namespace quire
