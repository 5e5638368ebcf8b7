/*
 * Chooses a glyph colour that fits the system tray. The owner of the tray selection is asked for
 * its colour hint first, which is returned as it is. Without one, the panel around this program's
 * icon is found and its commonest colour on the screen decides between black and white. Everything
 * runs on Qt's connection, which is not closed here, and a step that finds nothing ends in no
 * colour.
 */
#include "platform/linux/x11_tray_colors.hpp"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/color_contrast.hpp"
#include "platform/linux/qt_xcb.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {

namespace {

// The tray's "normal" colour of _NET_SYSTEM_TRAY_COLORS: twelve cardinals,
// four colours of 16-bit red, green and blue.
std::optional<std::uint32_t> hintedColor(xcb_connection_t* c, xcb_window_t tray) {
  const xcb_atom_t colors = x11::internAtom(c, "_NET_SYSTEM_TRAY_COLORS");
  if (colors == XCB_ATOM_NONE) return std::nullopt;
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, tray, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr);
  if (!reply) return std::nullopt;
  std::optional<std::uint32_t> out;
  // The length is in bytes: 12 cover the three values used, the first colour's red, green and
  // blue.
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // Keeps the high byte of each 16-bit channel: 0xffff, 0x8080, 0x0000 become 0xff8000.
    out = ((v[0] >> 8) & 0xffu) << 16 | ((v[1] >> 8) & 0xffu) << 8 | ((v[2] >> 8) & 0xffu);
  }
  free(reply);
  return out;
}

// The panel that holds this program's tray icon: the child of the root that
// the icon's window (an XEmbed client of this process) lies in. Searched level
// by level, the requests of a level sent together.
std::optional<xcb_window_t> panelOfOwnIcon(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t embed = x11::internAtom(c, "_XEMBED_INFO");
  const xcb_atom_t pidAtom = x11::internAtom(c, "_NET_WM_PID");
  if (embed == XCB_ATOM_NONE || pidAtom == XCB_ATOM_NONE) return std::nullopt;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  // Each window with the root's child it lies in.
  std::vector<std::pair<xcb_window_t, xcb_window_t>> level;
  auto* top = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!top) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(top);
  for (int i = 0; i < xcb_query_tree_children_length(top); ++i) level.emplace_back(children[i], children[i]);
  free(top);
  // Depth 0 holds the root's own children; the limit of six levels bounds the search in deep
  // window trees.
  for (int depth = 0; depth < 6 && !level.empty(); ++depth) {
    std::vector<xcb_get_property_cookie_t> pids;
    std::vector<xcb_get_property_cookie_t> embeds;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const auto& [window, topLevel] : level) {
      pids.push_back(xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
      embeds.push_back(xcb_get_property(c, 0, window, embed, XCB_GET_PROPERTY_TYPE_ANY, 0, 2));
      trees.push_back(xcb_query_tree(c, window));
    }
    std::optional<xcb_window_t> found;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
    for (size_t i = 0; i < level.size(); ++i) {
      auto* pidReply = xcb_get_property_reply(c, pids[i], nullptr);
      auto* embedReply = xcb_get_property_reply(c, embeds[i], nullptr);
      auto* tree = xcb_query_tree_reply(c, trees[i], nullptr);
      const bool ours = pidReply && xcb_get_property_value_length(pidReply) >= 4 &&
                        *static_cast<const std::uint32_t*>(xcb_get_property_value(pidReply)) == pid;
      const bool embedded = embedReply && embedReply->type != XCB_ATOM_NONE;
      // A match at depth 0 would be a window standing directly on the root, in no panel. The loop
      // goes on after a match because the remaining replies must still be collected and freed.
      if (ours && embedded && depth > 0 && !found) found = level[i].second;
      if (tree) {
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        // Children inherit the top-level window: with icon 0x30 in 0x20 in panel 0x10, the pairs
        // run (0x10, 0x10), (0x20, 0x10), (0x30, 0x10), and 0x10 is returned. A window closed
        // meanwhile has no tree and adds nothing.
        for (int k = 0; k < xcb_query_tree_children_length(tree); ++k) next.emplace_back(kids[k], level[i].second);
      }
      free(pidReply);
      free(embedReply);
      free(tree);
    }
    if (found) return found;
    level = std::move(next);
  }
  return std::nullopt;
}

// The colour most pixels of the panel show on the screen.
std::optional<std::uint32_t> panelColor(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t panel) {
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, panel), nullptr);
  if (!geometry) return std::nullopt;
  // Clipped to the screen, since the server refuses an image that reaches beyond the root. A panel
  // at y 1050 and 40 high on a screen of 1080 is read from 1050 to 1080, 30 rows.
  const int x0 = std::max(0, static_cast<int>(geometry->x)), y0 = std::max(0, static_cast<int>(geometry->y));
  const int x1 = std::min<int>(screen->width_in_pixels, geometry->x + geometry->width);
  const int y1 = std::min<int>(screen->height_in_pixels, geometry->y + geometry->height);
  free(geometry);
  // A panel wholly off the screen, as a hidden one may be, leaves nothing to sample.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  const auto w = static_cast<uint16_t>(x1 - x0), h = static_cast<uint16_t>(y1 - y0);
  auto* image = xcb_get_image_reply(c,
                                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x0),
                                                  static_cast<int16_t>(y0), w, h, ~0u),
                                    nullptr);
  if (!image) return std::nullopt;
  std::optional<std::uint32_t> out;
  const size_t count = static_cast<size_t>(w) * h;
  // The pixels are read as four bytes each, so a shallower or shorter image gives no colour.
  if (image->depth >= 24 && static_cast<size_t>(xcb_get_image_data_length(image)) >= count * 4) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    std::vector<std::uint32_t> colors(pixels, pixels + count);
    // The top byte is no part of the colour; left in, it could split equal colours into several
    // runs.
    for (auto& color : colors) color &= 0xffffffu;
    // Sorting puts equal colours side by side, so the longest run is the commonest colour. For a,
    // a, b, b, b the run counts 1, 2, 1, 2, 3 and b wins; on a tie the lower value stays, being
    // met first.
    std::sort(colors.begin(), colors.end());
    size_t best = 0, run = 0;
    for (size_t i = 0; i < colors.size(); ++i) {
      run = i > 0 && colors[i] == colors[i - 1] ? run + 1 : 1;
      if (run > best) {
        best = run;
        out = colors[i];
      }
    }
  }
  free(image);
  return out;
}

}  // namespace

std::optional<std::uint32_t> trayGlyphColor() {
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return std::nullopt;
  // Each screen has its own tray selection; for screen 0 the name ends in S0.
  const xcb_atom_t selection = x11::internAtom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(defaultScreenNumber()));
  if (selection == XCB_ATOM_NONE) return std::nullopt;
  auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const xcb_window_t tray = owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
  free(owner);
  if (tray == XCB_WINDOW_NONE) return std::nullopt;
  if (auto hinted = hintedColor(c, tray)) return hinted;
  xcb_screen_t* screen = defaultScreen(c);
  const auto panel = screen ? panelOfOwnIcon(c, screen->root) : std::nullopt;
  // A panel is found only when there is a screen, so panelColor never gets a null one.
  const auto color = panel ? panelColor(c, screen, *panel) : std::nullopt;
  if (!color) return std::nullopt;
  return quire::blackOrWhiteOn(*color);
}

}  // namespace tilewick
