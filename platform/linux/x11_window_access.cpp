#include "platform/linux/x11_window_access.hpp"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unistd.h>

#include "core/snap_memory.hpp"
#include "core/text.hpp"
#include "platform/input_taps.hpp"
#include "platform/linux/frame_math.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_placement_facts.hpp"
#include "platform/linux/x11_placement_reads.hpp"

namespace tilewick {
namespace {

using namespace std::chrono_literals;
using x11::Around;
using x11::Extents;
using x11::Facts;
using x11::FrameWindow;
using x11::Parts;
using x11::Prepared;
using x11::outerOf;
using x11::toExtents;
using PlacementQuestion = x11::PlacementReads::PlacementQuestion;

// How long a frame write may take to show; a manager that ignores the
// request costs this much and no more.
constexpr auto kSettleTimeout = 250ms;
// After the manager answered with a frame other than the one asked for, more
// configures may follow (size increments, constraints); this much quiet ends it.
constexpr auto kSettleQuiet = 40ms;
// A final word that leaves the frame as it was is a refusal only after a
// longer quiet: fluxbox confirms the old frame first and, on a busy machine,
// moves the window well after that.
constexpr auto kRefusalQuiet = 120ms;
// How long reads made ahead for a placement's next calls serve them.
constexpr auto kAheadFor = 10ms;
// How long a request the manager has not answered yet is taken as where the
// window goes, while its frame still shows the one before it.
constexpr auto kUnansweredFor = 2s;

constexpr uint32_t kSourcePager = 2;
constexpr uint32_t kNorthWestGravity = 1;
// _NET_WM_MOVERESIZE directions
constexpr uint32_t kMoveResizeMove = 8;
constexpr uint32_t kMoveResizeCancel = 11;
// A manager answers a frame-extents request within a few milliseconds.
constexpr auto kManagerAnswerTimeout = 250ms;
// The longest drag waited out for a size that can only come at its end.
constexpr auto kReleaseTimeout = 60s;

bool contains(const std::vector<xcb_atom_t>& list, xcb_atom_t a) {
  return std::find(list.begin(), list.end(), a) != list.end();
}

std::string latin1ToUtf8(const std::string& in) {
  std::string out;
  for (unsigned char c : in) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class X11WindowAccess final : public WindowAccess {
 public:
  X11WindowAccess() : pid_(static_cast<Pid>(getpid())) {
    // Interned together on first use: a first lookup or placement would
    // otherwise wait on a round trip for each name it meets.
    x_.expectAtoms({"UTF8_STRING", "WM_STATE", "WM_TRANSIENT_FOR", "_GTK_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW",
                    "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP", "_NET_FRAME_EXTENTS",
                    "_NET_MOVERESIZE_WINDOW", "_NET_REQUEST_FRAME_EXTENTS", "_NET_RESTACK_WINDOW", "_NET_SUPPORTED",
                    "_NET_SUPPORTING_WM_CHECK", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
                    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_DESKTOP", "_NET_WM_MOVERESIZE", "_NET_WM_NAME", "_NET_WM_PID",
                    "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_FULLSCREEN",
                    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
                    "_NET_WM_WINDOW_OPACITY", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
                    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL",
                    "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_UTILITY"});
  }

  // ---- application level ----------------------------------------------------

  std::optional<WindowHandle> focusedWindow(Pid pid) override {
    forgetAsked();
    ahead_.reset();
    if (!x_.ok()) return std::nullopt;
    // The window found last time, still active, with its facts kept by the
    // watch: no round trip at all.
    if (watch_ && lastFound_ && lastFound_->first == pid) {
      if (auto known = watch_->currentIfActive(lastFound_->second)) {
        takeKept(lastFound_->second, std::move(*known));
        return WindowHandle{lastFound_->second};
      }
    }
    // A hotkey snap places the window found here next: the reads its
    // placement starts with go out with the lookup's and come back with the
    // caller's next read, not in a round trip of their own. The window found
    // for the process last time is likely the one again (a hotkey pressed
    // over and over): its owner's question goes out with the active-window
    // read, so that when it is, the lookup takes one round trip.
    std::optional<xcb_window_t> guess;
    std::optional<unsigned int> guessOwner;
    if (lastFound_ && lastFound_->first == pid) {
      guess = lastFound_->second;
      guessOwner = x_.askResourcePid(*guess);
      asked_ = reads_.askPlacement(*guess);
    }
    const auto active = x_.cardinal(x_.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    std::optional<xcb_window_t> found;
    if (guess && active == guess) {
      const auto owner = guessOwner ? x_.resourcePidAnswer(*guessOwner) : windowPid(*guess);
      if (owner == pid) found = guess;
    } else if (guessOwner) {
      xcb_discard_reply(x_.raw(), *guessOwner);
    }
    if (!found) {
      forgetAsked();
      found = focusedOf(pid, active);
      if (found) asked_ = reads_.askPlacement(*found);
    }
    if (!found) return std::nullopt;
    lastFound_ = {pid, *found};
    return WindowHandle{*found};
  }

  std::optional<std::vector<WindowHandle>> windows(Pid pid) override {
    if (!x_.ok()) return std::nullopt;
    std::vector<WindowHandle> out;
    for (xcb_window_t w : stackingTopFirst()) {
      if (windowPid(w) == pid) out.push_back(WindowHandle{w});
    }
    return out;
  }

  std::optional<bool> enhancedUserInterface(Pid) override { return std::nullopt; }
  void setEnhancedUserInterface(Pid, bool) override {}

  void setFrontmost(Pid pid) override {
    if (auto w = focusedOf(pid, x_.cardinal(x_.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW))) activate(*w);
  }

  // The process's active window, else its topmost viewable one.
  std::optional<xcb_window_t> focusedOf(Pid pid, std::optional<uint32_t> active) {
    if (!x_.ok()) return std::nullopt;
    if (active && *active != 0) {
      if (windowPid(*active) == pid) return *active;
    }
    for (xcb_window_t w : stackingTopFirst()) {
      if (windowPid(w) == pid && x_.viewable(w).value_or(false)) return w;
    }
    return std::nullopt;
  }

  // ---- window level ----------------------------------------------------------

  std::optional<quire::Point> position(WindowHandle h) override {
    awaitUnanswered(id(h));
    auto f = frame(id(h));
    if (!f) return std::nullopt;
    return f->origin;
  }

  std::optional<quire::Size> size(WindowHandle h) override {
    awaitUnanswered(id(h));
    auto f = frame(id(h));
    if (!f) return std::nullopt;
    return f->size;
  }

  std::optional<quire::Rect> frame(WindowHandle h) override {
    const xcb_window_t w = id(h);
    awaitUnanswered(w);
    // The focused-window lookup reads the frame it found: the placement's
    // reads sent with the lookup hold it, or the watch's facts it took.
    if (asked_ && asked_->window == w && fresh(asked_->at)) {
      if (!asked_->prepared) asked_->prepared = reads_.prepared(w, asked_->prepare);
      if (asked_->prepared->parts) return asked_->prepared->parts->outer();
    }
    if (ahead_ && ahead_->window == w && ahead_->kept && fresh(ahead_->at) && ahead_->prepared.parts) {
      return ahead_->prepared.parts->outer();
    }
    return frame(w);
  }
  void setPosition(WindowHandle h, quire::Point p) override { setFrame(id(h), p, std::nullopt); }
  void setSize(WindowHandle h, quire::Size s) override { setFrame(id(h), std::nullopt, s); }
  std::optional<quire::Rect> setFrame(WindowHandle h, quire::Rect f) override {
    std::optional<quire::Rect> settled;
    setFrame(id(h), f.origin, f.size, &settled);
    return settled;
  }

  bool moveRefused(WindowHandle h) override { return moveRefused_ == id(h); }
  std::optional<bool> positionSettable(WindowHandle h) override { return settable(id(h), false); }
  std::optional<bool> sizeSettable(WindowHandle h) override {
    if (ahead_ && ahead_->window == id(h) && fresh(ahead_->at)) return ahead_->sizeSettable;
    return settable(id(h), true);
  }

  std::optional<bool> maximized(WindowHandle h) override {
    const xcb_window_t w = id(h);
    // A placement asks this first, then whether the window can be resized,
    // then reads the frame it writes: all of it goes out now, one round trip
    // where there were three.
    ahead_.reset();
    // A window placed before: its facts are kept current from the server's
    // events, and the write goes out with no round trip before it.
    if (watch_) {
      if (auto known = watch_->current(w)) {
        const bool out = maximizedIn(*known->facts.state);
        takeKept(w, std::move(*known));
        return out;
      }
    }
    std::optional<PlacementQuestion> question;
    if (asked_ && asked_->window == w && fresh(asked_->at)) {
      question.swap(asked_);
    } else {
      forgetAsked();
      question = reads_.askPlacement(w);
    }
    Prepared prepared =
        question->prepared ? std::move(*question->prepared) : reads_.prepared(w, question->prepare);
    const Facts facts = reads_.answer(w, question->settable);
    if (!facts.state) return std::nullopt;
    ahead_ = Ahead{w, question->at, settable(w, true, facts), std::move(prepared)};
    toWatch_ = w;
    return maximizedIn(*facts.state);
  }
  // The watch's facts serve the calls of the placement that follows as reads
  // made ahead would.
  void takeKept(xcb_window_t w, x11::PlacementFactsWatch::Known known) {
    forgetAsked();
    FrameWindow& frameWindow = frameWindows_[w];
    if (frameWindow.window != known.frameWindow) {
      frameWindow = FrameWindow{known.frameWindow, XCB_WINDOW_NONE, std::nullopt};
    }
    ahead_ = Ahead{w, std::chrono::steady_clock::now(), settable(w, true, known.facts), std::move(known.prepared),
                   true};
  }
  bool maximizedIn(const std::vector<xcb_atom_t>& state) {
    return contains(state, x_.atom("_NET_WM_STATE_MAXIMIZED_VERT")) ||
           contains(state, x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
  }

  void unmaximize(WindowHandle h) override {
    xcb_window_t w = id(h);
    if (maximized(h) != true) return;
    forgetAsked();
    x_.selectInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    x_.sendRootMessage(w, "_NET_WM_STATE",
                       {0, x_.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                        kSourcePager, 0});
    ahead_.reset();
    // Done when the state says so and the frame has stopped moving.
    auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    x_.waitForEvent(kSettleTimeout, [&](const xcb_generic_event_t&) { return maximized(h) != true; });
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    while (left.count() > 0 && x_.waitForEvent(std::min(left, std::chrono::milliseconds(kSettleQuiet)),
                                               [&](const xcb_generic_event_t& e) { return isConfigureOf(e, w); })) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    }
    // Nobody reads this window's events until the next write.
    x_.clearInput(w);
    ahead_.reset();
  }

  std::optional<WindowType> windowType(WindowHandle h) override {
    xcb_window_t w = id(h);
    if (!x_.viewable(w)) return std::nullopt;
    // A window that belongs to another is a dialog, whatever type it gives
    // itself: LibreOffice's Options is NORMAL with WM_TRANSIENT_FOR.
    auto owner = x_.cardinal(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
    if (owner && *owner != XCB_WINDOW_NONE) return WindowType::dialog;
    auto types = x_.atomList(w, "_NET_WM_WINDOW_TYPE");
    // The list is in order of preference: the first type we know decides.
    for (xcb_atom_t t : types) {
      if (t == x_.atom("_NET_WM_WINDOW_TYPE_NORMAL")) return WindowType::normal;
      if (t == x_.atom("_NET_WM_WINDOW_TYPE_DIALOG")) return WindowType::dialog;
      if (t == x_.atom("_NET_WM_WINDOW_TYPE_UTILITY") || t == x_.atom("_NET_WM_WINDOW_TYPE_TOOLBAR")) {
        return WindowType::utility;
      }
    }
    return types.empty() ? WindowType::normal : WindowType::other;
  }

  std::optional<bool> minimized(WindowHandle h) override {
    xcb_window_t w = id(h);
    auto state = states(w);
    if (!state) return std::nullopt;
    if (contains(*state, x_.atom("_NET_WM_STATE_HIDDEN"))) return true;
    auto wmState = x_.cardinals(w, x_.atom("WM_STATE"), x_.atom("WM_STATE"));
    return wmState && !wmState->empty() && wmState->front() == XCB_ICCCM_WM_STATE_ICONIC;
  }

  std::optional<bool> fullScreen(WindowHandle h) override {
    auto state = states(id(h));
    if (!state) return std::nullopt;
    return contains(*state, x_.atom("_NET_WM_STATE_FULLSCREEN"));
  }

  std::optional<std::string> title(WindowHandle h) override {
    xcb_window_t w = id(h);
    if (auto name = x_.bytes(w, x_.atom("_NET_WM_NAME"), x_.atom("UTF8_STRING"))) return quire::text::sanitizeUtf8(*name);
    xcb_atom_t type = XCB_ATOM_NONE;
    auto name = x_.bytes(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, &type);
    if (!name) return std::nullopt;
    // STRING is Latin-1; anything else is taken as UTF-8 and repaired.
    return quire::text::sanitizeUtf8(type == XCB_ATOM_STRING ? latin1ToUtf8(*name) : *name);
  }

  std::optional<WindowNumber> number(WindowHandle h) override {
    if (h.raw == 0 || h.raw > UINT32_MAX) return std::nullopt;
    return static_cast<WindowNumber>(h.raw);
  }

  std::optional<Pid> pid(WindowHandle h) override {
    // X-Resource answers for the client behind an id even after the window is gone.
    if (!x_.viewable(id(h))) return std::nullopt;
    return windowPid(id(h));
  }

  void setMain(WindowHandle h) override { activate(id(h)); }

  void raise(WindowHandle h) override {
    // source, sibling (none), detail Above
    x_.sendRootMessage(id(h), "_NET_RESTACK_WINDOW", {kSourcePager, 0, XCB_STACK_MODE_ABOVE, 0, 0});
    x_.flush();
  }

  PressGrip pressGrip(WindowHandle h, quire::Point press, uint64_t modifierFlags) override {
    PressGrip grip;
    auto p = parts(id(h));
    if (!p || !titleBarPoint(*p, press)) return grip;
    grip.onTitleBar = true;
    grip.managerMoves = managerMovesTitleBarDrag(modifierFlags);
    return grip;
  }

  bool beginMove(WindowHandle h, quire::Point pointer) override {
    xcb_window_t w = id(h);
    auto p = parts(w);
    if (!p) return false;
    const auto at = titleBarPoint(*p, pointer);
    if (!at) return false;
    forgetAsked();
    // From the press: the window catches up with the pointer as if the
    // manager had moved it from the start.
    return startManagerMove(w, *at);
  }

  void endMove(WindowHandle h) override {
    // A manager that is not moving the window ignores this.
    x_.sendRootMessage(id(h), "_NET_WM_MOVERESIZE", {0, 0, kMoveResizeCancel, 0, kSourcePager});
    x_.flush();
  }

  void setFrameWhileMoving(WindowHandle h, quire::Rect wanted, quire::Point pressOrigin) override {
    xcb_window_t w = id(h);
    ahead_.reset();
    // xfwm4 takes no new size while it moves a window; it and icewm end a
    // move cancelled to make way for one only at the release: a new move would nest
    // inside it, and its keyboard grab outlive both, leaving every program
    // without keys. There the size comes when the window is let go, with the
    // pointer at the same place along its width.
    if (managerNestsMoves()) {
      const auto released = awaitLeftButtonUp();
      const auto p = parts(w);
      if (!released || !p) return;
      // Esc took the drag back: the manager put the window where the press
      // found it, and the frame it had there stays.
      if (std::hypot(p->outer().minX() - pressOrigin.x, p->outer().minY() - pressOrigin.y) <= 2) return;
      const quire::Point pointer{released->x - p->origin.x, released->y - p->origin.y};
      setFrame(w, quire::SnapMemory::restoredOrigin(p->outer(), wanted.size, pointer), wanted.size);
      return;
    }
    // openbox (and others) put back the size the move started with at every
    // pointer motion: stop the move, set the frame, and start it again where
    // the pointer is now.
    x_.selectInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    x_.sendRootMessage(w, "_NET_WM_MOVERESIZE", {0, 0, kMoveResizeCancel, 0, kSourcePager});
    // openbox answers the cancel first, putting the window back where its
    // move began; the frame asked for may come some time after that.
    if (auto expected = setFrame(w, wanted.origin, wanted.size)) {
      // setFrame stops listening when it returns: listen again before looking.
      x_.selectInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
      if (frame(w) != expected) {
        x_.waitForEvent(kSettleTimeout,
                        [&](const xcb_generic_event_t& e) { return isConfigureOf(e, w) && frame(w) == expected; });
      }
      x_.clearInput(w);
    }
    startManagerMove(w);
  }

  // The running manager's name, read once it runs.
  const std::string& managerName() {
    if (!managerName_) {
      const auto check = x_.windowList(x_.root(), "_NET_SUPPORTING_WM_CHECK");
      if (check.empty()) return noName_;
      managerName_ = x_.bytes(check.front(), x_.atom("_NET_WM_NAME"), x_.atom("UTF8_STRING")).value_or("");
    }
    return *managerName_;
  }
  bool managerNestsMoves() { return managerName() == "Xfwm4" || managerName().starts_with("IceWM"); }

  // KWin keeps a window it tiled (one dragged with Shift held) at the tile's
  // size and refuses other frames; maximising and restoring it takes it out
  // of the tile.
  bool untile(xcb_window_t w) {
    if (managerName() != "KWin") return false;
    for (const uint32_t add : {1u, 0u}) {
      x_.sendRootMessage(w, "_NET_WM_STATE", {add, x_.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                              x_.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager, 0});
      x_.flush();
      awaitManager();
    }
    return true;
  }

  // The pointer's place (root coordinates) and buttons, as the server has them now.
  x11::Reply<xcb_query_pointer_reply_t> queryPointer() {
    xcb_generic_error_t* error = nullptr;
    x11::Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x_.raw(), xcb_query_pointer(x_.raw(), x_.root()), &error));
    std::free(error);
    return reply;
  }

  // Where the pointer is once the left button is up (root coordinates),
  // waiting for that at most kReleaseTimeout; none when it stays down.
  std::optional<quire::Point> awaitLeftButtonUp() {
    const auto deadline = std::chrono::steady_clock::now() + kReleaseTimeout;
    do {
      const auto pointer = queryPointer();
      if (!pointer) return std::nullopt;
      if ((pointer->mask & XCB_BUTTON_MASK_1) == 0) {
        return quire::Point{static_cast<double>(pointer->root_x), static_cast<double>(pointer->root_y)};
      }
      usleep(2000);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

  void awaitManager() override {
    // The manager handles its events in order: once it has answered a
    // frame-extents request sent now, it has handled the input before it.
    if (!x_.ok() || managerSilent_) return;
    if (!awaitWindow_) {
      if (!contains(x_.atomList(x_.root(), "_NET_SUPPORTED"), x_.atom("_NET_REQUEST_FRAME_EXTENTS"))) {
        managerSilent_ = true;
        return;
      }
      // An unmapped window of our own, which the manager never manages.
      const xcb_window_t w = xcb_generate_id(x_.raw());
      xcb_create_window(x_.raw(), XCB_COPY_FROM_PARENT, w, x_.root(), -10, -10, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      awaitWindow_ = w;
    }
    const xcb_window_t w = *awaitWindow_;
    const xcb_atom_t extents = x_.atom("_NET_FRAME_EXTENTS");
    x_.selectInput(w, XCB_EVENT_MASK_PROPERTY_CHANGE);
    x_.sendRootMessage(w, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    x_.flush();
    const bool answered = x_.waitForEvent(kManagerAnswerTimeout, [&](const xcb_generic_event_t& e) {
      if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
      const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
      return p.window == w && p.atom == extents;
    });
    x_.clearInput(w);
    // A manager that never answers is not asked again.
    if (!answered) managerSilent_ = true;
  }

  // ---- system wide -------------------------------------------------------------

  std::optional<WindowHandle> windowAt(quire::Point p) override {
    if (!x_.ok()) return std::nullopt;
    // The server knows which top-level window holds the point now: asking it
    // costs a few round trips, where reading every window's frame costs
    // several per window while the pointer moves on.
    if (auto answer = clientAtPoint(p)) {
      if (!*answer) return std::nullopt;
      return WindowHandle{**answer};
    }
    for (xcb_window_t w : stackingTopFirst()) {
      if (!x_.viewable(w).value_or(false)) continue;
      auto f = frame(w);
      if (f && f->contains(p)) return WindowHandle{w};
    }
    return std::nullopt;
  }

  std::optional<TopLevelClient> clientOfTopLevel(WindowNumber topLevel) override {
    if (!x_.ok()) return std::nullopt;
    xcb_connection_t* c = x_.raw();
    xcb_generic_error_t* error = nullptr;
    x11::Reply<xcb_get_property_reply_t> clientsReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_.root(), x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1u << 16), &error));
    std::free(error);
    if (!clientsReply || clientsReply->format != 32) return std::nullopt;
    const std::optional<xcb_window_t> client = clientWithin(topLevel, clientSet(*clientsReply));
    if (!client) return std::nullopt;
    // Asked back to back, the two answers are about the same moment.
    auto geometryCookie = xcb_get_geometry(c, topLevel);
    const std::optional<quire::Rect> f = frame(*client);
    error = nullptr;
    x11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
    std::free(error);
    if (!f || !geometry) return std::nullopt;
    const quire::Point origin = x_.origin();
    return TopLevelClient{WindowHandle{*client},
                          quire::Rect(geometry->x - origin.x, geometry->y - origin.y, geometry->width, geometry->height),
                          *f};
  }

  std::optional<quire::Point> pointerLocation() override {
    if (!x_.ok()) return std::nullopt;
    const auto reply = queryPointer();
    if (!reply || !reply->same_screen) return std::nullopt;
    const quire::Point origin = x_.origin();
    return quire::Point{reply->root_x - origin.x, reply->root_y - origin.y};
  }

  std::vector<RawWindowInfo> onScreenList(bool includeDesktopElements) override {
    std::vector<RawWindowInfo> out;
    if (!x_.ok()) return out;
    auto current = x_.cardinal(x_.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    auto clients = stackingTopFirst();
    if (!includeDesktopElements) {
      const auto facts = listed(clients);
      for (size_t i = 0; i < clients.size(); ++i) {
        const Listed& l = facts[i];
        const bool onCurrentDesktop =
            !l.desktop || !current || *l.desktop == *current || *l.desktop == 0xFFFFFFFFu;
        if (!l.viewable || minimized(l) || !onCurrentDesktop) continue;
        out.push_back(info(clients[i], l));
      }
      return out;
    }
    // Desktop elements included: every top-level window, managed ones by
    // their client.
    std::map<xcb_window_t, xcb_window_t> clientOfTopLevel;
    for (const auto& [client, top] : x_.topLevels(clients)) clientOfTopLevel[top] = client;
    auto tops = x_.children(x_.root()).value_or(std::vector<xcb_window_t>{});
    std::vector<xcb_window_t> topFirst(tops.rbegin(), tops.rend());
    std::vector<xcb_window_t> described;
    for (xcb_window_t top : topFirst) {
      auto client = clientOfTopLevel.find(top);
      described.push_back(client != clientOfTopLevel.end() ? client->second : top);
    }
    const auto topFacts = listed(topFirst);
    const auto facts = listed(described);
    for (size_t i = 0; i < topFirst.size(); ++i) {
      if (!topFacts[i].viewable) continue;
      out.push_back(info(described[i], facts[i]));
    }
    return out;
  }

  Pid ownPid() const override { return pid_; }

 private:
  static xcb_window_t id(WindowHandle h) { return static_cast<xcb_window_t>(h.raw); }

  // A configure, unmap or destroy of this window, as its structure events report them.
  static bool isConfigureOf(const xcb_generic_event_t& e, xcb_window_t w) {
    switch (e.response_type & 0x7f) {
      case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t&>(e).window == w;
      case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window == w;
      case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window == w;
      default: return false;
    }
  }

  // Managed clients, the topmost first. The order comes from the root's
  // children (bottom to top by X's own rule), not from
  // _NET_CLIENT_LIST_STACKING: xfwm4 publishes none for a single client and
  // jwm lists it top first. Either list names the clients.
  std::vector<xcb_window_t> stackingTopFirst() {
    xcb_connection_t* c = x_.raw();
    auto clientsCookie =
        xcb_get_property(c, 0, x_.root(), x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1u << 16);
    auto stackingCookie =
        xcb_get_property(c, 0, x_.root(), x_.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1u << 16);
    auto treeCookie = xcb_query_tree(c, x_.root());
    std::vector<xcb_window_t> clients;
    for (auto cookie : {clientsCookie, stackingCookie}) {
      xcb_generic_error_t* error = nullptr;
      x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
      std::free(error);
      if (!reply || reply->format != 32) continue;
      auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
      for (int i = 0, n = xcb_get_property_value_length(reply.get()) / 4; i < n; ++i) {
        if (std::find(clients.begin(), clients.end(), v[i]) == clients.end()) clients.push_back(v[i]);
      }
    }
    xcb_generic_error_t* error = nullptr;
    x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, &error));
    std::free(error);
    if (!tree) return {};
    std::map<xcb_window_t, size_t> height;  // of each top-level window
    auto* tops = xcb_query_tree_children(tree.get());
    for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i) height[tops[i]] = static_cast<size_t>(i);
    std::vector<std::pair<size_t, xcb_window_t>> ranked;
    for (const auto& [client, top] : x_.topLevels(clients)) {
      auto it = height.find(top);
      if (it != height.end()) ranked.emplace_back(it->second, client);
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<xcb_window_t> out;
    out.reserve(ranked.size());
    for (const auto& r : ranked) out.push_back(r.second);
    return out;
  }

  std::optional<Pid> windowPid(xcb_window_t w) { return x_.windowPid(w); }

  // _NET_WM_STATE; empty for a live window without one, absent for a gone one.
  std::optional<std::vector<xcb_atom_t>> states(xcb_window_t w) {
    auto state = x_.cardinals(w, x_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (state) return state;
    if (!x_.viewable(w)) return std::nullopt;
    return std::vector<xcb_atom_t>{};
  }

  std::optional<Parts> parts(xcb_window_t w) {
    // Extents are read each time: they change with the window's state.
    auto raw = x_.frameParts(w, x_.atom("_NET_FRAME_EXTENTS"), x_.atom("_GTK_FRAME_EXTENTS"));
    if (!raw) return std::nullopt;
    return x11::partsOf(*raw);
  }

  std::optional<quire::Rect> frame(xcb_window_t w) {
    auto p = parts(w);
    if (!p) return std::nullopt;
    return p->outer();
  }

  std::optional<bool> settable(xcb_window_t w, bool resize) {
    return settable(w, resize, reads_.answer(w, reads_.askSettable(w)));
  }
  std::optional<bool> settable(xcb_window_t w, bool resize, const Facts& f) {
    if (!f.state) return std::nullopt;
    if (std::find(f.clients.begin(), f.clients.end(), w) == f.clients.end()) return false;
    if (contains(f.types, x_.atom("_NET_WM_WINDOW_TYPE_DOCK")) ||
        contains(f.types, x_.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))) {
      return false;
    }
    if (contains(*f.state, x_.atom("_NET_WM_STATE_FULLSCREEN"))) return false;
    if (f.allowed && !contains(*f.allowed, x_.atom(resize ? "_NET_WM_ACTION_RESIZE" : "_NET_WM_ACTION_MOVE"))) {
      return false;
    }
    const x11::SizeHints& hints = f.hints;
    if (resize && hints.minimum && hints.maximum && *hints.minimum == *hints.maximum) return false;
    return true;
  }

  // A point of the frame's coordinates in root coordinates, when it is on the
  // manager's title bar: the band of its decoration above the client.
  static std::optional<quire::Point> titleBarPoint(const Parts& p, quire::Point pointer) {
    if (p.manager.top <= 0) return std::nullopt;
    const quire::Point at{pointer.x + p.origin.x, pointer.y + p.origin.y};
    const quire::Rect& c = p.client;
    const bool onTitleBar = at.y >= c.minY() - p.manager.top && at.y < c.minY() &&
                            at.x >= c.minX() - p.manager.left && at.x < c.maxX() + p.manager.right;
    if (!onTitleBar) return std::nullopt;
    return at;
  }

  // Whether the running manager's stock bindings move a window on a title-bar
  // drag with exactly these modifiers held, as seen under each: openbox,
  // fluxbox and jwm bind neither Shift nor Ctrl there (fluxbox takes a Ctrl
  // drag for tabbing); icewm moves on any title-bar drag; xfwm4, metacity,
  // marco, mutter and KWin move with Shift or Ctrl held too (metacity, marco
  // and mutter snap the window to the screen's edges while Shift is down).
  // Alt and Super are bound differently from one setup to the next, and
  // managers not named here are not known. Marco names itself "Metacity
  // (Marco)", muffin "Mutter (Muffin)".
  std::optional<bool> managerMovesTitleBarDrag(uint64_t flags) {
    const std::string name = managerName();
    auto is = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (is("IceWM")) return true;
    const bool shiftOrControl = flags == modifierFlag::shift || flags == modifierFlag::control;
    if (is("Xfwm4") || is("Metacity") || is("Mutter") || is("KWin")) {
      return shiftOrControl ? std::optional<bool>(true) : std::nullopt;
    }
    if (!(is("Openbox") || is("Fluxbox") || is("JWM"))) return std::nullopt;
    if (flags == modifierFlag::shift) return false;
    if (flags == modifierFlag::control && !is("Fluxbox")) return false;
    return std::nullopt;
  }

  // The EWMH request for an interactive move with the left button, from a
  // point (root coordinates; the pointer's place when none); nothing while
  // that button is up.
  bool startManagerMove(xcb_window_t w, std::optional<quire::Point> from = std::nullopt) {
    const auto pointer = queryPointer();
    if (!pointer || (pointer->mask & XCB_BUTTON_MASK_1) == 0) return false;
    quire::Point at = from.value_or(quire::Point{static_cast<double>(pointer->root_x),
                                                 static_cast<double>(pointer->root_y)});
    x_.sendRootMessage(w, "_NET_WM_MOVERESIZE",
                       {static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y), kMoveResizeMove, XCB_BUTTON_INDEX_1,
                        kSourcePager});
    x_.flush();
    return true;
  }

  void activate(xcb_window_t w) {
    x_.sendRootMessage(w, "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    x_.flush();
  }

  // Asks the manager for a new frame and waits until it shows, at most
  // kSettleTimeout; nothing is sent when nothing would change.
  // Gives the frame asked for (as the size hints allow it), absent when
  // unreadable; `settled`, when given, gets the frame the answer showed.
  std::optional<quire::Rect> setFrame(xcb_window_t w, std::optional<quire::Point> position,
                                      std::optional<quire::Size> size, std::optional<quire::Rect>* settled = nullptr) {
    if (moveRefused_ == w) moveRefused_.reset();
    forgetAsked();
    std::optional<Prepared> ahead;
    bool kept = false;
    if (ahead_ && ahead_->window == w && fresh(ahead_->at)) {
      ahead = std::move(ahead_->prepared);
      kept = ahead_->kept;
    }
    ahead_.reset();
    const Prepared prepared = ahead ? std::move(*ahead) : prepare(w);
    const auto& p = prepared.parts;
    const x11::SizeHints& hints = prepared.hints;
    const auto& frameWindowNow = prepared.frameWindow;
    if (!p) return std::nullopt;
    quire::Rect current = p->outer();
    // A compositing manager on a busy machine may answer after kSettleTimeout:
    // what this write leaves as it is comes from the request still on its way,
    // not from the frame the window has not left yet.
    std::optional<quire::Rect> onItsWay;
    if (unanswered_ && unanswered_->window == w && unanswered_->before == current &&
        std::chrono::steady_clock::now() - unanswered_->at < kUnansweredFor) {
      onItsWay = unanswered_->asked;
    }
    unanswered_.reset();
    const quire::Rect base = onItsWay.value_or(current);
    quire::Rect wanted{position.value_or(base.origin), size.value_or(base.size)};
    quire::Rect client = clientFrame(wanted.offsetBy(p->origin.x, p->origin.y), p->manager, p->clientSide);
    client.size = x11::constrainedSize(client.size, hints);
    quire::Rect expected = outerFrame(client, p->manager, p->clientSide).offsetBy(-p->origin.x, -p->origin.y);
    if (settled) *settled = current;
    if (expected == current && !onItsWay) {
      // Kept facts may not show yet a move made a moment ago: nothing is
      // left undone on them, only on a read.
      if (kept) return setFrame(w, position, size, settled);
      startWatching(w);
      return expected;
    }

    // The manager configures its own frame window first and the client after
    // (openbox redraws its decoration in between): for a caller that takes
    // the answer, the frame window at the place it takes around the frame
    // asked for is that answer. A frame the size hints changed is confirmed
    // by the client: the caller goes on with its own steps then.
    // How the frame window sits around the frame is learnt once: a read
    // made while the manager is between its frame and the client (another
    // program's move) would tell it wrong.
    const quire::Rect then = expected.offsetBy(p->origin.x, p->origin.y);
    std::optional<Watched> watched;
    FrameWindow* known = frameWindowNow ? &frameWindows_[w] : nullptr;
    if (known && !known->around) known->around = Around::between(p->outer().offsetBy(p->origin.x, p->origin.y), *frameWindowNow);
    if (settled && known && expected == wanted) {
      const quire::Rect earlier = clientFrame(known->around->inside(*frameWindowNow), p->manager, p->clientSide);
      watched = Watched{known->window, known->around->outside(then), client.size, earlier.size};
      x_.selectInput(watched->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    x_.selectInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // North-west gravity: x and y name the manager's frame corner, width and
    // height the client. All four are always sent, the unchanged ones with
    // their current values: fluxbox grows a window on a move-only request.
    uint32_t flags = 0xFu << 8;
    const uint32_t request = x_.sendRootMessage(w, "_NET_MOVERESIZE_WINDOW",
                       {kNorthWestGravity | flags | (kSourcePager << 12),
                        static_cast<uint32_t>(client.origin.x - p->manager.left),
                        static_cast<uint32_t>(client.origin.y - p->manager.top), static_cast<uint32_t>(client.size.width),
                        static_cast<uint32_t>(client.size.height)});
    const Settled answer = awaitSettled(w, request, current, expected, watched);
    // KWin gives no word at all for a tiled window.
    if (!answer.changed && answer.frame != expected && !untiling_ && untile(w)) {
      x_.clearInput(w);
      if (watched) x_.clearInput(watched->window);
      untiling_ = true;
      auto again = setFrame(w, position, size, settled);
      untiling_ = false;
      return again;
    }
    // Only the manager's own word is a refusal: a busy manager may answer
    // after the timeout, and the frame read at the end tells what came of it.
    if (!answer.changed && answer.refused && position && expected.origin != current.origin) moveRefused_ = w;
    if (!answer.changed && !answer.refused && answer.frame != expected) {
      unanswered_ = Unanswered{w, expected, current, std::chrono::steady_clock::now()};
    }
    if (watched && !answer.byFrameWindow && answer.frame == expected) {
      // The client shows the frame and the frame window did not: it sits
      // around the frame otherwise now (a changed decoration).
      if (auto now = frameWindowGeometry(watched->window)) frameWindows_[w].around = Around::between(then, *now);
    }
    // Only the frame asked for is taken as the answer: a frame the manager
    // shows on the way (fluxbox confirms the old size first) leaves the
    // caller to read and go on with its own steps.
    if (settled) *settled = answer.frame == expected ? answer.frame : std::nullopt;
    // Nobody reads this window's events until the next write: a client that
    // keeps reconfiguring itself must not fill our queue.
    x_.clearInput(w);
    if (watched) x_.clearInput(watched->window);
    startWatching(w);
    return expected;
  }
  // A read right after a request the manager gave no word on yet waits for
  // its answer, until kUnansweredFor after the request at the latest: read
  // before, the frame is the one the window is leaving.
  void awaitUnanswered(xcb_window_t w) {
    if (!unanswered_ || unanswered_->window != w) return;
    const auto deadline = unanswered_->at + kUnansweredFor;
    x_.selectInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    for (;;) {
      const auto f = frame(w);
      if (!f || *f != unanswered_->before) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto configured = [&](const xcb_generic_event_t& e) { return isConfigureOf(e, w); };
      if (left.count() <= 0 || !x_.waitForEvent(left, configured)) break;
    }
    x_.clearInput(w);
    unanswered_.reset();
  }

  // The next placement of a window placed on a read takes its facts from the
  // watch. The watch's connection is made after the write, not before it.
  void startWatching(xcb_window_t w) {
    if (toWatch_ != w) return;
    toWatch_.reset();
    if (!watch_) watch_ = std::make_unique<x11::PlacementFactsWatch>();
    watch_->watch(w);
  }

  Prepared prepare(xcb_window_t w) { return reads_.prepared(w, reads_.askPrepare(w)); }
  // Reads made ahead for the calls of a placement that follow at once; older
  // ones are read again.
  struct Ahead {
    xcb_window_t window;
    std::chrono::steady_clock::time_point at;
    std::optional<bool> sizeSettable;
    Prepared prepared;
    bool kept = false;  // the facts watch's, not a read's
  };
  static bool fresh(std::chrono::steady_clock::time_point at) {
    return std::chrono::steady_clock::now() - at < kAheadFor;
  }


  // The reads a placement starts with are answered by the placement that
  // follows in time, forgotten otherwise.
  void forgetAsked() {
    if (!asked_) return;
    reads_.forget(*asked_);
    asked_.reset();
  }

  std::optional<quire::Rect> frameWindowGeometry(xcb_window_t frameWindow) {
    xcb_generic_error_t* error = nullptr;
    x11::Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(x_.raw(), xcb_get_geometry(x_.raw(), frameWindow), &error));
    std::free(error);
    if (!g) return std::nullopt;
    return outerOf(g->x, g->y, g->width, g->height, g->border_width);
  }

  struct Settled {
    bool changed = false;
    std::optional<quire::Rect> frame;  // as the last answer showed it
    bool byFrameWindow = false;       // the frame window showed it
    bool refused = false;             // the manager's final word left the frame as it was
  };
  // The manager's frame window and where it sits once the request is done;
  // the client's size asked for, and the one the frame window held before.
  struct Watched {
    xcb_window_t window;
    quire::Rect answer;
    quire::Size clientSize, earlierClient;
  };
  // Waits for the manager's answer to a request: ends on the frame asked for
  // (the frame window's configure shows it first), on the manager's final word
  // (its synthetic configure), after a quiet spell once the frame changed, and
  // at the latest after kSettleTimeout. Events sent before the server passed
  // the request on are earlier requests' echoes, not the answer; so is, while
  // the frame window is watched, the client's own configure to the size its
  // frame window held before the request: openbox sizes the client some time
  // after its frame, and an earlier move's resize can land after this request
  // (reading the frame for it costs a round trip to a server still busy with
  // that move). A final word that leaves the frame as it was, with nothing
  // after it for a quiet spell, is a refusal (KWin's quick-tiled windows
  // refuse outside moves). Whether the frame changed, and the frame the last
  // answer showed.
  Settled awaitSettled(xcb_window_t w, uint32_t request, const quire::Rect& current, const quire::Rect& expected,
                       const std::optional<Watched>& watched) {
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    bool answered = false, finalWord = false, echo = false;
    std::optional<quire::Rect> f;
    auto done = [&](Settled s) {
      s.refused = finalWord && !answered;
      return s;
    };
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return done({answered, f});
      if (answered || echo) {
        // An echo's request may have been this one after all, clamped by the
        // manager where only the client shows it: a quiet spell ends it.
        left = std::min(left, std::chrono::milliseconds(kSettleQuiet));
      } else if (finalWord) {
        left = std::min(left, std::chrono::milliseconds(kRefusalQuiet));
      }
      bool synthetic = false, frameWindowAnswered = false;
      if (!x_.waitForEvent(left, [&](const xcb_generic_event_t& e) {
            if (static_cast<int32_t>(e.full_sequence - request) < 0) return false;
            if (watched && (e.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
              const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
              if (c.window == watched->window && c.event == watched->window) {
                frameWindowAnswered = outerOf(c.x, c.y, c.width, c.height, c.border_width) == watched->answer;
                return frameWindowAnswered;
              }
              const quire::Size size{static_cast<double>(c.width), static_cast<double>(c.height)};
              if (c.window == w && (e.response_type & 0x80) == 0 && size == watched->earlierClient &&
                  size != watched->clientSize) {
                echo = true;
                return false;
              }
            }
            synthetic = (e.response_type & 0x80) != 0;
            return isConfigureOf(e, w);
          })) {
        // A busy manager may finish its work after the quiet spell with no
        // event of ours to tell: one last look at where the window is. A
        // window that moved after all was not refused.
        if (f != expected) {
          if (auto now = frame(w)) {
            f = now;
            answered = answered || *now != current;
          }
        }
        return done({answered, f});
      }
      if (frameWindowAnswered) return done({true, expected, true});
      f = frame(w);
      // A window that went away refused nothing.
      if (!f) return done({true, f});
      if (*f == expected) return done({true, f});
      answered = answered || *f != current;
      if (synthetic && answered) return done({true, f});
      // fluxbox confirms the old frame before it moves the window: an
      // unchanged final word is a refusal only when a quiet spell follows it.
      finalWord = finalWord || synthetic;
    }
  }

  static std::set<uint32_t> clientSet(const xcb_get_property_reply_t& clientList) {
    auto* list = static_cast<const uint32_t*>(xcb_get_property_value(&clientList));
    return {list, list + xcb_get_property_value_length(&clientList) / 4};
  }

  // The managed client that is the top-level itself or sits a few levels
  // inside the manager's frame.
  std::optional<xcb_window_t> clientWithin(xcb_window_t topLevel, const std::set<uint32_t>& clients) {
    xcb_connection_t* c = x_.raw();
    std::vector<xcb_window_t> level{topLevel};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
      std::vector<xcb_query_tree_cookie_t> cookies;
      for (xcb_window_t w : level) {
        if (clients.count(w) != 0) {
          for (auto cookie : cookies) xcb_discard_reply(c, cookie.sequence);
          return w;
        }
        cookies.push_back(xcb_query_tree(c, w));
      }
      std::vector<xcb_window_t> next;
      for (auto cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, &error));
        std::free(error);
        if (!tree) continue;
        auto* children = xcb_query_tree_children(tree.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
      }
      level = std::move(next);
    }
    return std::nullopt;
  }

  // The managed client at a point (in the topmost mapped top-level window),
  // when its outer frame holds the point, or none when no window is there;
  // input-transparent windows (our overlays) are passed by the server. Absent
  // when that window is no managed client's (a menu, a client-side shadow):
  // the windows below decide then.
  std::optional<std::optional<xcb_window_t>> clientAtPoint(quire::Point p) {
    xcb_connection_t* c = x_.raw();
    const quire::Point origin = x_.origin();
    auto clientsCookie = xcb_get_property(c, 0, x_.root(), x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1u << 16);
    auto atCookie = xcb_translate_coordinates(c, x_.root(), x_.root(), static_cast<int16_t>(std::lround(p.x + origin.x)),
                                              static_cast<int16_t>(std::lround(p.y + origin.y)));
    xcb_generic_error_t* error = nullptr;
    x11::Reply<xcb_get_property_reply_t> clientsReply(xcb_get_property_reply(c, clientsCookie, &error));
    std::free(error);
    error = nullptr;
    x11::Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(c, atCookie, &error));
    std::free(error);
    if (at && at->child == XCB_WINDOW_NONE) return std::optional<xcb_window_t>{};
    if (!clientsReply || !at || clientsReply->format != 32) return std::nullopt;
    const std::optional<xcb_window_t> found = clientWithin(at->child, clientSet(*clientsReply));
    if (!found) return std::nullopt;
    auto f = frame(*found);
    if (!f) return std::nullopt;
    if (!f->contains(p)) {
      // Read late, a window the manager carries with the pointer has left
      // the press behind: it is the pressed one when it holds the pointer now.
      const auto now = pointerLocation();
      if (!now || !f->contains(*now)) return std::nullopt;
    }
    return std::optional<xcb_window_t>{found};
  }

