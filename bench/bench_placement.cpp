// Placement on a private X server with openbox, end to end: the window
// service's place (resize, move, resize, read back) against the floor (one
// _NET_MOVERESIZE_WINDOW and the wait for the settled frame) and against
// wmctrl started once per placement, as a user's own hotkey script would.
// Every method ends at the same point: the manager's frame at the target.
#include "x11_service.hpp"
#include "x_session.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tilewick;
using namespace tilewick::x11test;
using Steady = std::chrono::steady_clock;

constexpr int kRounds = 200;

double millisSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// The manager's extents: left, right, top, bottom.
std::array<long, 4> frameExtents(XSession& s, Window w) {
  std::array<long, 4> out{};
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.display(), w, s.atom("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) == Success &&
      data != nullptr && n == 4) {
    auto* v = reinterpret_cast<long*>(data);
    std::copy(v, v + 4, out.begin());
  }
  if (data != nullptr) XFree(data);
  return out;
}

bool settleAt(XSession& s, Window w, const quire::Rect& target) {
  return s.waitUntil([&] { return s.visibleFrame(w) == target; }, std::chrono::seconds(2));
}

}  // namespace

int main() {
  qtApp();
  std::string error;
  auto session = XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_placement: %s\n", error.c_str());
    return 1;
  }
  auto client = TestClient::launch(*session);
  if (!client) {
    std::fprintf(stderr, "bench_placement: the test client did not come up\n%s", session->log().c_str());
    return 1;
  }
  Window w = client->window();
  auto ext = frameExtents(*session, w);
  // Two targets, so that every placement changes both position and size.
  const quire::Rect targets[2] = {{{0, 0}, {1280, 720}}, {{1280, 720}, {1000, 600}}};
  auto clientSize = [&](const quire::Rect& r) {
    return std::pair<long, long>{static_cast<long>(r.width()) - ext[0] - ext[1],
                                 static_cast<long>(r.height()) - ext[2] - ext[3]};
  };

  std::vector<double> place, floor, wmctrl;
  int misses = 0;
  {
    X11Service x11;
    WindowRef ref{WindowHandle{w}, client->pid(), static_cast<WindowNumber>(w)};
    for (int i = 0; i < kRounds; ++i) {
      const auto& t = targets[i % 2];
      auto start = Steady::now();
      auto r = x11.place(ref, t, PlacementStrategy::sizeMoveSize);
      place.push_back(millisSince(start));
      if (!r || r->actual != t) ++misses;
    }
  }
  for (int i = 0; i < kRounds; ++i) {
    const auto& t = targets[i % 2];
    auto [cw, ch] = clientSize(t);
    auto start = Steady::now();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = session->atom("_NET_MOVERESIZE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1 | (0xF << 8) | (2 << 12);  // north-west, all four, pager
    e.xclient.data.l[1] = static_cast<long>(t.origin.x);
    e.xclient.data.l[2] = static_cast<long>(t.origin.y);
    e.xclient.data.l[3] = cw;
    e.xclient.data.l[4] = ch;
    XSendEvent(session->display(), session->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(session->display());
    if (!settleAt(*session, w, t)) ++misses;
    floor.push_back(millisSince(start));
  }
  for (int i = 0; i < kRounds; ++i) {
    const auto& t = targets[i % 2];
    auto [cw, ch] = clientSize(t);
    std::string geometry = "0," + std::to_string(static_cast<long>(t.origin.x)) + "," +
                           std::to_string(static_cast<long>(t.origin.y)) + "," + std::to_string(cw) + "," +
                           std::to_string(ch);
    auto start = Steady::now();
    auto tool = ChildProcess::spawn({{"wmctrl", "-i", "-r", std::to_string(w), "-e", geometry}, {}, false, false, {}, -1});
    if (!tool || !settleAt(*session, w, t)) ++misses;
    wmctrl.push_back(millisSince(start));
    if (tool) tool->waitExit(std::chrono::seconds(2));
  }

  double p50[3] = {percentile(place, 0.5), percentile(floor, 0.5), percentile(wmctrl, 0.5)};
  double p99[3] = {percentile(place, 0.99), percentile(floor, 0.99), percentile(wmctrl, 0.99)};
  std::printf("placement of one window, %d rounds each, milliseconds (openbox on Xvfb)\n", kRounds);
  std::printf("%-34s %8s %8s\n", "", "p50", "p99");
  std::printf("%-34s %8.2f %8.2f\n", "WindowService.place (sizeMoveSize)", p50[0], p99[0]);
  std::printf("%-34s %8.2f %8.2f\n", "floor: one _NET_MOVERESIZE_WINDOW", p50[1], p99[1]);
  std::printf("%-34s %8.2f %8.2f\n", "wmctrl -e per placement", p50[2], p99[2]);
  std::printf("place/floor  p50 %.2f  p99 %.2f   (target p50 <= 2.5)\n", p50[0] / p50[1], p99[0] / p99[1]);
  std::printf("place/wmctrl p50 %.2f  p99 %.2f   (target p50 <= 0.75)\n", p50[0] / p50[2], p99[0] / p99[2]);
  if (misses > 0) std::printf("placements that missed the target: %d\n", misses);
  return 0;
}
