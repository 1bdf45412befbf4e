// The ring's slot assignment, worked out by hand: hunters keep their order round the ring, the
// slots are spread evenly over the open bearings, and the first of equal costs wins.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/ai/hunt_ring.h"

namespace {

double rad(double deg) {
  return deg * std::numbers::pi / 180.0;
}
double deg(double rad) {
  return rad * 180.0 / std::numbers::pi;
}

std::vector<double> all_open() {
  std::vector<double> open;
  for (int j = 0; j < HuntRing::BEARINGS; ++j) open.push_back(HuntRing::bearing(j));
  return open;
}

// The half of the ring toward +x: bearings -85 .. 85 degrees.
std::vector<double> x_half_open() {
  std::vector<double> open;
  // No bearing sits on the edge of this half: the ring steps from -95 to -85 and from 85 to 95
  // degrees, so the strict test on the cosine does not hinge on rounding at 90, and 18 bearings
  // pass.
  for (int j = 0; j < HuntRing::BEARINGS; ++j)
    if (std::cos(HuntRing::bearing(j)) > 0.0) open.push_back(HuntRing::bearing(j));
  return open;
}

}  // namespace

TEST(RagdollHuntSlots, RingBearingsStartAtMinus175AndStepBy10) {
  EXPECT_NEAR(deg(HuntRing::bearing(0)), -175.0, 1e-9);
  EXPECT_NEAR(deg(HuntRing::bearing(1)), -165.0, 1e-9);
  EXPECT_NEAR(deg(HuntRing::bearing(35)), 175.0, 1e-9);
}

TEST(RagdollHuntSlots, HuntersGetSlotsSpreadRoundTheRingInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<double> hunters;  // rad, ascending
    std::vector<double> open;
    std::vector<double> slots_deg;
  };
  // With 36 open bearings three slots lie 12 places apart, or 120 degrees. For hunters at 0, 20
  // and 40 both -105, 15, 135 and -95, 25, 145 come to 205 degrees of travel in sum, so the first
  // is expected. The open half has 18 bearings, which makes the spacing 6 places, or 60 degrees.
  const Case cases[] = {
      {"two on one side go to opposite sides", {0.1, 0.3}, all_open(), {-75, 105}},
      {"three, with an exact tie kept first", {rad(0), rad(20), rad(40)}, all_open(), {-105, 15, 135}},
      {"a lone hunter takes the nearest bearing", {rad(12)}, all_open(), {15}},
      {"two beyond 90 degrees", {rad(100), rad(110)}, all_open(), {15, -165}},
      {"two either side of the wrap", {rad(-170), rad(175)}, all_open(), {-85, 95}},
      {"only the x > 0 half open", {rad(0), rad(20), rad(40)}, x_half_open(), {-45, 15, 75}},
  };
  for (const Case& c : cases) {
    std::vector<double> out;
    HuntRing::assign(c.hunters, c.open, out);
    // A wrong count ends the test here, since the loop below indexes both lists by the size of
    // `out`.
    ASSERT_EQ(out.size(), c.slots_deg.size()) << c.what;
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_NEAR(deg(out[i]), c.slots_deg[i], 1e-6) << c.what << " #" << i;
  }
}

TEST(RagdollHuntSlots, MoreHuntersThanOpenBearingsShareThem) {
  std::vector<double> out;
  HuntRing::assign({rad(-10), rad(0), rad(10)}, {rad(5)}, out);
  ASSERT_EQ(out.size(), 3u);
  for (double s : out) EXPECT_NEAR(deg(s), 5.0, 1e-6);
  // `out` still holds three slots from the call above, so this also checks that a call without
  // hunters empties the list.
  HuntRing::assign({}, {rad(5)}, out);
  EXPECT_TRUE(out.empty());
}

TEST(RagdollHuntSlots, EachWatchedTargetHasATableOfItsOwn) {
  HuntRing ring;
  const ObjectId a{1, 1}, b{2, 1}, hunter{7, 1};
  ring.table(a).slots.push_back({hunter, 0.5f});
  EXPECT_EQ(ring.table(b).slot(hunter), nullptr);
  ASSERT_NE(ring.table(a).slot(hunter), nullptr);
  EXPECT_FLOAT_EQ(*ring.table(a).slot(hunter), 0.5f);
}
