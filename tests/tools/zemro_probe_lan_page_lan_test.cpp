// The probe's LAN page step: the menu's page driven as a user does, joining a game hosted by
// the test on 127.0.0.1, and the scripts it refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/lan/lan_menu.h"
#include "game/lan/lan_session_fixture.h"
#include "support/probe_process.h"

namespace {
using Json = nlohmann::json;

// Works the menu's LAN page through probe steps while this process hosts the game being joined.
// The probe runs on a second thread, because the test's own thread has to keep pumping the session
// for the join to get an answer. The page's state comes back in the read records, and a successful
// join shows as a single start event. Malformed page steps are checked separately and need no
// host.
std::vector<Json> lines_with(const std::vector<Json>& out, const char* key) {
  std::vector<Json> found;
  for (const Json& l : out)
    if (l.is_object() && l.contains(key)) found.push_back(l);
  return found;
}

class ProbeLanPage : public LanSessionTest {};

TEST_F(ProbeLanPage, ThePageTypesJoinsByAddressAndStartsAsAClient) {
  ASSERT_EQ(session->host(), "");
  start_match(*session);
  // The script needs the port the session really bound, so it can be built only after hosting has
  // begun.
  const std::string address = "127.0.0.1:" + std::to_string(session->game_port_bound());
  const std::string script = R"({"view": "menu", "steps": [
      {"lan_page": {"do": "open", "name": "   "}},
      {"lan_page": {"do": "join", "address": ")" +
                             address + R"("}},
      {"lan_page": {"do": "read"}},
      {"lan_page": {"do": "join", "name": "ann", "address": "127.0.0.1:abc"}},
      {"lan_page": {"do": "read"}},
      {"lan_page": {"do": "join", "address": ")" +
                             address + R"("}},
      {"lan_page": {"do": "cancel"}},
      {"lan_page": {"do": "read"}},
      {"wait": 1.0}
    ]})";
  std::vector<Json> out;
  // The value -2 means the probe is still running; the pump stops as soon as the thread stores the
  // real exit code.
  std::atomic<int> code{-2};
  std::thread probe([&] { code = ProbeProcess::run(script, out); });
  pump([&] { return code != -2; }, std::chrono::seconds(60));
  // The join comes before any assertion that could leave the test, since destroying a thread that
  // is still joinable ends the whole program.
  probe.join();
  ASSERT_EQ(code, 0);
  const std::vector<Json> reads = lines_with(out, "lan_page");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0]["lan_page"]["status"], LanMenu::TYPE_NAME);
  EXPECT_EQ(reads[1]["lan_page"]["status"], LanSession::NO_SUCH_ADDRESS);
  EXPECT_EQ(reads[2]["lan_page"]["page"], "list") << "the cancel action does nothing while connecting";
  EXPECT_EQ(reads[2]["lan_page"]["busy"], true);
  const std::vector<Json> lan = lines_with(out, "lan");
  // Three joins were tried, but the blank name and the bad address must not start anything, so
  // only the last one yields an event.
  ASSERT_EQ(lan.size(), 1u);
  EXPECT_EQ(lan[0]["lan"], (Json{{"event", "start_match"}, {"as", "client"}}));
}

TEST(ProbeLanPageScripts, UnknownActsAndValuesOutOfRangeAreRefused) {
  const char* bad[] = {
      R"({"view": "menu", "steps": [{"lan_page": {"do": "dance"}}]})",
      R"({"view": "menu", "steps": [{"lan_page": {}}]})",
      R"({"view": "menu", "steps": [{"lan_page": {"do": "create", "players": 9}}]})",
      R"({"view": "menu", "steps": [{"lan_page": {"do": "create", "bots": -1}}]})",
      R"({"view": "menu", "steps": [{"lan_page": {"do": "start", "mode": "night"}}]})",
      R"({"view": "menu", "steps": [{"lan_page": {"do": "read", "colour": 1}}]})",
  };
  // Each script is refused with code 2 and without output, whether its act is unknown or missing,
  // a number is out of range, or a mode or field is not accepted.
  for (const char* script : bad) {
    std::vector<Json> out;
    EXPECT_EQ(ProbeProcess::run(script, out), 2) << script;
    EXPECT_TRUE(out.empty()) << script;
  }
}
}  // namespace
