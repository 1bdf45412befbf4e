/*
 * Checks the touch layout store first and the default item tables of two screens after it. The
 * store is static, so whatever one test sets or loads would leak into the next; the fixture
 * unloads it on both sides, and the first read after an unload picks up the config file if there
 * is one. From there the tests follow a value through its range checks, through placing on the
 * screen and back out to the file. Expected positions are worked out by hand for one 1600 x 900
 * area.
 */
#include "game/touch/touch_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/touch/battle_touch.h"
#include "game/touch/touch_controls.h"
#include "platform/storage/config_file.h"
#include "support/temp_dir.h"

namespace {
// Its thirds fall at x = 533.3 and 1066.7 and at y = 300 and 600; the placing test counts on 300
// being exact.
const Rect2 AREA({0, 0}, {1600, 900});

struct Store : ::testing::Test {
  void SetUp() override { TouchLayout::unload(); }
  void TearDown() override { TouchLayout::unload(); }
  // The folder must exist beforehand, because an ofstream creates no directories and would fail
  // without a word. The temporary stream closes at the end of the statement, so the text is on
  // disk before the store reads it.
  void write(const std::string& text) { std::ofstream(temp.file("zemro-sandbox/touch_layout.cfg")) << text; }
  // As a member it outlives TearDown, so the store is unloaded while the folder is still there.
  TempDir temp;
};

// An unknown id fails the test but does not stop it: the caller goes on with a default spot.
TouchSpot spot_of(const TouchItems& items, const std::string& id) {
  for (const auto& [key, spec] : items)
    if (key == id) return spec.spot;
  ADD_FAILURE() << "no item " << id;
  return {};
}
}  // namespace

TEST_F(Store, WithoutAFileEveryItemSitsAtItsDefault) {
  EXPECT_FLOAT_EQ(TouchLayout::scale(), 1.0f);
  EXPECT_FLOAT_EQ(TouchLayout::opacity(), 1.0f);
  EXPECT_FLOAT_EQ(TouchLayout::dead_zone(), 0.0f);
  EXPECT_FALSE(TouchLayout::stick_fixed());
  EXPECT_EQ(TouchLayout::version(), 0u);
  const TouchSpot fire = TouchSpot::round({1350, 650}, 105);
  // place() returns an optional, so this also fails if the item comes back as hidden.
  EXPECT_EQ(TouchLayout::place("sandbox", "fire", fire, AREA), fire);
  EXPECT_FLOAT_EQ(TouchLayout::size_of("sandbox", "fire"), 1.0f);
  EXPECT_FLOAT_EQ(TouchLayout::alpha("sandbox", "fire"), 1.0f);
}

TEST_F(Store, TheFileIsReadThroughTheOverrideCheck) {
  std::filesystem::create_directories(temp.file("zemro-sandbox"));
  write(
      "[all]\nscale=5\nopacity=\"dim\"\ndead_zone=0.3\nstick_fixed=true\n"
      "[sandbox]\n"
      "fire={\"pos\": [1.7, -0.2, -30, 40], \"scale\": 0.1, \"hidden\": false, \"color\": 3}\n"
      "jump={\"pos\": [1, 1, 2], \"opacity\": 0.05, \"hidden\": true}\n"
      "aim=17\n"
      "[lan]\nstick={\"scale\": 1.5}\n");
  // 5 is above the range and is cut to its upper end, 1.6.
  EXPECT_FLOAT_EQ(TouchLayout::scale(), 1.6f);
  EXPECT_FLOAT_EQ(TouchLayout::opacity(), 1.0f);  // not a number: the default
  EXPECT_FLOAT_EQ(TouchLayout::dead_zone(), 0.3f);
  EXPECT_TRUE(TouchLayout::stick_fixed());
  // Reading a file counts as one change; with no file the count stays at 0.
  EXPECT_EQ(TouchLayout::version(), 1u);
  // The first two numbers of pos are clamped to 0..1 (1.7 to 1, -0.2 to 0) while the pixel offsets
  // pass unchanged. Scale 0.1 rises to 0.5, and the false hidden and the unknown color are
  // dropped.
  EXPECT_EQ(TouchLayout::item("sandbox", "fire"),
            nlohmann::json::parse(R"({"pos": [1, 0, -30, 40], "scale": 0.5})"));
  // A pos of three numbers is dropped whole, while the other keys of the same item survive;
  // opacity 0.05 rises to 0.2.
  EXPECT_EQ(TouchLayout::item("sandbox", "jump"),
            nlohmann::json::parse(R"({"opacity": 0.2, "hidden": true})"));
  EXPECT_TRUE(TouchLayout::item("sandbox", "aim").empty());
  // An override of a screen the registry does not know is kept and written back.
  EXPECT_EQ(TouchLayout::item("lan", "stick"), nlohmann::json::parse(R"({"scale": 1.5})"));
  ASSERT_EQ(TouchLayout::save(), "");
  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(TouchLayout::file_path()));
  std::vector<std::string> sections = cfg.sections();
  // Must be looked at before the sort, which loses the order of the file.
  EXPECT_EQ(sections.front(), "all");
  std::sort(sections.begin(), sections.end());
  EXPECT_EQ(sections, (std::vector<std::string>{"all", "lan", "sandbox"}));
  EXPECT_TRUE(cfg.get_bool("all", "stick_fixed", false));
}

