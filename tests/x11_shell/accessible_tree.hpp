#pragma once
// The program's widgets as a screen reader sees them: the AT-SPI tree on the
// accessibility bus of a private session bus, to find a control by its name
// and where it is on the screen.
#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilewick::x11test {

class AccessibleTree {
 public:
  // Asks the session bus at the address for its accessibility bus; none when there is none.
  static std::unique_ptr<AccessibleTree> connect(const std::string& sessionBusAddress);
  ~AccessibleTree();

  // Where the control named `name` is on the screen: the first, breadth first,
  // one with a sibling named `sibling` (one choice of a row of them).
  std::optional<QRect> findControl(const QString& name, const QString& sibling);

 private:
  struct Node {
    QString service, path;
  };
  AccessibleTree() = default;
  std::vector<Node> childrenOf(const Node& node);
  QString nameOf(const Node& node);
  std::optional<QRect> extentsOf(const Node& node);

  QString sessionName_, a11yName_;
  std::optional<QDBusConnection> a11y_;
};

}  // namespace tilewick::x11test