  // What the on-screen list reads of a window.
  struct Listed {
    bool viewable = false, overrideRedirect = false;
    std::optional<std::vector<xcb_atom_t>> state;  // absent when unset
    std::vector<xcb_atom_t> types;
    std::optional<std::vector<uint32_t>> wmState;
    std::optional<uint32_t> desktop, opacity;
    std::optional<Pid> pid;
    std::optional<quire::Rect> frame;
  };

  std::optional<std::vector<uint32_t>> propertyValues(xcb_get_property_cookie_t cookie) {
    return reads_.propertyValues(cookie);
  }
  std::optional<uint32_t> firstValue(xcb_get_property_cookie_t cookie) {
    auto v = propertyValues(cookie);
    if (!v || v->empty()) return std::nullopt;
    return v->front();
  }

  // Every request for every window goes out before any answer is read: the
  // whole list costs a few round trips, where one window at a time cost
  // several per window.
  std::vector<Listed> listed(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = x_.raw();
    const quire::Point origin = x_.origin();
    const xcb_atom_t stateAtom = x_.atom("_NET_WM_STATE"), typeAtom = x_.atom("_NET_WM_WINDOW_TYPE"),
                     wmStateAtom = x_.atom("WM_STATE"), desktopAtom = x_.atom("_NET_WM_DESKTOP"),
                     opacityAtom = x_.atom("_NET_WM_WINDOW_OPACITY"), pidAtom = x_.atom("_NET_WM_PID"),
                     extentsAtom = x_.atom("_NET_FRAME_EXTENTS"), csdAtom = x_.atom("_GTK_FRAME_EXTENTS");
    auto property = [&](xcb_window_t w, xcb_atom_t a, xcb_atom_t type) {
      return xcb_get_property(c, 0, w, a, type, 0, 1u << 16);
    };
    struct Questions {
      xcb_get_window_attributes_cookie_t attrs;
      xcb_get_geometry_cookie_t geometry;
      xcb_translate_coordinates_cookie_t translate;
      xcb_get_property_cookie_t state, types, wmState, desktop, opacity, netPid, extents, csd;
      std::optional<unsigned int> resourcePid;
    };
    std::vector<Questions> asked;
    asked.reserve(windows.size());
    for (xcb_window_t w : windows) {
      asked.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                       xcb_translate_coordinates(c, w, x_.root(), 0, 0), property(w, stateAtom, XCB_ATOM_ATOM),
                       property(w, typeAtom, XCB_ATOM_ATOM), property(w, wmStateAtom, wmStateAtom),
                       property(w, desktopAtom, XCB_ATOM_CARDINAL), property(w, opacityAtom, XCB_ATOM_CARDINAL),
                       property(w, pidAtom, XCB_ATOM_CARDINAL), property(w, extentsAtom, XCB_ATOM_CARDINAL),
                       property(w, csdAtom, XCB_ATOM_CARDINAL), x_.askResourcePid(w)});
    }
    std::vector<Listed> out;
    out.reserve(windows.size());
    for (const Questions& q : asked) {
      Listed l;
      xcb_generic_error_t* e[3] = {};
      x11::Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(c, q.attrs, &e[0]));
      x11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, q.geometry, &e[1]));
      x11::Reply<xcb_translate_coordinates_reply_t> translated(xcb_translate_coordinates_reply(c, q.translate, &e[2]));
      for (auto* error : e) std::free(error);
      l.viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
      l.overrideRedirect = attrs && attrs->override_redirect;
      l.state = propertyValues(q.state);
      l.types = propertyValues(q.types).value_or(std::vector<uint32_t>{});
      l.wmState = propertyValues(q.wmState);
      l.desktop = firstValue(q.desktop);
      l.opacity = firstValue(q.opacity);
      const auto netPid = firstValue(q.netPid);
      const auto extents = propertyValues(q.extents);
      const auto csd = propertyValues(q.csd);
      // X-Resource first: it answers for clients that set no _NET_WM_PID.
      if (q.resourcePid) l.pid = x_.resourcePidAnswer(*q.resourcePid);
      if (!l.pid && netPid && *netPid > 0 && *netPid <= INT32_MAX) l.pid = static_cast<Pid>(*netPid);
      if (geometry && translated) {
        const quire::Rect client{
            {static_cast<double>(translated->dst_x), static_cast<double>(translated->dst_y)},
            {static_cast<double>(geometry->width), static_cast<double>(geometry->height)}};
        l.frame = outerFrame(client, toExtents(extents), toExtents(csd)).offsetBy(-origin.x, -origin.y);
      }
      out.push_back(std::move(l));
    }
    return out;
  }

  // Hidden, or iconic; a window without a state counts as hidden once gone.
  bool minimized(const Listed& l) {
    if (!l.state && !l.viewable && !l.frame) return true;
    if (l.state && contains(*l.state, x_.atom("_NET_WM_STATE_HIDDEN"))) return true;
    return l.wmState && !l.wmState->empty() && l.wmState->front() == XCB_ICCCM_WM_STATE_ICONIC;
  }

  RawWindowInfo info(xcb_window_t number, const Listed& l) {
    RawWindowInfo r;
    r.number = number;
    if (l.pid) r.ownerPid = *l.pid;
    if (l.frame) r.bounds = *l.frame;
    r.alpha = l.opacity ? static_cast<double>(*l.opacity) / 4294967295.0 : 1.0;
    r.layer = layer(l);
    return r;
  }

  // Layers on the other platform's scale: normal windows 0, floating ones
  // above, docks and the desktop where that platform keeps them.
  int64_t layer(const Listed& l) {
    if (contains(l.types, x_.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))) return -2147483623;
    if (contains(l.types, x_.atom("_NET_WM_WINDOW_TYPE_DOCK"))) return 20;
    const auto state = l.state.value_or(std::vector<xcb_atom_t>{});
    if (contains(state, x_.atom("_NET_WM_STATE_ABOVE"))) return 3;
    if (contains(state, x_.atom("_NET_WM_STATE_BELOW"))) return -1;
    // Override-redirect windows (menus, overlays) are no managed window.
    if (l.overrideRedirect) return 101;
    return 0;
  }

  x11::FrameWindows frameWindows_;  // of clients written to
  std::optional<Ahead> ahead_;
  std::optional<PlacementQuestion> asked_;
  std::optional<std::pair<Pid, xcb_window_t>> lastFound_;  // the last focused-window lookup's answer
  x11::Connection x_;
  x11::PlacementReads reads_{x_, frameWindows_};
  std::unique_ptr<x11::PlacementFactsWatch> watch_;  // of the windows placed last, from the first placement on
  std::optional<xcb_window_t> toWatch_;              // placed on a read: watched once written to
  Pid pid_;
  std::optional<xcb_window_t> moveRefused_;  // the window whose last move the manager refused
  // The last request the manager gave no word on before kSettleTimeout.
  struct Unanswered {
    xcb_window_t window;
    quire::Rect asked, before;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<Unanswered> unanswered_;
  std::optional<xcb_window_t> awaitWindow_;   // asked about in awaitManager
  bool managerSilent_ = false;                // the manager does not answer frame-extents requests
  std::optional<std::string> managerName_;
  bool untiling_ = false;  // a refused frame is asked for again once, out of the tile
  const std::string noName_;
};

}  // namespace

std::unique_ptr<WindowAccess> makeX11WindowAccess() { return std::make_unique<X11WindowAccess>(); }

std::unique_ptr<WindowAccess> X11WindowAccessFactory::make() { return makeX11WindowAccess(); }

}  // namespace tilewick