TEST_F(Store, SaveWithNoOverridesWritesOnlyTheGlobals) {
  ASSERT_EQ(TouchLayout::save(), "");
  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(TouchLayout::file_path()));
  EXPECT_EQ(cfg.sections(), std::vector<std::string>{"all"});
  EXPECT_EQ(cfg.keys("all"), (std::vector<std::string>{"scale", "opacity", "dead_zone", "stick_fixed"}));
}

TEST_F(Store, ChangesRaiseTheVersionAndHiddenFalseShowsTheItemAgain) {
  const TouchSpot grab = TouchSpot::round({1160, 810}, 55);
  TouchLayout::set_item("sandbox", "grab", "hidden", true);
  EXPECT_EQ(TouchLayout::version(), 1u);
  EXPECT_FALSE(TouchLayout::place("sandbox", "grab", grab, AREA).has_value());
  // The last argument asks for the spot even though the item is hidden.
  EXPECT_TRUE(TouchLayout::place("sandbox", "grab", grab, AREA, true).has_value());
  TouchLayout::set_item("sandbox", "grab", "hidden", false);
  EXPECT_TRUE(TouchLayout::item("sandbox", "grab").empty());
  TouchLayout::set_global("no such key", 3);
  TouchLayout::reset_globals();
  // Four changes make 4: hidden on, hidden off, the unknown global and the reset. Placing and
  // saving below add nothing.
  EXPECT_EQ(TouchLayout::version(), 4u);
  TouchLayout::place("sandbox", "grab", grab, AREA);
  TouchLayout::save();
  EXPECT_EQ(TouchLayout::version(), 4u);
}

TEST_F(Store, PlacingFollowsTheNearestThirdAndTheGlobalSize) {
  // A default 250 px in from the bottom-right corner spreads to 400 px at size 1.6.
  TouchLayout::set_global("scale", 1.6);
  const std::optional<TouchSpot> fire =
      TouchLayout::place("sandbox", "fire", TouchSpot::round({1350, 650}, 50), AREA);
  ASSERT_TRUE(fire);
  // Both coordinates lie in the last third, so they are measured from the far edges: 1600 - 250 x
  // 1.6 = 1200 and 900 - 250 x 1.6 = 500.
  EXPECT_NEAR(fire->centre_at.x, 1200.0f, 1e-3f);
  EXPECT_NEAR(fire->centre_at.y, 500.0f, 1e-3f);
  EXPECT_NEAR(fire->radius, 80.0f, 1e-3f);
  // A point exactly on a third belongs to the middle: it stays put when spread.
  TouchLayout::set_global("scale", 1.0);
  TouchLayout::move("sandbox", "kick", {100, 300}, AREA);
  const nlohmann::json pos = TouchLayout::item("sandbox", "kick")["pos"];
  EXPECT_FLOAT_EQ(pos[1].get<float>(), 0.5f);
  // Moved to 90 % of the width: anchored right with a negative offset, kept from the right
  // edge in an area twice as wide.
  TouchLayout::move("sandbox", "aim", {1440, 200}, AREA);
  const nlohmann::json aim = TouchLayout::item("sandbox", "aim")["pos"];
  EXPECT_EQ(aim[0].get<float>(), 1.0f);
  EXPECT_EQ(aim[1].get<float>(), 0.0f);
  // 1440 - 1600 = -160; in the area 3200 wide this gives 3200 - 160 = 3040.
  EXPECT_FLOAT_EQ(aim[2].get<float>(), -160.0f);
  const std::optional<TouchSpot> wide =
      TouchLayout::place("sandbox", "aim", TouchSpot::round({0, 0}, 68), Rect2({0, 0}, {3200, 900}));
  EXPECT_NEAR(wide->centre_at.x, 3040.0f, 1e-3f);
  // A rectangle wider than the area: below the lower bound it takes that, else the upper one.
  const Rect2 too_wide({100, 100}, {2000, 50});
  // The left edge may run from 0 to 1600 - 2000 = -400, so the bounds are reversed. 100 is not
  // below 0 and takes -400; after the move the left edge is -900 - 1000 = -1900, which is below 0
  // and takes 0.
  EXPECT_EQ(TouchLayout::place("sandbox", "spawn", TouchSpot::box(too_wide), AREA)->rect.position.x, -400.0f);
  TouchLayout::move("sandbox", "spawn", {-900, 125}, AREA);
  EXPECT_EQ(TouchLayout::place("sandbox", "spawn", TouchSpot::box(too_wide), AREA)->rect.position.x, 0.0f);
}

