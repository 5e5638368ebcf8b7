// The README's hotkey table lists the keys the program registers with the
// default configuration, in their order, so the two cannot drift apart.
#include <fstream>
#include <iterator>
#include <regex>

#include "tests/shell/shell_fixture.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

using ReadmeHotkeysTest = ShellFixture;
using Key = quire::Settings::HotkeyPrefix::Key;

// The key column of the table between the README's hotkey markers.
std::vector<std::string> readmeHotkeys() {
  const std::string text = testing::fileText(std::string(TILEWICK_SOURCE_DIR) + "/README.md");
  const auto begin = text.find("<!-- hotkeys:");
  const auto end = text.find("<!-- hotkeys end -->");
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string table = text.substr(begin, end - begin);
  const std::regex row(R"(\n\| `([^`]+)` \|)");
  std::vector<std::string> keys;
  for (std::sregex_iterator it(table.begin(), table.end(), row), stop; it != stop; ++it) keys.push_back((*it)[1]);
  return keys;
}

TEST_F(ReadmeHotkeysTest, TheTableListsTheDefaultBindingsInOrder) {
  launch();
  const quire::Settings::HotkeyPrefix prefix = quire::Settings().hotkeyPrefix;
  // The modifier text of a registered mask, as the program writes combinations.
  std::map<int, std::string> modifiers;
  for (const std::vector<Key>& extra : {std::vector<Key>{}, {Key::shift}, {prefix.thirdModifier()}})
    modifiers[HotkeyService::grabModifiers(extra, prefix)] = prefix.displayString(extra);
  // The keys' faces; the digits are one row per modifier set.
  const std::map<int, std::string> faces = {{123, "←"}, {124, "→"}, {6, "Z"},  {17, "T"}, {48, "Tab"},
                                            {2, "D"},   {40, "K"},  {46, "M"}, {18, "1…9"}};
  const std::set<int> otherDigits = {19, 20, 21, 23, 22, 26, 28, 25};

  std::vector<std::string> expected;
  for (const auto& [id, binding] : hotkeyBackend.registered()) {
    if (otherDigits.count(binding.keyCode) != 0) continue;
    ASSERT_EQ(faces.count(binding.keyCode), 1u) << "a key the README has no face for: " << binding.keyCode;
    ASSERT_EQ(modifiers.count(binding.modifiers), 1u) << binding.modifiers;
    expected.push_back(modifiers.at(binding.modifiers) + "+" + faces.at(binding.keyCode));
  }
  ASSERT_EQ(hotkeyBackend.registered().size(), 37u);
  EXPECT_EQ(readmeHotkeys(), expected);
}

}  // namespace
}  // namespace tilewick
