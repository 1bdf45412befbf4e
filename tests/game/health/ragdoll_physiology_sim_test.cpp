// Vital signs, bleeding and death of a whole body stepped at the 120 Hz tick on a flat floor.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/anatomy.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "support/sim_floor.h"

namespace {

using S = RagdollBody::State;
using R = RagdollBody;
using Cause = RagdollPhysiology::DeathCause;
// Seconds per step. At 120 ticks a second, step_many(120) is one second of play, and step_many(30)
// is the quarter second most tests let pass before they open a wound.
constexpr double TICK = Scene::TICK;

// A body whose friend presses every wound while `pressed` is set.
class PressedBody : public ActiveRagdoll {
 public:
  bool pressed = false;
  // Gives the same answer for each wound, so the record is not looked at. A test can flip the flag
  // between two steps without touching the body's friends or surroundings.
  bool _pressed_by_friend(const WoundRecord& w) const override {
    (void)w;
    return pressed;
  }
};

// A body of the test's own kind at `at`, not yet stepped.
PressedBody* spawn(Floor& f, const glm::vec3& at = {0, 0, 0}) {
  // The position is set before the body joins the floor's scene. Ownership then moves to the
  // floor, so callers hold a bare pointer and use it only while their Floor is in scope.
  auto body = std::make_unique<PressedBody>();
  body->set_position(at);
  return f.add(std::move(body));
}

// An arm wound: no hand goes to an arm on its own, so nothing but the physiology touches it.
std::shared_ptr<WoundRecord> arm_wound(ActiveRagdoll* b, float rate, bool arterial) {
  // The point lies 5 cm out along x in the part's own frame, with the normal facing the same way.
  // The result is null when the wound is refused, which callers that read the record must check.
  return RagdollInspector::open_wound(*b, R::R_UPPERARM, b->part(R::R_UPPERARM), {0.05f, 0, 0}, {1, 0, 0},
                                      rate, arterial);
}

// A wound's rate decays exponentially while it bleeds. The plain wound loses 3% a second: 10 *
// exp(-0.03) = 9.70 ml/s after one second, and the mean rate on the way gives 9.85 ml lost. The
// arterial one closes far more slowly, at 0.4% a second, hence 9.96 ml/s and 9.98 ml.
TEST(RagdollPhysiologySim, OneWoundOverTheFirstSecond) {
  struct Case {
    bool arterial;
    float lost_ml;
    float rate_after;
  };
  for (const Case& c : {Case{false, 9.85f, 9.70f}, Case{true, 9.98f, 9.96f}}) {
    Floor f;
    PressedBody* b = spawn(f);
    f.scene.step_many(30);
    const std::shared_ptr<WoundRecord> w = arm_wound(b, 10.0f, c.arterial);
    ASSERT_TRUE(w);
    f.scene.step_many(120);
    EXPECT_NEAR(RagdollPhysiology::BLOOD_MAX - b->blood(), c.lost_ml, 0.02f) << "arterial " << c.arterial;
    EXPECT_NEAR(w->rate, c.rate_after, 0.005f) << "arterial " << c.arterial;
    // With a single wound on the body, the total must equal that wound's own rate after the same
    // decay.
    EXPECT_FLOAT_EQ(b->bleed_rate(), w->rate);
  }
}

// The share of a wound's rate that flows in one tick.
TEST(RagdollPhysiologySim, ClutchFriendAndStoppedHeartShareTheFlow) {
  struct Case {
    const char* what;
    bool clutched, pressed, heart;
    // Clutching and pressing do not multiply. With both at work the share is the clutch's 0.35,
    // neither the friend's 0.3 nor their product of 0.105.
    float share;
  };
  const Case cases[] = {
      {"open", false, false, true, 1.0f},
      {"clutched", true, false, true, 0.35f},
      {"pressed", false, true, true, 0.3f},
      {"clutched and pressed", true, true, true, 0.35f},
      {"no heart beat", false, false, false, 0.15f},
  };
  for (const Case& c : cases) {
    Floor f;
    PressedBody* b = spawn(f);
    f.scene.step_many(30);
    // Kept in the chest's frame, because both the wound and the hand's grip below are placed
    // relative to it.
    const glm::vec3 at(0.0f, 0.0f, -0.1f);
    auto w = RagdollInspector::open_wound(*b, R::CHEST, b->part(R::CHEST), at, {0, 0, -1}, 120.0f, false);
    ASSERT_TRUE(w);
    if (c.clutched) {
      // A hand 0.1 m off still covers it.
      RagdollInspector::clutch(*b).start(R::R_HAND, b->part(R::CHEST), at + glm::vec3(0.1f, 0.0f, 0.0f),
                                         100.0f);
    }
    b->pressed = c.pressed;
    // Set after the settling steps, so the heart is stopped for exactly the one tick that is
    // measured.
    RagdollInspector::vitals(*b).heart_ok = c.heart;
    const float before = b->blood();
    f.scene.step();
    // At 120 ml/s one tick of an open wound is 120 / 120 = 1 ml, so the measured drop in ml is the
    // share itself: 0.35 ml when clutched. One tick of decay changes it by about 0.0003 ml, inside
    // the tolerance.
    EXPECT_NEAR(before - b->blood(), 120.0f * c.share * float(TICK), 1e-3f) << c.what;
  }
}

// When a body faints and dies, and of what, with nothing but its vital signs at work.
TEST(RagdollPhysiologySim, TimelinesToUnconsciousnessAndDeath) {
  struct Case {
    const char* what;
    std::function<void(PressedBody*)> setup;
    // Seconds counted from the setup call, not from the spawn 30 ticks earlier.
    double out_at, dead_at;
    const char* cause;
  };
  // Both arterial cases faint after about 2500 ml: 300 ml/s decaying by 0.4% a second reaches that
  // in 8.48 s, and 100 ml/s in 26.34 s. The fast bleed kills at about 3500 ml lost. The slow one
  // dies earlier on that scale, at about 3240 ml, so its cause is hypoxia. Stopped heart and
  // failed lungs share their times and differ in the cause.
  const Case cases[] = {
      {"heart stopped", [](PressedBody* b) { RagdollInspector::vitals(*b).heart_ok = false; }, 7.78, 11.06,
       "CARDIAC ARREST"},
      {"100 ml/s arterial", [](PressedBody* b) { arm_wound(b, 100.0f, true); }, 26.34, 34.69, "HYPOXIA"},
      {"300 ml/s arterial", [](PressedBody* b) { arm_wound(b, 300.0f, true); }, 8.48, 11.95, "BLOOD LOSS"},
      {"lungs failed", [](PressedBody* b) { RagdollInspector::vitals(*b).lung_func = 0.0f; }, 7.78, 11.06,
       "ASPHYXIA"},
  };
  for (const Case& c : cases) {
    Floor f;
    PressedBody* b = spawn(f);
    f.scene.step_many(30);
    c.setup(b);
    // Minus one means "has not happened yet". If the event never comes, the value stays there and
    // fails the comparison below.
    double out_at = -1.0, dead_at = -1.0;
    // Forty seconds of ticks, some five more than the slowest death at 34.69 s, so a body that
    // refuses to die ends the loop instead of hanging the test.
    for (int t = 1; t <= 40 * 120 && dead_at < 0.0; ++t) {
      f.scene.step();
      // Only the first unconscious tick is kept; later ticks must not overwrite it.
      if (out_at < 0.0 && !b->conscious()) out_at = t * TICK;
      if (b->is_dead()) dead_at = t * TICK;
    }
    // A tick lasts 8.3 ms, so the tolerance lets the event move by one tick either way but not by
    // two.
    EXPECT_NEAR(out_at, c.out_at, 0.015) << c.what;
    EXPECT_NEAR(dead_at, c.dead_at, 0.015) << c.what;
    EXPECT_EQ(RagdollPhysiology::name_of(b->cause_of_death()), c.cause) << c.what;
  }
}

TEST(RagdollPhysiologySim, HalfTheBloodGoneKnocksOutThatTick) {
  Floor f;
  PressedBody* b = spawn(f);
  f.scene.step_many(30);
  // The level is written straight into the vital signs, so a single step shows that fainting is
  // judged from the blood left and needs no build-up over time.
  RagdollInspector::vitals(*b).blood = 2450.0f;
  f.scene.step();
  EXPECT_FALSE(b->conscious());
  EXPECT_FALSE(b->is_dead());
  // The deadly level lies between the two values: the body lived through a tick at 2450 ml and
  // must die in one at 1490 ml.
  RagdollInspector::vitals(*b).blood = 1490.0f;
  f.scene.step();
  EXPECT_EQ(b->cause_of_death(), Cause::BLOOD_LOSS);
}

TEST(RagdollPhysiologySim, ACorpseBleedsByTheBloodLevel) {
  for (const bool out : {true, false}) {
    // The floor is built with the blood setting of the case, so it is in force before the body
    // spawns.
    Floor f(out ? GameSettings::BLOOD_HIGH : 1);
    PressedBody* b = spawn(f);
    f.scene.step_many(30);
    auto w = arm_wound(b, 20.0f, false);
    // Death comes before a single tick of bleeding, so the blood lost below is that of the corpse
    // alone.
    b->die_of(Cause::OUT_OF_ACTION);
    f.scene.step_many(120);
    const float lost = RagdollPhysiology::BLOOD_MAX - b->blood();
    if (out) {
      EXPECT_NEAR(lost, 20.0f * 0.6f, 0.03f);  // the rate no longer decays
      EXPECT_FLOAT_EQ(w->rate, 20.0f);
      // The flow is the rate after the share is applied, 20 * 0.6 = 12 ml/s, while the rate itself
      // stays at 20.
      EXPECT_NEAR(w->flow, 12.0f, 1e-4f);
      // At 12 ml/s a tick takes 0.1 ml, twice what is left. The blood must stop at zero instead of
      // going negative, and the empty body's wound must end with no rate and no flow.
      RagdollInspector::vitals(*b).blood = 0.05f;
      f.scene.step_many(2);
      EXPECT_FLOAT_EQ(b->blood(), 0.0f);
      EXPECT_FLOAT_EQ(w->rate, 0.0f);
      EXPECT_FLOAT_EQ(w->flow, 0.0f);
    } else {
      // At the low setting a corpse bleeds at 0.15 of the rate, the same share as a living body
      // with a stopped heart. The rate still decays, and 0.985 is its mean over the first second,
      // so 20 * 0.15 * 0.985 = 2.96 ml is lost.
      EXPECT_NEAR(lost, 20.0f * 0.15f * 0.985f, 0.03f);
      EXPECT_NEAR(w->rate, 20.0f * std::exp(-0.03f), 0.01f);
    }
  }
}

// A wound on a severed piece drains the piece's own store, never the body.
TEST(RagdollPhysiologySim, ASeveredPieceBleedsFromItsOwnStore) {
  for (const bool out : {true, false}) {
    Floor f(out ? GameSettings::BLOOD_HIGH : 1);
    PressedBody* b = spawn(f);
    f.scene.step_many(30);
    auto w =
        RagdollInspector::open_wound(*b, R::L_FOREARM, b->part(R::L_FOREARM), {}, {0, -1, 0}, 20.0f, false);
    // The wound is marked as lying on a loose piece by hand, without cutting a joint. The piece
    // index picks the store it draws from.
    w->detached = true;
    w->piece = R::L_FOREARM;
    RagdollInspector::piece_blood(*b)[R::L_FOREARM] = 5.0f;
    // A detached wound drops out of the body's total at once, before a step is taken, although its
    // own rate is still 20 ml/s.
    EXPECT_FLOAT_EQ(b->bleed_rate(), 0.0f);
    f.scene.step_many(60);
    EXPECT_FLOAT_EQ(b->blood(), RagdollPhysiology::BLOOD_MAX) << out;
    if (out) {
      // Half a second at 20 ml/s could take 10 ml, twice the store. It must run dry at zero, and
      // the wound then stops.
      EXPECT_FLOAT_EQ(RagdollInspector::piece_blood(*b)[R::L_FOREARM], 0.0f);
      EXPECT_FLOAT_EQ(w->rate, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(RagdollInspector::piece_blood(*b)[R::L_FOREARM], 5.0f);
      // At the low setting the store is left alone but the wound still closes, at 15% a second
      // instead of the 3% of a wound on the body. After half a second about 18.6 ml/s is left.
      EXPECT_NEAR(w->rate, 20.0f * std::exp(-0.15f * 0.5f), 0.01f);
    }
  }
}

// The causes as the log and the telemetry show them, each read back to its cause.
TEST(RagdollPhysiology, DeathCausesReadBackFromTheirTexts) {
  const std::pair<Cause, const char*> causes[] = {
      {Cause::NONE, ""},
      {Cause::HEADSHOT, "HEADSHOT"},
      {Cause::BRAINSTEM, "BRAINSTEM"},
      {Cause::TRAUMA, "TRAUMA"},
      {Cause::CARDIAC_ARREST, "CARDIAC ARREST"},
      {Cause::ASPHYXIA, "ASPHYXIA"},
      {Cause::HYPOXIA, "HYPOXIA"},
      {Cause::BLOOD_LOSS, "BLOOD LOSS"},
      {Cause::BLAST, "BLAST"},
      {Cause::DECAPITATION, "DECAPITATION"},
      {Cause::BISECTED, "BISECTED"},
      {Cause::BLOWN_APART, "BLOWN APART"},
      {Cause::OUT_OF_ACTION, "OUT OF ACTION"},
  };
  // Ties the table above to the list of names, so a cause added there without a line here fails
  // the test.
  ASSERT_EQ(std::size(causes), RagdollPhysiology::DEATH_CAUSE_NAMES.size());
  for (const auto& [cause, text] : causes) {
    EXPECT_EQ(RagdollPhysiology::name_of(cause), text);
    EXPECT_EQ(RagdollPhysiology::parse_death_cause(text), cause) << text;
  }
  // Parsing takes the shown text with its space, not the enumerator's spelling, and returns an
  // empty result for a text it does not know.
  EXPECT_FALSE(RagdollPhysiology::parse_death_cause("BLOOD_LOSS"));
}

// The death line counts whole seconds alive from whole ticks: a body alive exactly 2 s, or
// exactly 7 s, says so.
TEST(RagdollPhysiologySim, TheDeathLineGivesTheWholeSecondsAlive) {
  struct Case {
    int ticks;
    const char* cause;
    const char* seconds;
  };
  // The count is rounded down: 240 / 120 gives 2 s, while 239 ticks are 1.99 s and give 1. A sum
  // of 840 float ticks could land just under 7 and show 6.
  for (const Case& c :
       {Case{240, "HEADSHOT", " (2s)"}, Case{239, "DECAPITATION", " (1s)"}, Case{840, "BISECTED", " (7s)"}}) {
    Floor f;
    PressedBody* b = spawn(f);
    b->set_health(100000.0f);  // nothing but the cause below ends it
    f.scene.step_many(c.ticks);
    std::vector<std::string> log;
    // Connected after the stepping, so the log holds just what the death itself writes.
    Game::get().logged.connect(b, [&](const std::string& text) { log.push_back(text); });
    b->die_of(*RagdollPhysiology::parse_death_cause(c.cause), R::HEAD);
    ASSERT_EQ(log.size(), 1u) << c.cause;
    EXPECT_EQ(log[0], b->tag() + " died - " + c.cause + c.seconds);
  }
}

TEST(RagdollPhysiologySim, DyingPoseOrInstantDeathByCause) {
  struct Case {
    const char* cause;
    // The part that was hit, or -1 when the death belongs to no single part.
    int part;
    bool instant;
  };
  const Case cases[] = {{"TRAUMA", R::HEAD, true},   {"BLOOD LOSS", -1, false},     {"HYPOXIA", -1, false},
                        {"ASPHYXIA", -1, false},     {"CARDIAC ARREST", -1, false}, {"BLAST", -1, false},
                        {"OUT OF ACTION", -1, false}};
  for (const Case& c : cases) {
    Floor f;
    PressedBody* b = spawn(f);
    f.scene.step_many(30);
    std::vector<std::string> log;
    Game::get().logged.connect(b, [&](const std::string& text) { log.push_back(text); });
    ASSERT_TRUE(RagdollPhysiology::parse_death_cause(c.cause)) << c.cause;
    b->die_of(*RagdollPhysiology::parse_death_cause(c.cause), c.part);
    EXPECT_EQ(b->state(), S::DEAD) << c.cause;
    EXPECT_EQ(b->instant_death(), c.instant) << c.cause;
    // Compares addresses: the body points at one of two shared poses, so the right values in a
    // copy would not pass.
    EXPECT_EQ(b->base_pose(), c.instant ? &R::POSE_NEUTRAL : &RagdollPhysiology::POSE_DYING) << c.cause;
    EXPECT_EQ(b->health(), 0.0f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], b->tag() + " died - " + c.cause + " (0s)");
    const std::vector<DangerZone>& zones = Game::get().danger_zones;
    ASSERT_FALSE(zones.empty());
    // The zones live in the game, not in the body, so the test looks only at the newest one, which
    // this death has just added.
    EXPECT_EQ(zones.back().type, DangerZone::Type::FATALITY);
    EXPECT_FLOAT_EQ(zones.back().radius, 6.5f);

    // Death is final: a second death changes and logs nothing.
    RagdollInspector::strength(*b) = 0.42f;
    // The head is the part that made TRAUMA instant above, so a second death that took effect
    // could turn a slow one into an instant one and overwrite the odd strength value of 0.42.
    b->_die(R::HEAD);
    EXPECT_EQ(b->instant_death(), c.instant);
    EXPECT_FLOAT_EQ(b->strength(), 0.42f);
    EXPECT_EQ(log.size(), 1u);
  }
}

TEST(RagdollPhysiologySim, AboutHalfOfOtherTraumaDeathsAreInstant) {
  Floor f;
  int instant = 0;
  for (int i = 0; i < 200; ++i) {
    RagdollPhysiology body;
    // Reseeds the body's own generator from the game's, so the draws do not hang on the state a
    // fresh body starts with.
    Game::get().randomize_rng(RagdollInspector::rng(body));
    body.die_of(Cause::TRAUMA);
    instant += body.instant_death();
  }
  // With an even chance, 200 deaths give 100 instant ones with a standard deviation of about 7, so
  // the band from 80 to 120 is nearly three deviations wide on each side.
  EXPECT_GE(instant, 80);
  EXPECT_LE(instant, 120);
}

TEST(RagdollPhysiologySim, AStandingBodyHoldsOnlyItsWorstTorsoOrThighWound) {
  struct Case {
    const char* what;
    int part;
    float rate;
    bool held;
  };
  // The part is weighed before the rate: 8 ml/s on the head or an arm moves no hand, while the
  // chest is held from exactly 1.0 ml/s on and not at 0.9.
  const Case cases[] = {
      {"upper arm", R::R_UPPERARM, 8.0f, false},
      {"head", R::HEAD, 8.0f, false},
      {"shin", R::L_SHIN, 8.0f, false},
      {"foot", R::R_FOOT, 8.0f, false},
      {"chest under 1 ml/s", R::CHEST, 0.9f, false},
      {"chest", R::CHEST, 1.0f, true},
      {"thigh", R::L_THIGH, 4.0f, true},
  };
  Floor f;
  PressedBody* b = spawn(f);
  f.scene.step_many(30);
  for (const Case& c : cases) {
    // One body serves all the cases, so the last wound and the last grip must go first, or they
    // would decide the next result.
    RagdollInspector::wounds(*b).clear();
    b->release_clutch();
    RagdollInspector::open_wound(*b, c.part, b->part(c.part), {0, 0, -0.05f}, {0, 0, -1}, c.rate,
                                 false);
    RagdollInspector::hold_wound(*b);
    EXPECT_EQ(b->clutch().active(), c.held) << c.what;
  }
  RagdollInspector::wounds(*b).clear();
  b->release_clutch();
  // The worse wound is opened second, so a search that took the first fitting wound instead of the
  // highest rate would pick the abdomen and fail.
  RagdollInspector::open_wound(*b, R::ABDOMEN, b->part(R::ABDOMEN), {0, 0, -0.08f}, {0, 0, -1}, 3.0f, false);
  RagdollInspector::open_wound(*b, R::R_THIGH, b->part(R::R_THIGH), {0, 0, -0.06f}, {0, 0, -1}, 8.0f, false);
  RagdollInspector::hold_wound(*b);
  EXPECT_EQ(b->clutch().body().get(), b->part(R::R_THIGH));
}

// About 0.6 times a second a lying body's hand goes to a wound on its torso or thighs.
TEST(RagdollPhysiologySim, ALyingBodyNowAndThenClutchesATorsoWound) {
  Floor f;
  PressedBody* b = spawn(f);
  f.scene.step_many(30);
  // Calls the clutch check 12000 times with one tick each and never steps the scene, so the wounds
  // keep their rates. Letting go after each call makes every tick a fresh trial.
  auto clutches_in_100_s = [&] {
    int n = 0;
    for (int t = 0; t < 100 * 120; ++t) {
      b->_down_clutch(float(TICK));
      if (b->clutch().active()) ++n;
      b->release_clutch();
    }
    return n;
  };
  arm_wound(b, 8.0f, false);
  EXPECT_EQ(clutches_in_100_s(), 0);
  RagdollInspector::open_wound(*b, R::ABDOMEN, b->part(R::ABDOMEN), {0, 0, -0.08f}, {0, 0, -1}, 3.0f, false);
  const int n = clutches_in_100_s();  // half the picks fall on the arm
  // 0.6 tries a second over 100 s make 60, and half of them leave about 30. The deviation is about
  // 5.5, so the bounds lie some 2.7 deviations away.
  EXPECT_GE(n, 15);
  EXPECT_LE(n, 45);
}

TEST(RagdollPhysiologySim, UnsoundWoundsAreNotOpenedAndRoundsStopAtSixteen) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    glm::vec3 at, normal;
    float rate;
  };
  // Each case has one bad value among sound ones, so no case can pass because of another check.
  const Case cases[] = {
      {"rate NaN", {0, 0, 0}, {1, 0, 0}, nan},      {"rate negative", {0, 0, 0}, {1, 0, 0}, -1.0f},
      {"rate infinite", {0, 0, 0}, {1, 0, 0}, inf}, {"point infinite", {inf, 0, 0}, {1, 0, 0}, 5.0f},
      {"normal NaN", {0, 0, 0}, {0, nan, 0}, 5.0f},
  };
  Floor f;
  PressedBody* b = spawn(f);
  for (const Case& c : cases)
    EXPECT_FALSE(RagdollInspector::open_wound(*b, R::CHEST, b->part(R::CHEST), c.at, c.normal, c.rate, false))
        << c.what;
  EXPECT_TRUE(b->wounds().empty());

  // Severity goes by the rate the round gave; the list keeps it times the bleeding knob.
  RagdollInspector::bleed_mult(*b) = 2.0f;
  using Sev = WoundRecord::Severity;
  // Read with the doubled rate, 2.9 would be 5.8 and already MODERATE, so LIGHT shows that
  // severity is judged before the knob. The limits 3 and 15 belong to the higher grade.
  const std::pair<float, Sev> rates[] = {{2.9f, Sev::LIGHT}, {3.0f, Sev::MODERATE}, {15.0f, Sev::HEAVY}};
  for (const auto& [rate, sev] : rates) {
    auto w = RagdollInspector::open_wound(*b, R::CHEST, b->part(R::CHEST), {}, {0, 0, -1}, rate, false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->severity, sev) << rate;
    EXPECT_FLOAT_EQ(w->rate, 2.0f * rate);
  }
  // The arterial flag overrules the rate: 1 ml/s would otherwise be LIGHT.
  EXPECT_EQ(arm_wound(b, 1.0f, true)->severity, Sev::ARTERIAL);
  while (b->wounds().size() < 16) arm_wound(b, 1.0f, false);
  // The list is full at sixteen, so the seventeenth wound comes back null and replaces no older
  // one.
  EXPECT_FALSE(arm_wound(b, 1.0f, false));
}

