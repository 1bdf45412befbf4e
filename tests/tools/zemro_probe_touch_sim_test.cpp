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
  for (const nlohmann::json& line : out) {
    if (line.contains("touch_editor")) editor = line["touch_editor"];
    if (line.contains("touch_layout")) layout = line["touch_layout"];
  }
  ASSERT_TRUE(editor.is_object());
  EXPECT_EQ(editor["selected"], "fire");
  EXPECT_EQ(editor["items"]["fire"], nlohmann::json::parse("[[800.0, 450.0], 105.0]"));
  EXPECT_EQ(editor["items"].size(), 14u);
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
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(jump, 1);
  EXPECT_EQ(last, nlohmann::json::parse(R"({"move_forward": 1.0})"));

  std::vector<nlohmann::json> bad;
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"actions": {"every": 0.001}}]})", bad), 2);
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"actions": {"every": "frame"}}]})", bad), 2);
}
