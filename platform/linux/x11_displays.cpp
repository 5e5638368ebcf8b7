#include "platform/linux/x11_displays.hpp"

#include <xcb/randr.h>

#include <QSocketNotifier>
#include <QUuid>

#include <utility>

#include "core/screen_geometry.hpp"
#include "platform/linux/edge_tiling.hpp"
#include "platform/linux/work_area.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {
namespace {

// Bursts of RandR events (a monitor added sends several) become one call.
constexpr double kCoalesceSeconds = 0.15;

// The namespace of the name-based display UUIDs.
const QUuid kDisplayNamespace(QStringLiteral("{6F1B2E4A-93C5-4D7E-8A0F-2C5B9E7D4A13}"));

}  // namespace

uint32_t displayNumberForName(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h == 0 ? 1 : h;
}

std::optional<std::string> edidMonitorName(const std::string& edid) {
  if (edid.size() < 128) return std::nullopt;
  // Four 18-byte descriptors from byte 54; tag 0xFC holds the name.
  for (size_t at = 54; at + 18 <= 126; at += 18) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(edid[at + i]); };
    if (byte(0) != 0 || byte(1) != 0 || byte(3) != 0xFC) continue;
    std::string name;
    for (size_t i = 5; i < 18 && byte(i) != 0x0A; ++i) name += static_cast<char>(byte(i));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