TEST(RagdollPhysiologySim, AWoundRateThatIsNotANumberBleedsNothing) {
  // The record is shared by pointer, so a rate may be written past the wound's opening: the
  // blood must stay a number within its volume, and the wound bleeds again once mended.
  Floor f;
  PressedBody* b = spawn(f);
  f.scene.step_many(30);
  const std::shared_ptr<WoundRecord> w = arm_wound(b, 10.0f, false);
  ASSERT_TRUE(w);
  for (const float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f}) {
    w->rate = bad;
    f.scene.step_many(120);
    // A NaN in the blood would fail this comparison too, since NaN equals nothing. Each bad rate
    // gets a full second to do harm.
    EXPECT_FLOAT_EQ(b->blood(), RagdollPhysiology::BLOOD_MAX) << bad;
  }
  w->rate = 10.0f;
  f.scene.step_many(120);
  // A second at 10 ml/s loses close to 9.85 ml, so 5 ml is a loose bound that only asks whether
  // the wound flows again.
  EXPECT_LT(b->blood(), RagdollPhysiology::BLOOD_MAX - 5.0f);
}

TEST(RagdollPhysiologySim, AskedValuesThatAreNotSoundChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Floor f;
  PressedBody* b = spawn(f);
  f.scene.step_many(10);
  b->set_health(nan);
  b->set_max_health(inf);
  b->set_max_health(-1.0f);
  EXPECT_FLOAT_EQ(b->health(), ActiveRagdoll::DEFAULT_MAX_HEALTH);
  EXPECT_FLOAT_EQ(b->max_health(), ActiveRagdoll::DEFAULT_MAX_HEALTH);
  RagdollInspector::vitals(*b).blood = 2000.0f;
  b->top_up_blood(nan);
  EXPECT_FLOAT_EQ(b->blood(), 2000.0f);
  b->top_up_blood(1e9f);
  EXPECT_FLOAT_EQ(b->blood(), RagdollPhysiology::BLOOD_MAX) << "never above a whole body's blood";
  b->top_up_blood(10.0f);
  EXPECT_FLOAT_EQ(b->blood(), RagdollPhysiology::BLOOD_MAX) << "a top-up never drains";

  // NaN, the negative value and infinity leave their knobs at 1. The 5 is a sound number that is
  // merely too high, so it is pulled down to the limit instead of being dropped.
  b->tune({nan, 5.0f, -1.0f, inf});
  const PhysiologyTuning t = b->tuning();
  EXPECT_FLOAT_EQ(t.tissue_mult, 1.0f);
  EXPECT_FLOAT_EQ(t.shred_at, RagdollPhysiology::SHRED_AT) << "held within 0..SHRED_AT";
  EXPECT_FLOAT_EQ(t.bleed_mult, 1.0f);
  EXPECT_FLOAT_EQ(t.pain_mult, 1.0f);
}