TEST_F(Store, ReachAndDeadZoneHaveTheirMargins) {
  struct Case {
    TouchSpot spot;
    float edge_out;  ///< px outside the edge that still hits
  };
  const Case cases[] = {
      {TouchSpot::round({500, 500}, 30), 20},
      {TouchSpot::round({500, 500}, 60), 10},
      {TouchSpot::box({{400, 458}, {190, 84}}), 8},
      {TouchSpot::box({{400, 400}, {200, 200}}), 6},
  };
  for (const Case& c : cases) {
    // Every case is centred on y = 500, so the probes run straight out from the middle of the
    // right edge. For the first circle that is 530: 549.99 hits and 550.5 misses.
    const float right = c.spot.circle ? c.spot.centre_at.x + c.spot.radius : c.spot.rect.end().x;
    EXPECT_TRUE(std::isfinite(TouchLayout::reach(c.spot, {right + c.edge_out - 0.01f, 500}))) << c.edge_out;
    EXPECT_FALSE(std::isfinite(TouchLayout::reach(c.spot, {right + c.edge_out + 0.5f, 500}))) << c.edge_out;
    EXPECT_LT(TouchLayout::reach(c.spot, {right - 1, 500}), TouchLayout::reach(c.spot, {right + 1, 500}));
  }
  TouchLayout::set_global("dead_zone", 0.4);
  EXPECT_EQ(TouchLayout::dead({0.4f, 0}), glm::vec2(0, 0));
  // What is left past the zone is stretched back to the full range: (0.7 - 0.4) / (1 - 0.4) = 0.5.
  EXPECT_NEAR(glm::length(TouchLayout::dead({0, 0.7f})), 0.5f, 1e-5f);
  EXPECT_NEAR(glm::length(TouchLayout::dead({1, 0})), 1.0f, 1e-5f);
}

TEST_F(Store, LabelsShrinkToTheirRoomDownToTen) {
  // 26 x 150 / 300 = 13. A room of 50 would give 4.3 and stops at 10, and a label that already
  // fits is not enlarged.
  EXPECT_FLOAT_EQ(TouchLayout::fitted_size(300, 26, 150), 13.0f);
  EXPECT_FLOAT_EQ(TouchLayout::fitted_size(300, 26, 50), 10.0f);
  EXPECT_FLOAT_EQ(TouchLayout::fitted_size(100, 26, 150), 26.0f);
}

TEST(TouchScreens, DefaultSpotsFollowTheirTables) {
  const TouchItems sandbox = TouchControls::layout_items(AREA);
  ASSERT_EQ(sandbox.size(), 14u);
  EXPECT_EQ(sandbox.front().first, "stick");
  EXPECT_EQ(sandbox.front().second.label, "MOVE");
  EXPECT_EQ(spot_of(sandbox, "fire"), TouchSpot::round({1350, 650}, 105));
  EXPECT_EQ(spot_of(sandbox, "arsenal"), TouchSpot::box({{976, 16}, {190, 84}}));
  for (const auto& [id, spec] : sandbox) EXPECT_EQ(spec.keep, id == "stick" || id == "pause") << id;
  const TouchItems battle = BattleTouch::layout_items(AREA);
  ASSERT_EQ(battle.size(), 7u);
  EXPECT_EQ(spot_of(battle, "stack"), TouchSpot::box({{1394, 416}, {190, 468}}));
  EXPECT_EQ(spot_of(battle, "up"), TouchSpot::box({{1394, 300}, {190, 84}}));
  // The circle's top edge, 670 - 130, lies at the 540 passed in.
  EXPECT_EQ(BattleTouch::default_spots(AREA, 540).back().second, TouchSpot::round({800, 670}, 130));
  for (const auto& [id, spec] : battle) {
    EXPECT_EQ(spec.keep, id == "stick" || id == "pause" || id == "stack") << id;
    EXPECT_EQ(spec.slots.size(), id == "stack" ? 4u : 0u) << id;
  }
}
