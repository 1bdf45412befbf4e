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
