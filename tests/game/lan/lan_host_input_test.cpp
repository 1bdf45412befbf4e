// A remote's input frame: what the host takes from it and what makes it drop the frame whole,
// and the players list text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/lan/lan_host.h"
#include "game/player/player.h"
#include "platform/math/math_util.h"

namespace {

using Json = nlohmann::json;

/// A sound frame: standing, looking ahead, nothing held, every counter 0, no menu.
Json frame() {
  // Entries 0 and 1 are the move, 2 the yaw, 3 the pitch, 4 the held bits, 5 to 12 the eight tap
  // counters and 13 the menu flag; the indexes passed to `with` count on this order.
  return Json::array({0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false});
}
// Changes one entry and leaves the rest sound, so a refused frame can only be refused for that
// entry. Keep `i` below 14: a larger index would grow the array with nulls.
Json with(size_t i, const Json& v) {
  Json f = frame();
  f[i] = v;
  return f;
}

}  // namespace

TEST(LanHostInput, ASoundFrameBecomesTheInputRecord) {
  // 0b10101 sets bits 0, 2 and 4, hence three held names. The counters start at entry 5, so "fire"
  // reads 3 there, "grenade" 1 at entry 8, and the two weapon taps 9 and 4 at entries 11 and 12.
  Json f = Json::array({0.25, -1.0, 0.5, -0.2, 0b10101, 3, 0, 0, 1, 0, 0, 9, 4, true});
  const auto in = LanHost::read_frame(f);
  ASSERT_TRUE(in);
  // The move is about 1.03 long, over the limit of 1, so it comes back scaled to unit length, near
  // (0.243, -0.970).
  EXPECT_EQ(in->move, glm::vec2(0.25f, -1.0f) / glm::length(glm::vec2(0.25f, -1.0f)));
  EXPECT_FLOAT_EQ(*in->yaw, 0.5f);
  EXPECT_FLOAT_EQ(*in->pitch, -0.2f);
  EXPECT_EQ(in->held, (std::set<std::string, std::less<>>{"fire", "sprint", "grab"}));
  EXPECT_EQ(in->taps.at("fire"), 3);
  EXPECT_EQ(in->taps.at("reload"), 0);
  EXPECT_EQ(in->taps.at("grenade"), 1);
  EXPECT_EQ(in->taps.at("weapon_1"), 9);
  EXPECT_EQ(in->taps.at("weapon_2"), 4);
  EXPECT_TRUE(in->menu);
  // More entries than fourteen are no harm; the rest is not read.
  Json longer = frame();
  longer.push_back("extra");
  EXPECT_TRUE(LanHost::read_frame(longer));
}

TEST(LanHostInput, FramesThatBreakARuleAreDroppedWhole) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Json thirteen = frame();
  thirteen.erase(13);
  // 1e300 and -1e17 are whole numbers, so they fail on size alone. 9007199254740994 is the first
  // double above 2^53, the point past which doubles skip whole numbers.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"13 entries", thirteen},
      {"not a list", Json::object()},
      {"NaN yaw", with(2, nan)},
      {"infinite pitch", with(3, -inf)},
      {"NaN move", with(0, nan)},
      {"text move", with(1, "0.5")},
      {"held not whole", with(4, 1.5)},
      {"1e300 counter", with(7, 1e300)},
      {"counter past 2^53", with(5, 9007199254740994.0)},
      {"negative counter past 2^53", with(12, -1e17)},
      {"counter not whole", with(6, 2.5)},
      {"a text counter", with(8, "3")},
      {"a null counter", with(9, nullptr)},
      {"menu 2", with(13, 2)},
      {"menu a text", with(13, "true")},
  };
  for (const auto& [what, f] : cases) EXPECT_FALSE(LanHost::read_frame(f)) << what;
}

TEST(LanHostInput, MoveYawAndPitchAreBroughtIntoRange) {
  struct Case {
    const char* what;
    Json frame;
    glm::vec2 move;
    float yaw, pitch;
  };
  // Pitch is clamped to 1.5 either way, a move longer than 1 is scaled to length 1, and yaw wraps
  // by full turns: 7 becomes about 0.717.
  const std::vector<Case> cases = {
      {"pitch 2", with(3, 2.0), {0, 0}, 0.0f, 1.5f},
      {"pitch -7", with(3, -7.0), {0, 0}, 0.0f, -1.5f},
      {"mv (3, 0)", with(0, 3.0), {1, 0}, 0.0f, 0.0f},
      {"mv (-5, 5)",
       [] {
         Json f = with(0, -5.0);
         f[1] = 5.0;
         return f;
       }(),
       glm::vec2(-1, 1) / std::sqrt(2.0f), 0.0f, 0.0f},
      {"yaw 7", with(2, 7.0), {0, 0}, 7.0f - kTau, 0.0f},
      {"yaw -pi", with(2, -double(kPi)), {0, 0}, kPi, 0.0f},
      {"yaw 1e9", with(2, 1e9), {0, 0}, float(std::remainder(1e9, double(kTau))), 0.0f},
  };
  for (const Case& c : cases) {
    const auto in = LanHost::read_frame(c.frame);
    ASSERT_TRUE(in) << c.what;
    EXPECT_NEAR(in->move.x, c.move.x, 1e-6f) << c.what;
    EXPECT_NEAR(in->move.y, c.move.y, 1e-6f) << c.what;
    EXPECT_NEAR(*in->yaw, c.yaw, 1e-5f) << c.what;
    // The lower bound is strict because -pi and pi are the same heading and only pi is kept; the
    // upper bound allows for float rounding.
    EXPECT_GT(*in->yaw, -kPi) << c.what;
    EXPECT_LE(*in->yaw, kPi + 1e-6f) << c.what;
    EXPECT_FLOAT_EQ(*in->pitch, c.pitch) << c.what;
  }
  // Bits above the fifth mean nothing; 0 and 1 stand for the menu flag.
  const auto all = LanHost::read_frame(with(4, 0xFFFF));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->held.size(), 5u);
  const auto menu = LanHost::read_frame(with(13, 1));
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->menu);
}

TEST(LanHostInput, ThePlayersTextNamesTheHostAndTheDead) {
  // Each entry holds a name, a number the text leaves out, the dead flag and the host flag. No
  // newline follows the last line, so an empty list is the count alone.
  EXPECT_EQ(LanHost::_players_text({}), "PLAYERS 0");
  EXPECT_EQ(
      LanHost::_players_text({{"ANN", 0, false, true}, {"BOB", 1, true, false}, {"CY", 2, false, false}}),
      "PLAYERS 3\nANN  (HOST)\nBOB  - DEAD\nCY");
  // A dead host gets both marks, the host mark first.
  EXPECT_EQ(LanHost::_players_text({{"ANN", 0, true, true}}), "PLAYERS 1\nANN  (HOST)  - DEAD");
}
