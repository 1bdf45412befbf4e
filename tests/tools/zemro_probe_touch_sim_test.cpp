/*
 * Runs the probe executable on JSON scripts of simulated finger touches and checks the JSON lines
 * it prints. Each test hands a script to ProbeProcess::run, expects exit code 0, then picks output
 * lines by the key that names the step which printed them. Steps run in script order, so a read
 * reports the state left by the touches before it. Scripts with a bad value must end with exit
 * code 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/probe_process.h"
#include "support/temp_dir.h"

TEST(ZemroProbeTouch, AFingerDragsAnItemInTheEditorAndTheStorePlacesIt) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  TempDir data;
  std::vector<nlohmann::json> out;
  ASSERT_EQ(ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "phone": true, "steps": [
      {"touch_editor": {"screen": "sandbox"}},
      {"touch": {"finger": 0, "at": [1350, 650]}},
      {"touch_drag": {"finger": 0, "to": [800, 450], "steps": 10}},
      {"touch": {"finger": 0, "at": [800, 450], "up": true}},
      {"touch_editor": {"do": "read"}},
      {"touch_layout": {"screen": "sandbox"}}]})",
                              out),
            0);
  nlohmann::json editor, layout;
  // Later lines overwrite earlier ones, so the values checked are the last printed for each key,
  // after the finger has lifted.
  for (const nlohmann::json& line : out) {
    if (line.contains("touch_editor")) editor = line["touch_editor"];
    if (line.contains("touch_layout")) layout = line["touch_layout"];
  }
  // A null json would turn into an object on the first [] below, so a missing editor line has to
  // stop the test here.
  ASSERT_TRUE(editor.is_object());
  EXPECT_EQ(editor["selected"], "fire");
  EXPECT_EQ(editor["items"]["fire"], nlohmann::json::parse("[[800.0, 450.0], 105.0]"));
  EXPECT_EQ(editor["items"].size(), 14u);
  // The stored position is a fraction of the screen, not pixels: 800 / 1600 and 450 / 900 both
  // give 0.5.
  EXPECT_EQ(layout["overrides"]["fire"]["pos"], nlohmann::json::parse("[0.5, 0.5, 0.0, 0.0]"));
  EXPECT_GT(layout["version"].get<int>(), 0);

  std::vector<nlohmann::json> bad;
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"touch": {"finger": 12, "at": [0, 0]}}]})", bad), 2);
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"touch_layout": {"screen": "lan"}}]})", bad), 2);
}

TEST(ZemroProbeTouch, OnAPhoneTheControlsPlayAndActionsPrintWhatIsPressed) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  TempDir data;
  // A JUMP touch within one frame of 30 fps (four physics updates) holds "jump" for exactly one
  // of them; a full stick forward reads 1.
  std::vector<nlohmann::json> out;
  // Actions are switched on before the touches, so the first update after the tap is already
  // printed. Both halves of the tap come before any wait, which puts them in the same frame.
  // Finger 1 stays down to the end, keeping the stick held.
  ASSERT_EQ(ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "phone": true, "fps": 30, "steps": [
      {"wait": 0.5},
      {"actions": {"every": "tick"}},
      {"touch": {"finger": 0, "at": [1515, 570]}},
      {"touch": {"finger": 0, "at": [1515, 570], "up": true}},
      {"touch": {"finger": 1, "at": [300, 600]}},
      {"touch_drag": {"finger": 1, "to": [300, 400], "steps": 2}},
      {"wait": 0.1}]})",
                              out),
            0);
  int jump = 0, lines = 0;
  nlohmann::json last;
  for (const nlohmann::json& line : out) {
    if (!line.contains("actions")) continue;
    ++lines;
    jump += line["actions"].contains("jump") ? 1 : 0;
    last = line["actions"];
  }
  // 0.1 s at 30 fps is 3 frames of 4 updates, so 12 lines; the touch steps themselves add none.
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(jump, 1);
  // Comparing the whole object also proves that jump is no longer held in the last update.
  EXPECT_EQ(last, nlohmann::json::parse(R"({"move_forward": 1.0})"));

  std::vector<nlohmann::json> bad;
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"actions": {"every": 0.001}}]})", bad), 2);
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"actions": {"every": "frame"}}]})", bad), 2);
}

TEST(ZemroProbeTouch, InAPhoneBattleTheBattleTouchStepPrintsTheStackAndAStickFlightFliesFullSpeed) {
  TempDir data;
  std::vector<nlohmann::json> out;
  // The first read must come before "start" to see SETUP, and the second after the finger lifts to
  // see the stick at rest. Each team gets a unit before the battle starts.
  ASSERT_EQ(ProbeProcess::run(R"({"battle": true, "specimens": 0, "phone": true, "steps": [
      {"battle_touch": {}},
      {"touch": {"finger": 0, "at": [800, 640]}},
      {"touch_drag": {"finger": 0, "to": [640, 640], "steps": 10}},
      {"wait": 2},
      {"touch": {"finger": 0, "at": [640, 640], "up": true}},
      {"battle_touch": {}},
      {"battle": {"place": {"at": [-4, 0, 4]}}},
      {"battle": {"team": 1}},
      {"battle": {"place": {"at": [4, 0, -4]}}},
      {"battle": "start"},
      {"touch": {"finger": 1, "at": [1489, 842]}},
      {"touch": {"finger": 1, "at": [1489, 842], "up": true}},
      {"battle_touch": {}}]})",
                              out),
            0);
  std::vector<nlohmann::json> reads;
  for (const nlohmann::json& line : out)
    if (line.contains("battle_touch")) reads.push_back(line["battle_touch"]);
  // The indexes 0 to 2 below rely on this count.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0]["phase"], "SETUP");
  const nlohmann::json& undo = reads[0]["buttons"].back();
  EXPECT_EQ(undo["label"], "UNDO");
  // The centre of this rect is 1394 + 95 = 1489 and 800 + 42 = 842, the point finger 1 taps after
  // the start, when FOLLOW has taken this place. If the layout moves, the tap in the script must
  // move too.
  EXPECT_EQ(undo["rect"], nlohmann::json::parse("[1394, 800, 190, 84]"));
  // A full stick to the left for 2 s: 8 m/s times the touch flight's 1.5.
  const double moved = reads[0]["camera"][0].get<double>() - reads[1]["camera"][0].get<double>();
  // Flying left lowers the camera's x, so start minus end is positive.
  EXPECT_NEAR(moved, 24.0, 0.2);
  EXPECT_EQ(reads[1]["fly_stick"], nlohmann::json::parse("[0, 0]"));
  // FOLLOW pressed: the four buttons of following, from the bottom up.
  EXPECT_TRUE(reads[2]["following"].get<bool>());
  EXPECT_TRUE(reads[2]["stick"].is_null());
  std::vector<std::pair<std::string, double>> stack;
  for (const nlohmann::json& b : reads[2]["buttons"])
    stack.emplace_back(b["label"], b["rect"][1].get<double>());
  // Order counts as well as position: the top row at y 16 comes first, then the stack climbs from
  // 800 in steps of 96.
  const std::vector<std::pair<std::string, double>> want = {
      {"II", 16},    {"SLOW-MO", 16},   {"X-RAY", 16},     {"NEXT", 800},
      {"PREV", 704}, {"FREE CAM", 608}, {"TAKE OVER", 512}};
  ASSERT_EQ(stack.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(stack[i].first, want[i].first);
    EXPECT_NEAR(stack[i].second, want[i].second, 1e-3) << want[i].first;
  }
  std::vector<nlohmann::json> bad;
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"battle_touch": {"what": 1}}]})", bad), 2);
}
