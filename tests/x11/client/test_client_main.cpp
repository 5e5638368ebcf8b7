// The window the x11 tests and the benchmark arrange: a plain Xlib client whose
// class, title, type, size hints and client-side-decoration extents come from
// the command line. It prints "window <id>" for every window it maps and
// answers commands on standard input, one a line:
//   geometry [id]   -> "geometry <x> <y> <w> <h>" (client area, root coordinates)
//   open [class]    -> maps one more window with the same options (or this WM_CLASS)
//   title <id> <t>  -> sets the window's title
//   class <id> <c>  -> sets the window's WM_CLASS (instance and class), answers "classed <id>"
//   destroy <id>    -> destroys the window, answers "destroyed <id>"
//   quit
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One set is parsed at startup and serves each window; a class given to the open command goes into
// a copy, so later windows get the command line's values again.
struct Options {
  std::string wmClass = "tilewick-test";
  std::string title = "Test window";
  std::string type = "normal";  // normal, dialog, utility, none
  int x = 100, y = 100, width = 640, height = 480;
  // For min, max and inc a width of 0 means not given. The base size uses -1 instead, because 0x0
  // is a base size a test may want to set.
  int minW = 0, minH = 0, maxW = 0, maxH = 0, incW = 0, incH = 0, baseW = -1, baseH = -1;
  int gravity = 0;  // WM_NORMAL_HINTS win_gravity; 0: not given
  bool csd = false;
  long csdExtents[4] = {0, 0, 0, 0};  // left, right, top, bottom
  bool maximized = false;
  bool noPid = false;
  bool transient = false;
  bool noClass = false;   // WM_CLASS comes later, by command
  int windows = 1;        // mapped one after another at start
  bool detached = false;  // started by a launcher: standard input is not the test's
  std::string gtkAppId;
  // Negative: the property is left off. 0 is a real value, fully transparent.
  double opacity = -1;
};

// True only when both numbers were read. A lone "300" still stores a and leaves b as it was.
bool parsePair(const char* text, int& a, int& b) { return std::sscanf(text, "%dx%d", &a, &b) == 2; }

// With only_if_exists False the server creates a name nobody has interned yet, so the result does
// not depend on whether a window manager is running.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// For format 32 Xlib takes an array of long, also where long has 64 bits, so the values must not
// be passed as 32-bit integers. n counts items, not bytes.
void setCardinal(Display* d, Window w, const char* name, Atom type, const long* values, int n) {
  XChangeProperty(d, w, atom(d, name), type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values), n);
}

