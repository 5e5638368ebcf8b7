// The real program saving config.json beside a person editing it as an editor
// does (a temporary file renamed over it): a change the program saves shortly
// after the edit goes on top of it, and no edit is lost.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

using ProgramSavesTest = ProgramTest;

// The file's spanDistance; none when it has none.
std::optional<double> spanIn(const std::string& json) {
  std::smatch match;
  if (!std::regex_search(json, match, std::regex("\"spanDistance\"\\s*:\\s*([0-9.eE+-]+)"))) return std::nullopt;
  return std::stod(match[1].str());
}

TEST_F(ProgramSavesTest, AChangeSavedShortlyAfterAHandEditKeepsTheEdit) {
  startBus();
  startProgram();
  const std::filesystem::path file = home / "config" / "Tilewick" / "config.json";
  ASSERT_TRUE(session->waitUntil([&] { return spanIn(configText()).has_value(); }, 15000ms));
  // The gap between the edit landing and the program's change, as a table.
  const std::vector<std::chrono::milliseconds> gaps = {0ms, 5ms, 20ms, 50ms, 100ms, 150ms, 200ms, 250ms, 300ms};
  int lost = 0;
  std::string losses;
  for (int i = 0; i < 100; ++i) {
    const double span = 10 + 0.25 * i;
    const std::string before = configText();
    const std::string edited = std::regex_replace(before, std::regex("(\"spanDistance\"\\s*:\\s*)[0-9.eE+-]+"),
                                                  "$01" + std::to_string(span));
    ASSERT_NE(edited, before);
    {
      std::ofstream out(home / "config" / "Tilewick" / "config.json.edit", std::ios::binary);
      out << edited;
    }
    std::filesystem::rename(home / "config" / "Tilewick" / "config.json.edit", file);
    std::this_thread::sleep_for(gaps[static_cast<size_t>(i) % gaps.size()]);
    ASSERT_TRUE(toolOutput({"gdbus", "call", "--session", "--dest", "io.tilewick.Tilewick", "--object-path",
                            "/io/tilewick/Actions", "--method", "io.tilewick.Actions.ApplyLayout", "--",
                            i % 2 ? "Halves" : "Thirds", "0"}))
        << i;
    const auto saved = spanIn(configText());
    if (!saved || *saved != span) {
      ++lost;
      losses += " " + std::to_string(i) + "@" + std::to_string(gaps[static_cast<size_t>(i) % gaps.size()].count()) +
                "ms";
    }
  }
  EXPECT_EQ(lost, 0) << "edits lost:" << losses;
}

}  // namespace
}  // namespace tilewick::x11test