TEST(RagdollPhysiologySim, TelemetryListsTheWoundsThatBleedOnTheBody) {
  Floor f;
  PressedBody* b = spawn(f);
  arm_wound(b, 5.0f, false);
  RagdollInspector::open_wound(*b, R::L_THIGH, b->part(R::L_THIGH), {}, {0, 0, -1}, 40.0f, true);
  RagdollInspector::open_wound(*b, R::CHEST, b->part(R::CHEST), {}, {0, 0, -1}, 0.25f, false);
  const nlohmann::json t = b->telemetry();
  // The list follows the order of opening and leaves out the 0.25 ml/s chest wound, but the total
  // below still counts it: 5 + 40 + 0.25 = 45.25. No step is taken, so no rate has decayed.
  EXPECT_EQ(t["wounds"], nlohmann::json({"RIGHT UPPER ARM - MODERATE BLEED", "LEFT THIGH - ARTERIAL BLEED"}));
  EXPECT_NEAR(t["bleed"].get<double>(), 45.25, 1e-4);
}

TEST(RagdollPhysiologySim, OrgansHangHiddenOnThePartsUntilXray) {
  Floor f;
  PressedBody* b = spawn(f);
  ASSERT_TRUE(RagdollInspector::anatomy(*b));
  const Anatomy::Organ* heart = RagdollInspector::anatomy(*b)->get_organ("heart");
  ASSERT_TRUE(heart);
  MeshInstance3D* mesh = heart->mesh.get();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->parent(), b->part(R::CHEST));
  EXPECT_EQ(mesh->layers(), Anatomy::XRAY_LAYER);
  EXPECT_FALSE(mesh->cast_shadow());
  EXPECT_FALSE(mesh->is_visible());
  // The switch belongs to the game and reaches the mesh at once, without a step. It is turned off
  // again so that it does not stay on for later tests.
  Game::get().set_xray(true);
  EXPECT_TRUE(mesh->is_visible());
  Game::get().set_xray(false);
  EXPECT_FALSE(mesh->is_visible());

  // A dead body draws no more shot paths.
  RigidBody* chest = b->part(R::CHEST);
  const glm::vec3 c = chest->global_position();
  // A path is first recorded on the living body, so the empty list after death cannot come from a
  // call that never records.
  RagdollInspector::anatomy(*b)->add_path(chest, c, c + glm::vec3(0, 0, 0.2f), true);
  EXPECT_EQ(RagdollInspector::anatomy(*b)->paths.size(), 1u);
  b->_die();
  EXPECT_TRUE(RagdollInspector::anatomy(*b)->paths.empty());
  RagdollInspector::anatomy(*b)->add_path(chest, c, c + glm::vec3(0, 0, 0.2f), true);
  EXPECT_TRUE(RagdollInspector::anatomy(*b)->paths.empty());
}

}  // namespace