// Sets both the old WM_NAME and the UTF-8 _NET_WM_NAME, so that readers of either see the same
// title. The property length leaves out the terminating zero.
void setTitle(Display* d, Window w, const std::string& title) {
  XStoreName(d, w, title.c_str());
  XChangeProperty(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

// Sets the properties before the map request, so a window manager finds them complete when it
// first looks at the window. It does not wait for the map: main prints the id once MapNotify
// arrives.
Window openWindow(Display* d, const Options& o, Window leader) {
  int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(d, screen);
  // StructureNotifyMask is what brings the MapNotify that main waits for before it prints the id.
  attrs.event_mask = StructureNotifyMask | ExposureMask;
  Window w = XCreateWindow(d, RootWindow(d, screen), o.x, o.y, static_cast<unsigned>(o.width),
                           static_cast<unsigned>(o.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attrs);
  if (!o.noClass) {
    XClassHint cls{const_cast<char*>(o.wmClass.c_str()), const_cast<char*>(o.wmClass.c_str())};
    XSetClassHint(d, w, &cls);
  }
  setTitle(d, w, o.title);

  XSizeHints* hints = XAllocSizeHints();
  // The US flags say that the user chose position and size, which window managers usually respect
  // instead of placing the window themselves.
  hints->flags = USPosition | USSize;
  hints->x = o.x;
  hints->y = o.y;
  hints->width = o.width;
  hints->height = o.height;
  // The width alone decides whether a pair is sent, here and for max, inc and base: "0x200" sets
  // no minimum at all.
  if (o.minW > 0) {
    hints->flags |= PMinSize;
    hints->min_width = o.minW;
    hints->min_height = o.minH;
  }
  if (o.maxW > 0) {
    hints->flags |= PMaxSize;
    hints->max_width = o.maxW;
    hints->max_height = o.maxH;
  }
  if (o.incW > 0) {
    hints->flags |= PResizeInc;
    hints->width_inc = o.incW;
    hints->height_inc = o.incH;
  }
  if (o.gravity > 0) {
    hints->flags |= PWinGravity;
    hints->win_gravity = o.gravity;
  }
  if (o.baseW >= 0) {
    hints->flags |= PBaseSize;
    hints->base_width = o.baseW;
    hints->base_height = o.baseH;
  }
  XSetWMNormalHints(d, w, hints);
  XFree(hints);

  // By listing WM_DELETE_WINDOW the client gets a message when it is asked to close, instead of
  // having its connection cut.
  Atom protocols[] = {atom(d, "WM_DELETE_WINDOW")};
  XSetWMProtocols(d, w, protocols, 1);
  if (!o.noPid) {
    long pid = getpid();
    setCardinal(d, w, "_NET_WM_PID", XA_CARDINAL, &pid, 1);
  }
  if (o.type != "none") {
    // Any word other than dialog, utility or none ends up as NORMAL.
    std::string typeName = "_NET_WM_WINDOW_TYPE_" + std::string(o.type == "dialog" ? "DIALOG"
                                                                : o.type == "utility" ? "UTILITY"
                                                                                      : "NORMAL");
    long type = static_cast<long>(atom(d, typeName.c_str()));
    setCardinal(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, &type, 1);
  }
  // The first window has no leader and so is never transient; later ones point to the first.
  if (o.transient && leader != None) XSetTransientForHint(d, w, leader);
  if (o.csd) setCardinal(d, w, "_GTK_FRAME_EXTENTS", XA_CARDINAL, o.csdExtents, 4);
  if (!o.gtkAppId.empty()) {
    XChangeProperty(d, w, atom(d, "_GTK_APPLICATION_ID"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.gtkAppId.data()), static_cast<int>(o.gtkAppId.size()));
  }
  if (o.opacity >= 0) {
    // Scales 0 to 1 onto the 32-bit range and cuts off the fraction: 1 gives 4294967295, 0.5 gives
    // 2147483647.
    long value = static_cast<long>(o.opacity * 0xffffffffu);
    setCardinal(d, w, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL, &value, 1);
  }
  // Writing the state directly is the way to ask for it before mapping; on a mapped window it is
  // changed by a message to the root window.
  if (o.maximized) {
    long states[] = {static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
                     static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ"))};
    setCardinal(d, w, "_NET_WM_STATE", XA_ATOM, states, 2);
  }
  XMapWindow(d, w);
  return w;
}

void reportGeometry(Display* d, Window w) {
  Window root = None, child = None;
  int x = 0, y = 0, rx = 0, ry = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // XGetGeometry gives a position relative to the parent, which may be the window manager's frame.
  // Translating the window's own origin gives the client area in root coordinates.
  if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child)) {
    std::printf("geometry none\n");
    return;
  }
  std::printf("geometry %d %d %u %u\n", rx, ry, width, height);
}

// Xlib's default handler ends the process on a protocol error. A command may name a window that is
// already gone, and the client has to survive that.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that comes last without its value gets an empty string, not a read past the
    // arguments.
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    auto next = [&] { ++i; };
    if (a == "--class") o.wmClass = v, next();
    else if (a == "--title") o.title = v, next();
    else if (a == "--type") o.type = v, next();
    else if (a == "--geometry") std::sscanf(v, "%dx%d+%d+%d", &o.width, &o.height, &o.x, &o.y), next();
    else if (a == "--min") parsePair(v, o.minW, o.minH), next();
    else if (a == "--max") parsePair(v, o.maxW, o.maxH), next();
    else if (a == "--inc") parsePair(v, o.incW, o.incH), next();
    else if (a == "--base") parsePair(v, o.baseW, o.baseH), next();
    else if (a == "--gravity") o.gravity = std::atoi(v), next();
    else if (a == "--csd") {
      // Extents count only when all four numbers are there; otherwise the property is not set.
      o.csd = std::sscanf(v, "%ld,%ld,%ld,%ld", &o.csdExtents[0], &o.csdExtents[1], &o.csdExtents[2],
                          &o.csdExtents[3]) == 4;
      next();
    } else if (a == "--gtk-app-id") o.gtkAppId = v, next();
    else if (a == "--opacity") o.opacity = std::atof(v), next();
    else if (a == "--maximized") o.maximized = true;
    else if (a == "--no-pid") o.noPid = true;
    else if (a == "--transient") o.transient = true;
    else if (a == "--no-class") o.noClass = true;
    else if (a == "--detached") o.detached = true;
    else if (a == "--windows") o.windows = std::max(1, std::atoi(v)), next();
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // Into a pipe stdout would be fully buffered, and a reader waiting for an answer line would not
  // get it in time.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  Atom deleteWindow = atom(d, "WM_DELETE_WINDOW");

  std::vector<Window> windows;
  // Windows whose first MapNotify is still to come. Each leaves the list when its id is printed,
  // so mapping it again later prints nothing.
  std::vector<Window> pendingMap;
  // A class given here also overrides --no-class for this window.
  auto open = [&](const std::string& wmClass = {}) {
    Options each = o;
    if (!wmClass.empty()) {
      each.wmClass = wmClass;
      each.noClass = false;
    }
    Window leader = windows.empty() ? None : windows.front();
    Window w = openWindow(d, each, leader);
    windows.push_back(w);
    pendingMap.push_back(w);
    XFlush(d);
  };
  for (int i = 0; i < o.windows; ++i) open();

  char line[4096];
  std::string input;
  for (;;) {
    // Xlib may already hold events in its own queue, for example after an XSync below. The socket
    // then shows nothing to read, so the queue must be emptied before poll blocks.
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify) {
        for (auto it = pendingMap.begin(); it != pendingMap.end(); ++it) {
          if (*it == e.xmap.window) {
            std::printf("window %lu\n", e.xmap.window);
            pendingMap.erase(it);
            break;
          }
        }
      } else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
        // Closing one window destroys just that one; the process goes on and still takes commands.
        XDestroyWindow(d, e.xclient.window);
        XFlush(d);
      }
    }
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
    // When detached, only the first entry is polled; the second keeps revents at 0, so standard
    // input is never read.
    if (poll(fds, o.detached ? 1 : 2, -1) < 0) continue;
    if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(0, line, sizeof line);
      if (n <= 0) return 0;  // the test went away
      // One read can bring half a command or several; an unfinished line waits here for the rest.
      input.append(line, static_cast<size_t>(n));
      size_t nl;
      while ((nl = input.find('\n')) != std::string::npos) {
        std::string cmd = input.substr(0, nl);
        input.erase(0, nl + 1);
        // Default for a command without an id: sscanf leaves the value alone when no number
        // follows, so a bare "geometry" reports the first window.
        unsigned long id = windows.empty() ? 0 : windows.front();
        // The scans below read at most 4000 characters, which leaves room for the terminating
        // zero.
        char text[4096] = {0};
        if (cmd == "quit") return 0;
        if (cmd == "open") {
          open();
        } else if (cmd.rfind("open ", 0) == 0) {
          open(cmd.substr(5));
        } else if (cmd.rfind("geometry", 0) == 0) {
          std::sscanf(cmd.c_str(), "geometry %lu", &id);
          reportGeometry(d, id);
        } else if (cmd.rfind("destroy", 0) == 0) {
          std::sscanf(cmd.c_str(), "destroy %lu", &id);
          XDestroyWindow(d, id);
          // Waits until the server has handled the request, so that a test reading the answer can
          // rely on the window being gone.
          XSync(d, False);
          std::printf("destroyed %lu\n", id);
        } else if (std::sscanf(cmd.c_str(), "class %lu %4000s", &id, text) == 2) {
          XClassHint cls{text, text};
          XSetClassHint(d, id, &cls);
          XSync(d, False);
          std::printf("classed %lu\n", id);
        } else if (std::sscanf(cmd.c_str(), "title %lu %4000[^\n]", &id, text) == 2) {
          setTitle(d, id, text);
          XSync(d, False);
          std::printf("titled %lu\n", id);
        } else {
          std::printf("unknown %s\n", cmd.c_str());
        }
      }
    }
  }
}
