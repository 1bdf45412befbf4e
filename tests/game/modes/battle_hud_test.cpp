// The fight HUD's readouts apart from a session: the clock, the status line and the capture
// bar's fills.
#include <gtest/gtest.h>

#include "game/modes/battle.h"
#include "game/modes/capture_bar.h"

namespace {

TEST(BattleHud, TheClockCountsDownFromSevenMinutesAndStopsAtZero) {
  // Parts of a second are dropped: 0.4 s in leaves 419.6 s, shown as 6:59. A deathmatch counts up
  // instead, so 61.9 s reads 1:01.
  const struct {
    float fight_t;
    bool deathmatch;
    const char* text;
  } cases[] = {
      {0.0f, false, "7:00"},   {0.4f, false, "6:59"}, {59.9f, false, "6:00"}, {419.5f, false, "0:00"},
      {500.0f, false, "0:00"}, {0.0f, true, "0:00"},  {61.9f, true, "1:01"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Battle::clock_text(c.fight_t, c.deathmatch), c.text)
        << c.fight_t << (c.deathmatch ? " dm" : "");
}

// Full control beats the head count, so three blues on a point at 1.0 change nothing yet. With
// nobody on it, the sign of control names the holder.
TEST(BattleHud, TheStatusLineTakesTheFirstRuleThatApplies) {
  const struct {
    float control;
    std::array<int, 2> on_point;
    const char* text;
  } cases[] = {
      {1.0f, {0, 3}, "POINT HELD BY RED"},
      {-1.0f, {2, 0}, "POINT HELD BY BLUE"},
      {0.3f, {1, 1}, "POINT CONTESTED"},
      {0.0f, {1, 0}, "RED TAKING THE POINT (1 ON IT)"},
      {0.5f, {0, 3}, "BLUE TAKING THE POINT (3 ON IT)"},
      {-0.2f, {0, 0}, "POINT HELD BY BLUE"},
      {0.0f, {0, 0}, "POINT NEUTRAL"},
  };
  for (const auto& c : cases) EXPECT_EQ(Battle::status_text(c.control, c.on_point), c.text) << c.control;
}

TEST(BattleHud, TheBarFillsFromTheMiddleTowardTheLeadingSide) {
  CaptureBar bar;
  const glm::vec2 size{660, 16};
  // Each side has half of the 660, so 330 is full. Fill 0 grows leftward from the middle: at 0.5
  // it is 165 wide and starts at 330 - 165.
  bar.value = -0.37f;
  auto f = bar.fills(size);
  EXPECT_FLOAT_EQ(f[0].size.x, 0.0f);
  EXPECT_FLOAT_EQ(f[1].position.x, 330.0f);
  EXPECT_NEAR(f[1].size.x, 0.37f * 330.0f, 1e-3f) << "37 per cent of the right half";
  bar.value = 0.5f;
  f = bar.fills(size);
  EXPECT_FLOAT_EQ(f[0].position.x, 165.0f);
  EXPECT_FLOAT_EQ(f[0].size.x, 165.0f);
  // Once set, scores take over from value, which is still 0.5: fill 0 becomes 0.2 * 330 = 66, and
  // 1.5 is cut to a full half.
  bar.scores = std::array<float, 2>{0.2f, 1.5f};  // a deathmatch: both at once, held within 0..1
  f = bar.fills(size);
  EXPECT_NEAR(f[0].size.x, 66.0f, 1e-3f);
  EXPECT_FLOAT_EQ(f[1].size.x, 330.0f);
  const Rect2 mark = CaptureBar::mark(size);
  EXPECT_FLOAT_EQ(mark.position.y, -3.0f);
  // The mark stands 3 out above and below the bar: 16 + 2 * 3 = 22.
  EXPECT_FLOAT_EQ(mark.size.y, 22.0f);
  EXPECT_FLOAT_EQ(mark.center().x, 330.0f);
}

}  // namespace
