#pragma once
// Draw panels that keep what they are told, for tests, and let a test play the
// user: mouse and keys go to a panel as the platform would send them.
#include <memory>
#include <string>
#include <vector>

#include "platform/draw_panel.hpp"

namespace tilewick {

class RecordingDrawPanels;

class RecordingDrawPanel final : public DrawPanel {
 public:
  RecordingDrawPanel(RecordingDrawPanels& owner, int serial) : owner_(owner), serial_(serial) {}
  ~RecordingDrawPanel() override;
  void setScene(const DrawScene& scene) override;
  void takeKeyboard() override;
  void close() override;

 private:
  RecordingDrawPanels& owner_;
  int serial_;
};

// What one panel was and went through; kept after the panel is gone.
struct RecordedDrawPanel {
  int serial = 0;
  quire::Rect frame;
  ImageRef icon;
  DrawPanelEvents events;
  std::vector<DrawScene> scenes;
  bool open = true;
  bool destroyed = false;
};

class RecordingDrawPanels final : public DrawPanels {
 public:
  std::unique_ptr<DrawPanel> make(const quire::Rect& frame, ImageRef icon, DrawPanelEvents events) override;
  quire::Point pointerLocation() override;
  void pushCrosshair() override;
  void popCursor() override;

  quire::Point pointer;

  // The user, on the panel with that serial (0 is the first panel ever made).
  // Nothing happens on a panel that is closed.
  void mouseDown(int serial, quire::Point p);
  void mouseDragged(int serial, quire::Point p);
  void mouseUp(int serial, quire::Point p);
  void rightMouseDown(int serial);
  // To the panel that holds the keyboard.
  void keyDown(int keyCode);
  // A drag from a to b, with one movement on the way.
  void drag(int serial, quire::Point from, quire::Point to);

  const std::vector<RecordedDrawPanel>& panels() const { return panels_; }
  // The serial of the panel holding the keyboard; -1 when none does.
  int keyPanel() const { return keyPanel_; }
  int cursorDepth() const { return cursorDepth_; }
  // "push", "pop", "make 0", "key 0", "close 0", "destroy 0"... in order.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  friend class RecordingDrawPanel;
  template <class F>
  void send(int serial, F&& pick);

  std::vector<RecordedDrawPanel> panels_;
  int keyPanel_ = -1;
  int cursorDepth_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace tilewick
