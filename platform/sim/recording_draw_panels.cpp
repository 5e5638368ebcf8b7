/*
 * Records what panels are told and plays user input back into their handlers. Each panel object is
 * a thin handle holding a serial and a reference to its owner, which keeps the records, the
 * keyboard holder and the call log. Input passes through one gate that drops events for panels
 * that are closed or gone. The owner must outlive its panels, since their destructors still write
 * to it.
 */
#include "platform/sim/recording_draw_panels.hpp"

namespace tilewick {

RecordingDrawPanel::~RecordingDrawPanel() {
  owner_.panels_[static_cast<std::size_t>(serial_)].destroyed = true;
  owner_.calls_.push_back("destroy " + std::to_string(serial_));
}

void RecordingDrawPanel::setScene(const DrawScene& scene) {
  owner_.panels_[static_cast<std::size_t>(serial_)].scenes.push_back(scene);
}

void RecordingDrawPanel::takeKeyboard() {
  owner_.keyPanel_ = serial_;
  owner_.calls_.push_back("key " + std::to_string(serial_));
}

void RecordingDrawPanel::close() {
  owner_.panels_[static_cast<std::size_t>(serial_)].open = false;
  // Closing a panel that does not hold the keyboard leaves the holder as it is.
  if (owner_.keyPanel_ == serial_) owner_.keyPanel_ = -1;
  owner_.calls_.push_back("close " + std::to_string(serial_));
}

std::unique_ptr<DrawPanel> RecordingDrawPanels::make(const quire::Rect& frame, ImageRef icon,
                                                     DrawPanelEvents events) {
  // The serial is the index of the record about to be appended; records are never erased, so it
  // stays valid as an index.
  const int serial = static_cast<int>(panels_.size());
  panels_.push_back({serial, frame, std::move(icon), std::move(events), {}, true, false});
  calls_.push_back("make " + std::to_string(serial));
  return std::make_unique<RecordingDrawPanel>(*this, serial);
}

quire::Point RecordingDrawPanels::pointerLocation() { return pointer; }

void RecordingDrawPanels::pushCrosshair() {
  ++cursorDepth_;
  calls_.push_back("push");
}

void RecordingDrawPanels::popCursor() {
  --cursorDepth_;
  calls_.push_back("pop");
}

template <class F>
void RecordingDrawPanels::send(int serial, F&& pick) {
  // Also catches the -1 that keyDown passes when no panel holds the keyboard.
  if (serial < 0 || static_cast<std::size_t>(serial) >= panels_.size()) return;
  const RecordedDrawPanel& panel = panels_[static_cast<std::size_t>(serial)];
  if (!panel.open || panel.destroyed) return;
  // A copy, as a platform keeps its handler alive while it runs: the handler may
  // close and destroy this very panel.
  const DrawPanelEvents events = panel.events;
  pick(events);
}

void RecordingDrawPanels::mouseDown(int serial, quire::Point p) {
  send(serial, [p](const DrawPanelEvents& e) { if (e.mouseDown) e.mouseDown(p); });
}

void RecordingDrawPanels::mouseDragged(int serial, quire::Point p) {
  send(serial, [p](const DrawPanelEvents& e) { if (e.mouseDragged) e.mouseDragged(p); });
}

void RecordingDrawPanels::mouseUp(int serial, quire::Point p) {
  send(serial, [p](const DrawPanelEvents& e) { if (e.mouseUp) e.mouseUp(p); });
}

void RecordingDrawPanels::rightMouseDown(int serial) {
  send(serial, [](const DrawPanelEvents& e) { if (e.rightMouseDown) e.rightMouseDown(); });
}

void RecordingDrawPanels::keyDown(int keyCode) {
  send(keyPanel_, [keyCode](const DrawPanelEvents& e) { if (e.keyDown) e.keyDown(keyCode); });
}

// Going from (0, 0) to (10, 4) passes through (5, 2). Each of the four events is checked anew, so
// if a handler closes the panel midway, the rest are dropped.
void RecordingDrawPanels::drag(int serial, quire::Point from, quire::Point to) {
  mouseDown(serial, from);
  mouseDragged(serial, {(from.x + to.x) / 2, (from.y + to.y) / 2});
  mouseDragged(serial, to);
  mouseUp(serial, to);
}

}  // namespace tilewick
