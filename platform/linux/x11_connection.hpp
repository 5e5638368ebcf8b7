#pragma once
// One xcb connection with the reads every X11 port needs. Every failure, a
// window that went away included, comes back as an absent value: xcb hands
// errors to us as values and never prints or aborts.
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "platform/linux/x11_reply.hpp"

namespace tilewick::x11 {

// The extents of a frame: left, right, top, bottom.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const Extents&, const Extents&) = default;
};

struct Monitor {
  std::string name;
  quire::Rect bounds;  // root coordinates
  bool primary = false;
  std::vector<uint32_t> outputs;
};

class Connection {
 public:
  // Connects to $DISPLAY.
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const;
  xcb_connection_t* raw() const { return c_; }
  xcb_window_t root() const { return root_; }
  int fd() const;

  xcb_atom_t atom(const char* name);
  // Names this connection will ask for: the first atom it lacks interns them
  // all with it, in one round trip instead of one each.
  void expectAtoms(std::vector<const char*> names) { expected_ = std::move(names); }
  std::string atomName(xcb_atom_t);

  // Property reads; absent when the window is gone or has no such property.
  std::optional<std::vector<uint32_t>> cardinals(xcb_window_t, xcb_atom_t property, xcb_atom_t type);
  // The same property of each window, in their order: every request goes out
  // before the first answer is awaited, one round trip for them all.
  std::vector<std::optional<std::vector<uint32_t>>> cardinalsOfEach(const std::vector<xcb_window_t>&,
                                                                    xcb_atom_t property, xcb_atom_t type);
  std::optional<std::string> bytes(xcb_window_t, xcb_atom_t property, xcb_atom_t type, xcb_atom_t* actualType = nullptr);
  std::optional<uint32_t> cardinal(xcb_window_t w, const char* property, xcb_atom_t type);
  std::vector<uint32_t> windowList(xcb_window_t w, const char* property);  // empty when absent
  std::vector<xcb_atom_t> atomList(xcb_window_t w, const char* property);  // empty when absent

  // The client area in root coordinates.
  std::optional<quire::Rect> clientRect(xcb_window_t);
  std::optional<xcb_window_t> parent(xcb_window_t);
  std::optional<std::vector<xcb_window_t>> children(xcb_window_t);  // bottom to top
  std::optional<bool> viewable(xcb_window_t);
  // Each window's ancestor that is a child of the root (the manager's frame,
  // or the window itself when unframed); gone windows are left out. One round
  // trip per level of nesting, whatever the number of windows.
  std::map<xcb_window_t, xcb_window_t> topLevels(const std::vector<xcb_window_t>&);

  // RandR 1.5 monitors, the primary first (else the first listed).
  std::vector<Monitor> monitors();
  // The primary monitor's top-left corner: window-access coordinates start there.
  quire::Point origin();
  // What a window's outer frame is made of, read in one round trip: the client
  // area in root coordinates, two extents properties (left, right, top,
  // bottom; absent when unset) and `origin()`.
  struct FrameParts {
    quire::Rect client;
    quire::Point inParent;  // the client's corner in its parent, border included
    std::optional<std::vector<uint32_t>> extents, clientSideExtents;
    quire::Point origin;
  };
  std::optional<FrameParts> frameParts(xcb_window_t w, xcb_atom_t extents, xcb_atom_t clientSideExtents);
  // The same in two halves, for a read sent ahead of its answer: a question
  // is answered or forgotten exactly once.
  struct FramePartsQuestion {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t translate;
    xcb_get_property_cookie_t extents, clientSideExtents;
    std::optional<xcb_randr_get_monitors_cookie_t> monitors;
  };
  FramePartsQuestion askFrameParts(xcb_window_t w, xcb_atom_t extents, xcb_atom_t clientSideExtents);
  std::optional<FrameParts> framePartsAnswer(const FramePartsQuestion&);
  void forget(const FramePartsQuestion&);

  // Owner process of the client that made the window, by X-Resource.
  std::optional<int32_t> resourcePid(xcb_window_t);
  // The same in two halves, for reads of many windows in one round trip:
  // the question (absent without X-Resource), then its answer.
  std::optional<unsigned int> askResourcePid(xcb_window_t);
  std::optional<int32_t> resourcePidAnswer(unsigned int question);
  // The window's process: X-Resource, else _NET_WM_PID.
  std::optional<int32_t> windowPid(xcb_window_t);

  // A client message to the root, as a pager sends it. Gives the request's
  // sequence number: events with a lower full_sequence were sent before the
  // server passed the message on.
  uint32_t sendRootMessage(xcb_window_t w, const char* type, const std::array<uint32_t, 5>& data);
  // Adds to the event mask this connection holds on a window. A connection
  // hears only what it asked for, and must drain it.
  void selectInput(xcb_window_t w, uint32_t mask);
  // Drops every event this connection asked for on a window.
  void clearInput(xcb_window_t w);
  void flush();
  // One round trip: every event the server sent before it is queued here after.
  void sync();

  // Waits for events until `done` answers true for one, or the timeout passes.
  // Every event is offered; errors (the window went away) are dropped.
  bool waitForEvent(std::chrono::milliseconds timeout, const std::function<bool(const xcb_generic_event_t&)>& done);
  void drainEvents(const std::function<void(const xcb_generic_event_t&)>& each);
  // Drains the queued events, offering each property change.
  void drainPropertyChanges(const std::function<void(const xcb_property_notify_event_t&)>& each);
  // Drains the queued events; whether the root's _NET_CLIENT_LIST changed among them.
  bool drainClientListChanges();

  uint8_t randrEventBase() const { return randrEventBase_; }

 private:
  void forget(const xcb_generic_event_t&);
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::map<std::string, xcb_atom_t> atoms_;
  std::vector<const char*> expected_;
  std::map<xcb_window_t, uint32_t> masks_;
  bool hasRes_ = false;
  bool hasRandr_ = false;
  uint8_t randrEventBase_ = 0;
};

// For connections that are not a `Connection` (Qt's own): the atom, or
// XCB_ATOM_NONE when the server refuses.
xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name);
// The child of the root that holds a window: the window manager's frame of a
// client, or the window itself when it is not reparented. Absent when the
// window went away.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* c, xcb_window_t window);
// Asks for XInput 2 events of every master device on the root: `mask` holds
// XCB_INPUT_XI_EVENT_MASK_* bits.
void selectInputEvents(xcb_connection_t* c, xcb_window_t root, uint32_t mask);

}  // namespace tilewick::x11