std::string displayUuidFromEdid(const std::string& edid) {
  QUuid u = QUuid::createUuidV5(kDisplayNamespace, QByteArray(edid.data(), static_cast<qsizetype>(edid.size())));
  return u.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

X11Displays::X11Displays(Scheduler& scheduler) : scheduler_(scheduler), x_(std::make_unique<x11::Connection>()) {
  if (!x_->ok()) return;
  xcb_randr_select_input(x_->raw(), x_->root(),
                         XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                             XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
  // The root's ConfigureNotify (screen size) and the work area properties.
  x_->selectInput(x_->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  readDesktopWorkArea();
  x_->flush();
  notifier_ = std::make_unique<QSocketNotifier>(x_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
}

X11Displays::~X11Displays() {
  if (pending_) scheduler_.cancel(*pending_);
}

void X11Displays::pump() {
  bool changed = false;
  uint8_t randr = x_->randrEventBase();
  x_->drainEvents([&](const xcb_generic_event_t& e) {
    uint8_t type = e.response_type & 0x7f;
    if (randr != 0 && (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY)) {
      changed = monitorsChanged_ = true;
    } else if (type == XCB_CONFIGURE_NOTIFY &&
               reinterpret_cast<const xcb_configure_notify_event_t&>(e).window == x_->root()) {
      changed = monitorsChanged_ = true;
    } else if (type == XCB_PROPERTY_NOTIFY) {
      // A panel that came up (or went) after the start: icewm's taskbar shows
      // some time after the manager, and zones made before it would reach under it.
      const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
      if (p.window == x_->root() && isWorkAreaAtom(p.atom)) changed = true;
    }
  });
  if (!changed || pending_ || listeners_.empty()) return;
  pending_ = scheduler_.after(kCoalesceSeconds, [this] {
    pending_.reset();
    // Managers write the work area again unchanged (openbox does as clients
    // come up): nothing to rebuild then. A monitor change is always told: the
    // same frames may belong to another display.
    std::vector<PlatformScreen> now = screens();
    if (!std::exchange(monitorsChanged_, false) && told_ == now) return;
    told_ = std::move(now);
    auto listeners = listeners_;
    for (auto& f : listeners) f();
  });
}

// Every root property change passes here (the active window's among them, at
// each click): the current desktop is read only when it changes.
bool X11Displays::isWorkAreaAtom(uint32_t a) {
  if (a == x_->atom("_NET_WORKAREA")) return true;
  if (a == x_->atom("_NET_CURRENT_DESKTOP")) {
    // Another desktop may have a work area of its own; managers also write
    // the same desktop again.
    const uint32_t before = desktopWorkArea_;
    readDesktopWorkArea();
    return desktopWorkArea_ != before;
  }
  return a == desktopWorkArea_;
}

void X11Displays::readDesktopWorkArea() {
  auto desktop = x_->cardinal(x_->root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL).value_or(0);
  desktopWorkArea_ = x_->atom(("_GTK_WORKAREAS_D" + std::to_string(desktop)).c_str());
}

void X11Displays::onChange(std::function<void()> f) {
  if (!told_) told_ = screens();  // what a listener starts from
  listeners_.push_back(std::move(f));
}

std::vector<PlatformScreen> X11Displays::screens() {
  std::vector<PlatformScreen> out;
  if (!x_->ok()) return out;
  auto monitors = x_->monitors();
  if (monitors.empty()) return out;
  std::vector<quire::Rect> bounds;
  for (const auto& m : monitors) bounds.push_back(m.bounds);
  auto rootRect = x_->clientRect(x_->root());
  quire::Size screen = rootRect ? rootRect->size : quire::Size{0, 0};

  uint32_t desktop = x_->cardinal(x_->root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL).value_or(0);
  auto rects = [](const std::vector<uint32_t>& v) {
    std::vector<quire::Rect> r;
    for (size_t i = 0; i + 4 <= v.size(); i += 4) {
      r.push_back({{static_cast<double>(v[i]), static_cast<double>(v[i + 1])},
                   {static_cast<double>(v[i + 2]), static_cast<double>(v[i + 3])}});
    }
    return r;
  };
  std::string gtkName = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  auto gtk = rects(x_->cardinals(x_->root(), x_->atom(gtkName.c_str()), XCB_ATOM_CARDINAL).value_or(std::vector<uint32_t>{}));

  std::vector<x11::Strut> struts;
  std::vector<xcb_window_t> candidates = x_->windowList(x_->root(), "_NET_CLIENT_LIST");
  auto tops = x_->children(x_->root()).value_or(std::vector<xcb_window_t>{});
  candidates.insert(candidates.end(), tops.begin(), tops.end());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Every window's struts in two round trips, not one or two a window.
  const auto partials = x_->cardinalsOfEach(candidates, x_->atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
  std::vector<xcb_window_t> withoutPartial;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto& partial = partials[i];
    if (partial && partial->size() >= 12) {
      x11::Strut s;
      for (size_t k = 0; k < 12; ++k) s[k] = (*partial)[k];
      struts.push_back(s);
    } else {
      withoutPartial.push_back(candidates[i]);
    }
  }
  for (const auto& legacy : x_->cardinalsOfEach(withoutPartial, x_->atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL)) {
    if (legacy && legacy->size() >= 4) {
      struts.push_back(x11::strutFromLegacy({static_cast<double>((*legacy)[0]), static_cast<double>((*legacy)[1]),
                                            static_cast<double>((*legacy)[2]), static_cast<double>((*legacy)[3])},
                                           screen));
    }
  }
  std::optional<quire::Rect> workArea;
  auto net = rects(x_->cardinals(x_->root(), x_->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL).value_or(std::vector<uint32_t>{}));
  if (desktop < net.size()) workArea = net[desktop];

  auto visible = x11::visibleFrames(bounds, screen, gtk, struts, workArea);
  // Screen coordinates: origin at the primary monitor's bottom left, y up.
  quire::Point origin = monitors.front().bounds.origin;
  double primaryHeight = monitors.front().bounds.height();
  auto toScreen = [&](const quire::Rect& r) {
    return quire::Coordinates::flip(r.offsetBy(-origin.x, -origin.y), primaryHeight);
  };
  for (size_t i = 0; i < monitors.size(); ++i) {
    PlatformScreen s;
    s.frame = toScreen(monitors[i].bounds);
    s.visibleFrame = toScreen(visible[i]);
    auto e = edid(monitors[i]);
    s.name = (e ? edidMonitorName(*e) : std::nullopt).value_or(monitors[i].name);
    s.displayNumber = displayNumberForName(monitors[i].name);
    out.push_back(std::move(s));
  }
  pump();  // replies may have queued events behind them
  return out;
}

std::optional<x11::Monitor> X11Displays::monitor(uint32_t displayNumber) {
  for (auto& m : x_->monitors()) {
    if (displayNumberForName(m.name) == displayNumber) return m;
  }
  return std::nullopt;
}

std::vector<std::string> X11Displays::outputNames(const x11::Monitor& m) {
  std::vector<std::string> names;
  for (uint32_t output : m.outputs) {
    xcb_generic_error_t* error = nullptr;
    auto info = x11::Reply<xcb_randr_get_output_info_reply_t>(xcb_randr_get_output_info_reply(
        x_->raw(), xcb_randr_get_output_info(x_->raw(), output, XCB_CURRENT_TIME), &error));
    std::free(error);
    if (!info) continue;
    names.emplace_back(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                       static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get())));
  }
  return names;
}

std::optional<std::string> X11Displays::edid(const x11::Monitor& m) {
  xcb_atom_t edidAtom = x_->atom("EDID");
  for (uint32_t output : m.outputs) {
    xcb_generic_error_t* error = nullptr;
    auto reply = x11::Reply<xcb_randr_get_output_property_reply_t>(xcb_randr_get_output_property_reply(
        x_->raw(), xcb_randr_get_output_property(x_->raw(), output, edidAtom, XCB_ATOM_ANY, 0, 256, 0, 0), &error));
    std::free(error);
    if (!reply || reply->format != 8 || reply->num_items == 0) continue;
    auto* data = reinterpret_cast<const char*>(xcb_randr_get_output_property_data(reply.get()));
    return std::string(data, static_cast<size_t>(xcb_randr_get_output_property_data_length(reply.get())));
  }
  return std::nullopt;
}

std::optional<std::string> X11Displays::uuid(uint32_t displayNumber) {
  auto m = monitor(displayNumber);
  if (!m) return std::nullopt;
  auto e = edid(*m);
  if (!e) return std::nullopt;  // the caller keys it "display-" and the number
  return displayUuidFromEdid(*e);
}

bool X11Displays::isBuiltIn(uint32_t displayNumber) {
  auto m = monitor(displayNumber);
  if (!m) return false;
  auto names = outputNames(*m);
  if (names.empty()) names.push_back(m->name);
  for (const auto& n : names) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"}) {
      if (n.rfind(prefix, 0) == 0) return true;
    }
  }
  return false;
}

std::optional<bool> X11Displays::edgeTilingSetting() {
  // Read once: the desktop's tools are processes, too slow for every call.
  if (!edgeTiling_) edgeTiling_ = readEdgeTilingSetting();
  return *edgeTiling_;
}

}  // namespace tilewick
