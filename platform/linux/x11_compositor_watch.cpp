/*
 * Tracks whether a compositing manager runs, by whether the default screen's _NET_WM_CM_S
 * selection has an owner. refresh asks the server for the state with a round trip; later changes
 * come as XFixes events on Qt's own connection, which Filter picks out. Both meet in ownerChanged,
 * which stores the state and calls the listeners only when it differs. Without XFixes no events
 * come, and the state is as fresh as the last refresh.
 */
#include "platform/linux/x11_compositor_watch.hpp"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/qt_xcb.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {

struct CompositorWatch::Filter final : QAbstractNativeEventFilter {
  explicit Filter(CompositorWatch& w) : watch(w) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (firstEvent < 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client, so it is masked off; extension events are
    // numbered from a base the server assigns.
    if ((event->response_type & 0x7f) != firstEvent + XCB_XFIXES_SELECTION_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection == selection) watch.ownerChanged(notify->owner != XCB_WINDOW_NONE);
    // Qt follows the same selection for its own windows.
    return false;
  }
  CompositorWatch& watch;
  int firstEvent = -1;
  xcb_atom_t selection = XCB_ATOM_NONE;
};

CompositorWatch& CompositorWatch::current() {
  static QPointer<QCoreApplication> app;
  static std::unique_ptr<CompositorWatch> watch;
  // The filter is installed on one application object, so a new object gets a new watch. The
  // QPointer turns null when the old one is destroyed, which tells them apart even at the same
  // address.
  if (!watch || app.isNull() || app.data() != QCoreApplication::instance()) {
    watch.reset();
    app = QCoreApplication::instance();
    watch = std::make_unique<CompositorWatch>();
  }
  return *watch;
}

CompositorWatch::CompositorWatch() : filter_(std::make_unique<Filter>(*this)) {
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  filter_->selection = x11::internAtom(c, "_NET_WM_CM_S" + std::to_string(defaultScreenNumber()));
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (extension && extension->present && filter_->selection != XCB_ATOM_NONE) {
    // XFixes expects a client to state its version before its other requests; the reply isn't
    // used, but has to be freed.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    filter_->firstEvent = extension->first_event;
    xcb_xfixes_select_selection_input(c, defaultScreen(c)->root, filter_->selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
  }
  // Asked after the events are selected, so a change of owner in between still arrives as an
  // event.
  refresh();
}

CompositorWatch::~CompositorWatch() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

void CompositorWatch::refresh() {
  xcb_connection_t* c = qtXcbConnection();
  if (!c || filter_->selection == XCB_ATOM_NONE) return;
  auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, filter_->selection), nullptr);
  const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
  free(reply);
  ownerChanged(owned);
}

// The returned handle owns the callback and the list holds only a weak reference, so dropping the
// handle ends the subscription. The current state isn't reported here, only later changes.
std::shared_ptr<void> CompositorWatch::subscribe(std::function<void(bool)> changed) {
  auto handle = std::make_shared<std::function<void(bool)>>(std::move(changed));
  std::erase_if(listeners_, [](const auto& l) { return l.expired(); });
  listeners_.push_back(handle);
  return handle;
}

void CompositorWatch::ownerChanged(bool running) {
  if (running == running_) return;
  running_ = running;
  // A copy: a listener may subscribe or drop its handle meanwhile.
  const auto listeners = listeners_;
  for (const auto& weak : listeners) {
    // The lock keeps the callback alive while it runs, even if it drops its own handle; one
    // released by an earlier listener in this pass is skipped.
    if (auto listener = weak.lock()) (*listener)(running);
  }
}

}  // namespace tilewick
