/*
 * Checks the tables a body is built from, its small queries about sides, identity and limbs, and
 * the angles its pose composer gives each part. No scene is stepped: the build tests read the
 * shared build data, while the others make a loose body, write its state directly, mostly through
 * RagdollInspector, and ask for one result. Pose angles are in radians and come out in the right
 * side's sense for both twins; mirroring happens later, when pose_quat turns them into a rotation.
 * Because the state persists between calls, the steps inside a test depend on their order.
 */
#include "game/body/ragdoll_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"

namespace {

using B = RagdollBody;

// Compares each axis on its own and lets all three report, since EXPECT does not stop the test. A
// tolerance of 0 demands equal values.
void expect_vec(const glm::vec3& got, const glm::vec3& want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Rows must stand in the order of the part enum because the tables are indexed by part. A left row
// is its right twin with the sideways coordinates negated and the parent and group names switched
// to the left, while mass and omega stay the same.
TEST(RagdollBodyBuild, RowsFollowPartOrderWithMirroredLeftTwins) {
  const B::BuildData& b = B::build_data();
  for (int i = 0; i < B::PART_COUNT; ++i) EXPECT_EQ(b.rows[i].name, B::PART_NAMES[i]);
  const B::BodyRow& r = b.rows[B::R_SHIN];
  const B::BodyRow& l = b.rows[B::L_SHIN];
  EXPECT_EQ(l.parent, "l_thigh");
  EXPECT_EQ(l.group, "l_leg");
  EXPECT_FLOAT_EQ(l.centre.x, -r.centre.x);
  EXPECT_FLOAT_EQ(l.joint.x, -r.joint.x);
  EXPECT_FLOAT_EQ(l.mass, r.mass);
  EXPECT_FLOAT_EQ(l.omega, r.omega);
  EXPECT_EQ(b.rows[B::L_UPPERARM].parent, "chest");  // a central parent keeps its name
  EXPECT_EQ(b.parent[B::L_HAND], B::L_FOREARM);
  // The pelvis is the root of the chain, marked by a parent of -1.
  EXPECT_EQ(b.parent[B::PELVIS], -1);
  EXPECT_NEAR(b.total_mass, 71.4f, 1e-4);
}

// Negating a range also swaps its ends: a table range of -1.0 to 2.4 becomes limits of -2.4 to
// 1.0, the pitch of both upper arms. On the left the roll is mirrored once more, so the right
// arm's -1.5 to 0.3 becomes -0.3 to 1.5.
TEST(RagdollBodyBuild, JointLimitsAreTheNegatedTableRangesMirroredOnTheLeft) {
  struct Case {
    B::Part part;
    glm::vec3 lower, upper;
  };
  const Case cases[] = {
      {B::R_UPPERARM, {-2.4f, -1.2f, -1.5f}, {1.0f, 1.2f, 0.3f}},
      {B::L_UPPERARM, {-2.4f, -1.2f, -0.3f}, {1.0f, 1.2f, 1.5f}},
      {B::R_SHIN, {-0.05f, -0.2f, -0.05f}, {2.4f, 0.2f, 0.05f}},
      {B::L_FOREARM, {-2.5f, -1.2f, -0.1f}, {0.05f, 1.2f, 0.1f}},
      {B::HEAD, {-0.6f, -1.1f, -0.5f}, {0.8f, 1.1f, 0.5f}},
  };
  for (const Case& c : cases) {
    const auto [lower, upper] = B::joint_limits(c.part);
    expect_vec(lower, c.lower, 1e-6f, std::string(B::PART_NAMES[c.part]) + " lower");
    expect_vec(upper, c.upper, 1e-6f, std::string(B::PART_NAMES[c.part]) + " upper");
  }
}

// The limits shrink along a limb as each joint carries less: 163.6 at the thigh, 44.7 at the shin,
// 6.3 at the foot. Twins must match. The pelvis is absent because it has no parent to be jointed
// to. The tolerance of 0.05 fits expected values rounded to one decimal.
TEST(RagdollBodyBuild, TorqueLimitsFollowTheCarriedMass) {
  const std::pair<B::Part, float> cases[] = {
      {B::ABDOMEN, 313.7f},   {B::CHEST, 183.4f},    {B::HEAD, 23.1f},      {B::R_UPPERARM, 37.7f},
      {B::L_UPPERARM, 37.7f}, {B::R_FOREARM, 15.0f}, {B::L_FOREARM, 15.0f}, {B::R_HAND, 5.1f},
      {B::L_HAND, 5.1f},      {B::R_THIGH, 163.6f},  {B::L_THIGH, 163.6f},  {B::R_SHIN, 44.7f},
      {B::L_SHIN, 44.7f},     {B::R_FOOT, 6.3f},     {B::L_FOOT, 6.3f},
  };
  const B::BuildData& b = B::build_data();
  for (const auto& [part, torque] : cases)
    EXPECT_NEAR(b.max_torque[part], torque, 0.05f) << B::PART_NAMES[part];
}

TEST(RagdollBodyBuild, CollisionExceptionsKeepGroupsAndJointsApart) {
  const B::BuildData& b = B::build_data();
  EXPECT_EQ(b.exceptions.size(), 44u);
  // The set drops repeated pairs, so finding 44 here as well proves that the list holds no
  // duplicates.
  std::set<std::pair<int, int>> ex(b.exceptions.begin(), b.exceptions.end());
  EXPECT_EQ(ex.size(), 44u);
  // Pairs are looked up with the lower part index first, so a case may name its two parts in
  // either order. A pair stored the other way round would count as missing.
  auto excepted = [&](int a, int c) { return ex.count({std::min(a, c), std::max(a, c)}) > 0; };
  struct Case {
    B::Part a, b;
    bool excepted;
  };
  // Exceptions reach beyond direct joints, as from the pelvis to a shin or from a foot to its
  // thigh, yet the two hands, the two thighs and a hand and a thigh must still collide.
  const Case cases[] = {
      {B::R_HAND, B::R_FOREARM, true},   {B::R_HAND, B::L_HAND, false},
      {B::R_HAND, B::R_THIGH, false},    {B::L_UPPERARM, B::CHEST, true},
      {B::R_UPPERARM, B::PELVIS, false}, {B::R_FOREARM, B::HEAD, false},
      {B::R_THIGH, B::L_THIGH, false},   {B::PELVIS, B::L_SHIN, true},
      {B::HEAD, B::ABDOMEN, true},       {B::R_UPPERARM, B::L_UPPERARM, false},
      {B::R_FOOT, B::R_THIGH, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(excepted(c.a, c.b), c.excepted) << B::PART_NAMES[c.a] << " / " << B::PART_NAMES[c.b];
}

TEST(RagdollBodyBuild, EveryTissueKindAndTheNeckHasALook) {
  for (const char* kind : B::TISSUE_NAMES) EXPECT_NE(B::look_row(kind), nullptr) << kind;
  ASSERT_NE(B::look_row("neck"), nullptr);
  EXPECT_FLOAT_EQ(B::look_row("neck")->offset.y, -0.14f);
  // An unknown name gives null instead of some default look.
  EXPECT_EQ(B::look_row("tail"), nullptr);
  // Comparing addresses shows that the row comes from the very table passed in, not from an equal
  // row of the unarmed one. RISE has no row, so callers must be ready for null.
  EXPECT_EQ(B::tune_row(B::GETUP_TUNE_ARMED, B::GetupPhase::KNEEL), &B::GETUP_TUNE_ARMED.kneel);
  EXPECT_EQ(B::tune_row(B::GETUP_TUNE, B::GetupPhase::RISE), nullptr);
}

// The match is exact: upper case, the empty string and longer text all give no side.
TEST(RagdollBodySides, OnlyTheTwoLettersNameASide) {
  const std::pair<const char*, std::optional<Side>> cases[] = {{"r", Side::R},       {"l", Side::L},
                                                               {"R", std::nullopt},  {"", std::nullopt},
                                                               {"rl", std::nullopt}, {"x", std::nullopt}};
  for (const auto& [text, side] : cases) EXPECT_EQ(side_from(text), side) << '"' << text << '"';
  // The braces fill the right value first, then the left.
  BySide<int> v{1, 2};
  EXPECT_EQ(v[Side::R], 1);
  EXPECT_EQ(v[opposite(Side::R)], 2);
  EXPECT_EQ(side_sign(Side::L), -1.0f);
}

TEST(RagdollBodyIdentity, TagsAndShirtColours) {
  B body;
  struct Case {
    int team, id;
    B::Personality p;
    const char* tag;
  };
  // The number is padded to at least two digits and never cut: 7 reads #07 and 123 stays #123.
  // Team -1 adds no colour word, 0 adds RED and 1 adds BLUE.
  const Case cases[] = {
      {-1, 7, B::Personality::CURIOUS, "Zemro #07 [CURIOUS]"},
      {-1, 123, B::Personality::COWARD, "Zemro #123 [COWARD]"},
      {1, 7, B::Personality::AGGRESSIVE, "BLUE Zemro #07 [AGGRESSIVE]"},
      {0, 12, B::Personality::COWARD, "RED Zemro #12 [COWARD]"},
  };
  for (const Case& c : cases) {
    body.set_team(c.team);
    body.set_specimen_id(c.id);
    body.set_personality(c.p);
    EXPECT_EQ(body.tag(), c.tag);
  }

  // The shirt colour is settled by rank: an override with alpha above 0 comes first, then the team
  // colour, then the colour of the personality. The steps below climb that order on one body.
  body.set_team(-1);
  body.set_personality(B::Personality::COWARD);
  expect_vec(body._shirt_color(), {0.86f, 0.8f, 0.52f}, 1e-6f, "personality");
  Outfit outfit;
  outfit.shirt_override = {0.1f, 0.2f, 0.3f, 0.0f};  // alpha 0 is no override
  body.set_outfit(outfit);
  expect_vec(body._shirt_color(), {0.86f, 0.8f, 0.52f}, 1e-6f, "override without alpha");
  body.set_team(1);
  expect_vec(body._shirt_color(), B::TEAM_COLORS[1], 1e-6f, "team");
  // Alpha works as a switch, not as a blend: 0.01 is enough for the override to show at full
  // strength, although the team is still set.
  outfit.shirt_override.w = 0.01f;
  body.set_outfit(outfit);
  expect_vec(body._shirt_color(), {0.1f, 0.2f, 0.3f}, 1e-6f, "override over team");
}

// Both queries depend on the parts between the asked one and the pelvis, not on its own flags
// alone. A hanging forearm leaves the hand attached but not usable; a cut upper arm takes the hand
// off as well, though the hand itself was never marked.
TEST(RagdollBodyQueries, AttachedAndUsableFollowTheChainToThePelvis) {
  B body;
  EXPECT_TRUE(body._attached(B::L_HAND));
  EXPECT_TRUE(body._usable(B::L_HAND));
  RagdollInspector::hanging(body, B::L_FOREARM) = true;
  EXPECT_TRUE(body._attached(B::L_HAND));
  EXPECT_FALSE(body._usable(B::L_HAND));
  EXPECT_TRUE(body._usable(B::R_HAND));
  RagdollInspector::cut(body, B::L_UPPERARM) = true;
  EXPECT_FALSE(body._attached(B::L_HAND));
  EXPECT_TRUE(body._attached(B::CHEST));
  EXPECT_TRUE(body._legs_ok());
  // One leg without hit points is enough to fail the check, while the right leg is untouched.
  RagdollInspector::leg_hp(body).l = 0.0f;
  EXPECT_FALSE(body._legs_ok());
}

TEST(RagdollBodyQueries, QuatToVecTakesTheShorterWay) {
  const glm::vec3 axis = glm::normalize(glm::vec3(1, 2, -0.5f));
  const glm::quat q = glm::angleAxis(0.7f, axis);
  expect_vec(B::_quat_to_vec(q), axis * 0.7f, 1e-5f, "plain");
  // q and -q are the same rotation, so both must give the same vector.
  expect_vec(B::_quat_to_vec(-q), axis * 0.7f, 1e-5f, "negated");
  const glm::quat far = glm::angleAxis(5.0f, axis);  // the short way is 2 pi - 5 the other way round
  expect_vec(B::_quat_to_vec(far), -axis * (kTau - 5.0f), 1e-4f, "long way");
  // A turn of about 2e-7 rad must come out as exactly zero, since finding the axis of so small a
  // turn would mean dividing by almost nothing.
  expect_vec(B::_quat_to_vec(glm::quat(1, 1e-7f, 0, 0)), glm::vec3(0.0f), 0.0f, "tiny");
}

// ------------------------------------------------------------------ pose composer

// A loose body (no parts built) whose composer is prepared by one call with no time passing.
struct Composer {
  B body;
  // The targets are prepared anew on each call, so state written between two calls shows in the
  // next result. The angles returned for a left part are not yet mirrored.
  glm::vec3 angles(int part) {
    body._compose_targets(0.0f);
    return body._compose_part(part);
  }
};

// The curve is zero at both ends, so a shove neither starts nor finishes with a jump. The values
// at 0.35 and 0.6 are the wind-up and the push.
TEST(RagdollPose, ShoveCurveWindsUpPushesAndRecovers) {
  struct Case {
    float sp;
    std::array<float, 6> v;
  };
  const Case cases[] = {
      {0.0f, {0, 0, 0, 0, 0, 0}},
      {0.35f, {-0.15f, 0.3f, -0.35f, 0.22f, 1.35f, -0.3f}},
      {0.6f, {0.3f, -0.25f, 1.55f, 0.08f, 0.25f, -0.45f}},
      {1.0f, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto v = PoseComposer::shove_curve(c.sp);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(v[i], c.v[i], 1e-6f) << "sp " << c.sp << " value " << i;
  }
  // Halfway through the push every value lies between its wind-up and push ends.
  const auto mid = PoseComposer::shove_curve(0.475f);
  // 0.475 lies midway between 0.35 and 0.6, so value 4, on its way from 1.35 to 0.25, must read
  // 0.8.
  EXPECT_NEAR(mid[4], 0.5f * (1.35f + 0.25f), 1e-5f);
}

TEST(RagdollPose, LeftPartsReadTheRightEntryAndMirrorIt) {
  Composer c;
  RagdollInspector::state(c.body) = B::State::DEAD;  // no upright layers, no look
  RagdollInspector::base_pose(c.body) = &B::POSE_NEUTRAL;
  const glm::vec3 r = c.angles(B::R_UPPERARM);
  const glm::vec3 l = c.angles(B::L_UPPERARM);
  expect_vec(r, {0.5f, 0.0f, 0.35f}, 1e-6f, "right");
  expect_vec(l, r, 1e-6f, "left before mirroring");
  // Mirroring keeps the pitch of 0.5 and flips the roll from 0.35 to -0.35.
  const glm::quat ql = PoseComposer::pose_quat(l, true);
  const glm::quat want =
      glm::angleAxis(0.5f, glm::vec3(1, 0, 0)) * glm::angleAxis(-0.35f, glm::vec3(0, 0, 1));
  // The absolute value of the dot product is 1 for equal rotations even when the two quaternions
  // have opposite signs.
  EXPECT_NEAR(std::fabs(glm::dot(ql, want)), 1.0f, 1e-6f);
  // Ry(y) * Rx(x) * Rz(z): the yaw is applied last.
  const glm::quat q = PoseComposer::pose_quat({0.3f, 0.4f, 0.2f}, false);
  const glm::quat yxz = glm::angleAxis(0.4f, glm::vec3(0, 1, 0)) * glm::angleAxis(0.3f, glm::vec3(1, 0, 0)) *
                        glm::angleAxis(0.2f, glm::vec3(0, 0, 1));
  EXPECT_NEAR(std::fabs(glm::dot(q, yxz)), 1.0f, 1e-6f);
}

TEST(RagdollPose, ReplacementsOfTheGetUpAndLyingPoses) {
  Composer c;
  B& b = c.body;
  RagdollInspector::state(b) = B::State::GETUP;
  RagdollInspector::getup_phase(b) = B::GetupPhase::ROLL;
  RagdollInspector::roll_dir(b) = 1.0f;  // rolling over the right side: the left arm is on top
  expect_vec(c.angles(B::L_UPPERARM), {1.4f, 0.35f, 0.3f}, 1e-6f, "top arm");
  expect_vec(c.angles(B::R_UPPERARM), {0.4f, -0.1f, 0.15f}, 1e-6f, "other arm");
  RagdollInspector::roll_dir(b) = -1.0f;
  // With the roll turned the other way, the right arm is now the one on top.
  expect_vec(c.angles(B::R_FOREARM), {1.1f, 0, 0}, 1e-6f, "top forearm");

  RagdollInspector::getup_phase(b) = B::GetupPhase::LUNGE;
  EXPECT_NEAR(c.angles(B::R_THIGH).x, 1.45f, 1e-6f);
  EXPECT_NEAR(c.angles(B::L_THIGH).x, -0.1f, 1e-6f);  // the left knee kneels behind
  RagdollInspector::getup_phase(b) = B::GetupPhase::RISE;
  RagdollInspector::getup_t(b) = 0.8f;
  // At 0.8 in the RISE phase nothing of the lunge's -0.1 may be left in the thigh.
  EXPECT_NEAR(c.angles(B::L_THIGH).x, 0.12f, 1e-6f);  // blended all the way to standing

  RagdollInspector::state(b) = B::State::DEAD;
  RagdollInspector::base_pose(b) = &B::POSE_LIE_BACK;
  // Lying on the back is not symmetric: the left arm has values of its own, unlike in the neutral
  // pose, where both twins compose alike.
  expect_vec(c.angles(B::L_UPPERARM), {0.1f, 0.0f, 0.5f}, 1e-6f, "left arm lying on the back");
  expect_vec(c.angles(B::R_UPPERARM), {0.0f, 0.0f, 0.3f}, 1e-6f, "right arm lying on the back");
  EXPECT_NEAR(c.angles(B::L_HAND).x, 0.0f, 1e-6f);  // neither table has the hand
}

TEST(RagdollPose, StandingBodyBreathesSymmetricallyWithinItsJointRanges) {
  // Sampled over one breath of a calm body (1.9 rad/s of the clock): the chest's pitch swings
  // 0.05 rad either way of the standing table's 0.02, the belly moves against it, the twins of
  // each pair compose the same angles before mirroring, and no part leaves its table range.
  Composer c;
  B& b = c.body;
  const B::BuildData& data = B::build_data();
  // The 200 steps put samples 50 and 150 at a quarter and three quarters of the breath, so the
  // extremes of the swing are met closely enough for the 1e-4 tolerance below.
  const float period = 2.0f * kPi / 1.9f;
  float chest_lo = 1e9f, chest_hi = -1e9f;
  bool against = true;
  for (int i = 0; i <= 200; ++i) {
    RagdollInspector::noise_t(b) = period * float(i) / 200.0f;
    const float chest = c.angles(B::CHEST).x;
    const float belly = c.angles(B::ABDOMEN).x;
    chest_lo = std::min(chest_lo, chest);
    chest_hi = std::max(chest_hi, chest);
    // The offsets of chest and belly from their rest angles, 0.02 and -0.03, have a product of at
    // most zero while they move in opposite directions. The 1e-9 allows for rounding where both
    // pass through rest, and one failing sample keeps the flag false.
    against = against && (chest - 0.02f) * (belly - (-0.03f)) <= 1e-9f;
    for (int part = B::ABDOMEN; part < B::PART_COUNT; ++part) {
      const glm::vec3 e = c.angles(part);
      // From R_UPPERARM on, the parts alternate right and left, so an odd distance marks a left
      // part and part - 1 is its right twin.
      const bool left = part >= B::R_UPPERARM && (part - B::R_UPPERARM) % 2 == 1;
      if (left) expect_vec(e, c.angles(part - 1), 1e-6f, std::string("twins ") + B::PART_NAMES[part]);
      const B::BodyRow& row = data.rows[left ? part - 1 : part];  // right-side sense
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(e[k], row.lo[k]) << B::PART_NAMES[part] << " axis " << k;
        EXPECT_LE(e[k], row.hi[k]) << B::PART_NAMES[part] << " axis " << k;
      }
    }
  }
  EXPECT_NEAR(chest_hi, 0.07f, 1e-4f);
  EXPECT_NEAR(chest_lo, -0.03f, 1e-4f);
  EXPECT_TRUE(against);
}

TEST(RagdollPose, PeekingTipsEvenSpecimensLeftAndOddOnesRight) {
  Composer c;
  B& b = c.body;
  RagdollInspector::crouch_w(b) = 0.5f;
  // These readings at the same crouch weight are subtracted below, which leaves only what peeking
  // adds.
  const glm::vec3 chest = c.angles(B::CHEST), head = c.angles(B::HEAD);
  RagdollInspector::peeking(b) = true;
  b.set_specimen_id(4);
  const glm::vec3 chest_even = c.angles(B::CHEST) - chest, head_even = c.angles(B::HEAD) - head;
  b.set_specimen_id(5);
  const glm::vec3 chest_odd = c.angles(B::CHEST) - chest, head_odd = c.angles(B::HEAD) - head;
  // The lean shrinks as the crouch weight grows: 0.15 * (1 - 0.5) gives 0.075 here.
  EXPECT_NEAR(chest_even.z, 0.15f * (1.0f - 0.5f), 1e-6f);  // +z tips the top to the left
  expect_vec(chest_odd, -chest_even, 1e-6f, "odd chest mirrors the even one");
  expect_vec(head_odd, -head_even, 1e-6f, "odd head mirrors the even one");
  EXPECT_GT(head_even.y, 0.0f);  // the head turns out to the same side
  EXPECT_GT(head_even.z, 0.0f);
  RagdollInspector::crouch_w(b) = 0.05f;  // hardly crouched: no peek
  const glm::vec3 low = c.angles(B::CHEST);
  RagdollInspector::peeking(b) = false;
  // Peeking on and off must give identical angles at this weight, hence the tolerance of 0.
  expect_vec(low, c.angles(B::CHEST), 0.0f, "no peek out of a low crouch weight");
}

TEST(RagdollPose, LookTargetsOnlyWhatTheBodyMayLookAt) {
  Composer c;
  B& b = c.body;
  // The head is placed at the height of the test points, so they differ from it only in direction
  // and distance on the level.
  RagdollInspector::ps(b)[B::HEAD].pos = {0, 1.66f, 0};
  struct Case {
    glm::vec3 point;
    bool glance;
    float alert;
    bool looks;
  };
  const Case cases[] = {
      {{1, 1.66f, -8}, false, 0.0f, false},  // a far threat, not alarmed
      {{1, 1.66f, -8}, false, 1.0f, true},   // the same threat, alarmed
      {{1, 1.66f, -8}, true, 0.0f, true},    // a glance goes any distance
      {{0, 1.66f, 3}, true, 1.0f, false},    // behind the body
      {{2, 1.66f, -2}, true, 0.0f, true},
  };
  for (const Case& k : cases) {
    // Each case writes both sources, the glance and the remembered threat, and clears the one it
    // does not use, so nothing carries over from the case before.
    RagdollInspector::glance_t(b) = k.glance ? 1.0f : 0.0f;
    RagdollInspector::glance_at(b) = k.glance ? k.point : glm::vec3(0.0f);
    RagdollInspector::last_threat_pos(b) = k.glance ? glm::vec3(0.0f) : k.point;
    RagdollInspector::threat_memory_t(b) = k.glance ? 0.0f : 5.0f;
    RagdollInspector::alert(b) = k.alert;
    // A zero vector means there is nothing to look at, so no case that expects a look may lie dead
    // ahead at head height.
    const glm::vec2 look = b._look_target();
    EXPECT_EQ(look != glm::vec2(0.0f), k.looks) << k.point.x << " " << k.point.z;
  }
  RagdollInspector::glance_t(b) = 1.0f;
  RagdollInspector::glance_at(b) = {2, 1.66f, -2};  // 45 degrees to the right: negative yaw
  EXPECT_NEAR(b._look_target().x, -0.25f * kPi, 1e-4f);
  RagdollInspector::glance_at(b) = {-5, 1.66f, -0.5f};  // far round to the left: clamped
  // The point lies about 1.47 rad to the left, beyond the 1.1 rad the yaw may reach.
  EXPECT_NEAR(b._look_target().x, 1.1f, 1e-6f);
}

}  // namespace
