/*
 * Finds a named control on screen by walking the accessibility tree that applications publish over
 * D-Bus. The session bus is only asked for the address of the separate accessibility bus; the tree
 * queries then go over that second connection. Each query is a blocking call, and a failed one
 * yields an empty list, an empty name or no rectangle instead of an error.
 */
#include "x11_shell/accessible_tree.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <deque>

#include "qt_loop.hpp"

namespace tilewick::x11test {
namespace {

// The limit holds for each call, not for a whole search, which makes one call per visited node and
// one more per child.
constexpr int kCallTimeoutMs = 5000;
// A runaway tree must not hold the test.
constexpr int kMostNodes = 5000;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

}  // namespace

std::unique_ptr<AccessibleTree> AccessibleTree::connect(const std::string& sessionBusAddress) {
  qtApp();
  std::unique_ptr<AccessibleTree> tree(new AccessibleTree());
  // Qt keeps connections by name for the whole process, and a name already in use returns the old
  // connection. The number keeps trees apart: the first gets a11y-session-1 and a11y-bus-1.
  static int serial = 0;
  ++serial;
  tree->sessionName_ = QString("a11y-session-%1").arg(serial);
  tree->a11yName_ = QString("a11y-bus-%1").arg(serial);
  QDBusConnection session = QDBusConnection::connectToBus(QString::fromStdString(sessionBusAddress), tree->sessionName_);
  if (!session.isConnected()) return nullptr;
  const QDBusMessage reply = session.call(
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block,
      kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return nullptr;
  QDBusConnection a11y = QDBusConnection::connectToBus(reply.arguments().front().toString(), tree->a11yName_);
  if (!a11y.isConnected()) return nullptr;
  tree->a11y_ = a11y;
  return tree;
}

AccessibleTree::~AccessibleTree() {
  // Qt closes a connection only once no handle refers to it, so the member's handle goes before
  // the disconnect.
  a11y_.reset();
  QDBusConnection::disconnectFromBus(a11yName_);
  QDBusConnection::disconnectFromBus(sessionName_);
}

std::vector<AccessibleTree::Node> AccessibleTree::childrenOf(const Node& node) {
  const QDBusMessage reply =
      a11y_->call(QDBusMessage::createMethodCall(node.service, node.path, kAccessible, "GetChildren"), QDBus::Block,
                  kCallTimeoutMs);
  std::vector<Node> out;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
  const auto list = reply.arguments().front().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    Node child;
    QDBusObjectPath path;
    list.beginStructure();
    // The service comes from the reply, not the parent, because a child may live in another
    // process, as the applications under the registry's root do.
    list >> child.service >> path;
    list.endStructure();
    child.path = path.path();
    out.push_back(child);
  }
  list.endArray();
  return out;
}

QString AccessibleTree::nameOf(const Node& node) {
  auto call = QDBusMessage::createMethodCall(node.service, node.path, "org.freedesktop.DBus.Properties", "Get");
  call << QString(kAccessible) << QString("Name");
  const QDBusMessage reply = a11y_->call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // Properties.Get wraps its value in a variant, hence the second unwrapping.
  return reply.arguments().front().value<QDBusVariant>().variant().toString();
}

std::optional<QRect> AccessibleTree::extentsOf(const Node& node) {
  auto call = QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Component", "GetExtents");
  call << 0u;  // screen coordinates
  const QDBusMessage reply = a11y_->call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  const auto box = reply.arguments().front().value<QDBusArgument>();
  int x = 0, y = 0, width = 0, height = 0;
  box.beginStructure();
  box >> x >> y >> width >> height;
  box.endStructure();
  return QRect(x, y, width, height);
}

// Searches breadth first for a parent with children of both names, so a name used elsewhere is
// passed over.
std::optional<QRect> AccessibleTree::findControl(const QString& name, const QString& sibling) {
  // The registry's root holds every application that registered.
  std::deque<Node> pending{{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}};
  for (int seen = 0; !pending.empty() && seen < kMostNodes; ++seen) {
    const Node node = pending.front();
    pending.pop_front();
    const std::vector<Node> children = childrenOf(node);
    std::optional<Node> match;
    bool siblingSeen = false;
    for (const Node& child : children) {
      const QString childName = nameOf(child);
      if (childName == name && !match) match = child;
      siblingSeen = siblingSeen || childName == sibling;
      pending.push_back(child);
    }
    // Checked after all children are read, so their order is free: "Cancel" before "Save" matches
    // as well as the reverse. If the extents call fails here, the search ends without a result.
    if (match && siblingSeen) return extentsOf(*match);
  }
  return std::nullopt;
}

}  // namespace tilewick::x11test
