// A body's blood in the world, stepped at the 120 Hz tick on a flat floor: jets, drips, skin
// runs, pools, soaking, wet soles and foot prints, and the pool under a corpse.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/projected_decal.h"
#include "platform/scene/scene.h"
#include "support/sim_floor.h"

namespace {

using json = nlohmann::json;
using S = RagdollBody::State;
using R = RagdollBody;
constexpr float TICK = float(Scene::TICK);
constexpr int LOW = 0, MEDIUM = 1, HIGH = GameSettings::BLOOD_HIGH;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Reads a position or direction from announced arguments. `j` must hold three numbers, as indexing
// a const json array does no range check.
glm::vec3 vec_of(const json& j) {
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// A film on a flat floor at height 0 that takes what it is given and reports the dip amounts a
// test sets: every foot dips `sole_dip` on its sole while `in_pool` says it stands in blood.
class FakeFilm : public BloodFilm {
 public:
  // When false, pour() returns false and records nothing, which is how a test makes the film
  // refuse blood.
  bool accept_pours = true;
  bool live = true;
  float sole_dip = 0.0f;
  // Asked with a foot's global position, so a test can bound the pool by place.
  std::function<bool(const glm::vec3&)> in_pool = [](const glm::vec3&) { return false; };
  std::vector<std::pair<glm::vec3, float>> pours;
  std::unordered_map<ObjectId, int> soaks;
  int smears = 0;

  bool pour(const glm::vec3& pos, float ml, float) override {
    if (!accept_pours) return false;
    pours.emplace_back(pos, ml);
    return true;
  }
  struct Contact {
    glm::vec3 a, e;
    float r, feed;
  };
  // Holds the latest smear of each body only, while `smears` counts every call.
  std::unordered_map<ObjectId, Contact> contacts;
  bool smear(ObjectId body, const glm::vec3& a, const glm::vec3& e, float r, const glm::vec3&, float feed,
             float) override {
    ++smears;
    contacts[body] = {a, e, r, feed};
    return true;
  }
  void soak(RigidBody* body, const Transform3D&, const glm::vec3&, float) override { ++soaks[body->id()]; }
  bool soaking() const override { return live; }
  // True at every quality level, so where a test sees the film left unused, the level decided it
  // and not this answer.
  bool available() const override { return true; }
  float ground_at(const glm::vec3&) const override { return 0.0f; }
  std::vector<float> dipped(const RigidBody* body) const override {
    // Feet are told by their name; other parts stay dry wherever they are. Of the six amounts only
    // index 1, the sole, is ever set.
    const bool foot = body->name().find("foot") != std::string::npos;
    if (!foot || !in_pool(body->global_position())) return {0, 0, 0, 0, 0, 0};
    return {0, sole_dip, 0, 0, 0, 0};
  }
};

// A flat floor with the blood service announcing to a list.
// The shared floor with a fresh blood service (seeded) and the effects a LAN host would send.
struct BloodFloor : Floor {
  Blood& blood = Blood::get();
  std::vector<std::pair<std::string, json>> sent;

  explicit BloodFloor(int level) : Floor(level) {
    // Decals of an earlier test go first, then the fixed seed makes the random draws repeat from
    // run to run. The hook is set last, so nothing from this set-up lands in `sent`.
    blood.clear(false);
    blood.reseed(7);
    blood.node();
    Game::get().net_hook = [this](const std::string& kind, const json& args) {
      sent.emplace_back(kind, args);
    };
  }
  // Runs before the Floor base is destroyed, so the scene still exists while the decals are
  // cleared. The hook goes first because it points at this object.
  ~BloodFloor() override {
    Game::get().net_hook = nullptr;
    blood.clear(false);
  }
  FakeFilm* film() { return scene.root()->make_child<FakeFilm>(); }
  // A body at `at`, not yet stepped.
  ActiveRagdoll* spawn(const glm::vec3& at = {0, 0, 0}) { return Floor::spawn({}, 0.0, at); }
  // A body felled and kept down, unconscious on too little oxygen (it neither crawls nor rises).
  ActiveRagdoll* lying() {
    ActiveRagdoll* b = spawn();
    // A quarter of a second on its feet, then 3 s after the fall to come to rest. Tests open their
    // wounds after that and count the 2 s of stillness from there.
    scene.step_many(30);
    RagdollInspector::vitals(*b).lung_func = 0.25f;
    RagdollInspector::vitals(*b).oxygen = 25.0f;
    b->_fall();
    scene.step_many(360);
    return b;
  }
  std::vector<json> of(const std::string& kind) const {
    std::vector<json> out;
    for (const auto& [k, args] : sent)
      if (k == kind) out.push_back(args);
    return out;
  }
  std::vector<ProjectedDecal*> decals(const std::string& kind) const {
    std::vector<ProjectedDecal*> out;
    // A handle can be empty once its decal is gone, and a decal queued for deletion can still be
    // listed; both are left out.
    for (const auto& h : blood.decals())
      if (ProjectedDecal* d = h.get(); d && !d->is_queued_for_deletion() && Blood::decal_kind(*d) == kind)
        out.push_back(d);
    return out;
  }
};

// A wound on the back of a lying body's chest, low enough to pool.
std::shared_ptr<WoundRecord> low_wound(ActiveRagdoll* b, float rate, bool arterial = false) {
  RigidBody* chest = b->part(R::CHEST);
  // Turns the world's down direction into the chest's own axes, so the wound faces the floor
  // however the body fell. If the chest's z axis points straight up, this is (0, 0, -1) and the
  // wound sits at (0, 0, -0.1).
  const glm::vec3 floor_side = chest->global_transform().basis.xform_inv(glm::vec3(0, -1, 0));
  const glm::vec3 local = floor_side * 0.1f;
  return RagdollInspector::open_wound(*b, R::CHEST, chest, local, floor_side, rate, arterial);
}

void shift(ActiveRagdoll* b, const glm::vec3& by) {
  // Every part moves by the same offset, so the body keeps its pose and only its place changes.
  for (RigidBody* p : b->parts()) {
    Transform3D xf = p->global_transform();
    xf.origin += by;
    p->set_global_transform(xf);
  }
}

TEST(RagdollBloodOutputSim, BelowHighALyingBodyLaysOneSplatPerStillPlace) {
  for (int level : {LOW, MEDIUM}) {
    for (bool with_film : {false, true}) {
      BloodFloor f(level);
      FakeFilm* film = with_film ? f.film() : nullptr;
      ActiveRagdoll* b = f.lying();
      ASSERT_EQ(b->state(), S::DOWN);
      ASSERT_TRUE(low_wound(b, 12.0f));
      ASSERT_TRUE(RagdollInspector::open_wound(*b, R::CHEST, b->part(R::CHEST), {0.05f, 0, 0}, {1, 0, 0},
                                               12.0f, false));
      f.sent.clear();
      // 228 ticks, a tenth of a second short of the 2 s a body must lie still.
      f.scene.step_many(int(1.9f * 120));
      EXPECT_EQ(f.of("splat").size(), 0u) << "level " << level << ": no splat before 2 s still";
      f.scene.step_many(120 * 3);
      EXPECT_EQ(f.of("splat").size(), 1u) << "level " << level << ": one splat for both chest wounds";
      shift(b, {0.3f, 0, 0});  // not far enough from the first splat for another
      f.scene.step_many(120 * 3);
      EXPECT_EQ(f.of("splat").size(), 1u) << "level " << level;
      // Now 0.3 + 0.5 = 0.8 m from the first splat, which is far enough for a second; the 0.3 m
      // before was not.
      shift(b, {0.5f, 0, 0});
      f.scene.step_many(120 * 3);
      ASSERT_EQ(f.of("splat").size(), 2u) << "level " << level;
      const json last = f.of("splat").back();
      EXPECT_NEAR(vec_of(last[0]).y, b->ground_y(), 1e-4f);
      EXPECT_NEAR(last[2].get<float>(), 0.2f + 0.2f * 1.0f, 0.02f) << "the size by the wettest wound";
      EXPECT_TRUE(f.of("puddle").empty() && f.of("pour").empty() && f.decals("puddle").empty());
      if (film) {
        EXPECT_TRUE(film->pours.empty());
      }
    }
  }
}

TEST(RagdollBloodOutputSim, AtHighBloodGoesIntoTheFilmElsePuddlesGrowToTheirLargest) {
  struct Case {
    const char* what;
    bool film, accepts;
  };
  for (const Case& c : {Case{"no film", false, false}, Case{"film refuses", true, false},
                        Case{"film takes it", true, true}}) {
    BloodFloor f(HIGH);
    FakeFilm* film = c.film ? f.film() : nullptr;
    if (film) film->accept_pours = c.accepts;
    ActiveRagdoll* b = f.lying();
    // A strong flow, so that the puddle can reach its largest size within the 30 s below.
    auto w = low_wound(b, 100.0f, true);
    ASSERT_TRUE(w);
    f.scene.step_many(int(1.9f * 120));
    EXPECT_TRUE(f.of("puddle").empty() && f.of("pour").empty()) << c.what << ": still under 2 s";
    // Only the row with a film accepts pours, so `film` is not null in this branch.
    if (c.accepts) {
      // The wound has then been open for 4.9 s, of which about 2.9 s come after the wait for
      // stillness. That leaves room for more than 100 ml even if the flow falls below the opening
      // rate of 100.
      f.scene.step_many(120 * 3);
      EXPECT_FALSE(film->pours.empty()) << c.what;
      float ml = 0.0f;
      for (const auto& [at, amount] : film->pours) {
        ml += amount;
        EXPECT_NEAR(at.y, b->ground_y(), 0.01f) << "on the floor under the body (which still settles)";
      }
      EXPECT_GT(ml, 100.0f) << c.what << ": the wound's flow goes into the film";
      EXPECT_TRUE(f.decals("puddle").empty()) << c.what;
      continue;
    }
    f.scene.step_many(120 * 30);
    const std::vector<ProjectedDecal*> puddles = f.decals("puddle");
    ASSERT_EQ(puddles.size(), 1u) << c.what;
    EXPECT_NEAR(puddles[0]->size.x, RagdollPhysiology::PUDDLE_MAX, 1e-4f) << c.what;
    EXPECT_FLOAT_EQ(puddles[0]->size.x, puddles[0]->size.z);
    // The drips' splats may push the puddle out of the decal cap from here on: only the
    // announcements are read after more ticks.
    const size_t grown = f.of("dsize").size();
    // Counted again after 3 s: an unchanged number of "dsize" announcements means that the puddle
    // has stopped growing.
    f.scene.step_many(120 * 3);
    EXPECT_EQ(f.of("dsize").size(), grown) << c.what << ": a puddle at its largest stops growing";
  }
}

TEST(RagdollBloodOutputSim, AStandingThighWoundRunsDownTheSkinUnlessTheSkinFacesDown) {
  BloodFloor f(MEDIUM);
  ActiveRagdoll* b = f.spawn();
  f.scene.step_many(30);
  // Two wounds of equal rate that differ in where the skin faces: this one sideways, the other
  // straight down.
  auto side = RagdollInspector::open_wound(*b, R::R_THIGH, b->part(R::R_THIGH), {0.07f, 0.1f, 0}, {1, 0, 0},
                                           10.0f, false);
  auto under = RagdollInspector::open_wound(*b, R::L_THIGH, b->part(R::L_THIGH), {0, -0.2f, 0}, {0, -1, 0},
                                            10.0f, false);
  ASSERT_TRUE(side && under);
  f.scene.step();
  // The run starts on the very first tick. Its width is 0.08 + 0.003 * 10 = 0.11 for this rate.
  ASSERT_EQ(f.of("run").size(), 1u);
  const json run = f.of("run")[0];
  EXPECT_NEAR(run[4].get<float>(), 0.08f + 0.003f * 10.0f, 1e-4f) << "width";
  EXPECT_NEAR(vec_of(run[3]).y, -1.0f, 0.05f) << "down the upright thigh";
  f.scene.step_many(120 * 12);
  ASSERT_EQ(b->state(), S::STAND);
  EXPECT_GT(side->streak_len, 0.4f);
  // The streak stops at 0.5 m; the 12 s are long enough to bring it past 0.4 m.
  EXPECT_LE(side->streak_len, 0.5f + 1e-4f);
  EXPECT_FALSE(under->streak.get()) << "skin facing down starts no run";
  // The one run is lengthened through "dlen" announcements and no second one is laid.
  EXPECT_EQ(f.of("run").size(), 1u);
  EXPECT_FALSE(f.of("dlen").empty());
}

TEST(RagdollBloodOutputSim, A60MlJetSquirtsSevenDropsSlowingToJustOverHalf) {
  BloodFloor f(MEDIUM);
  ActiveRagdoll* b = f.spawn();
  f.scene.step_many(5);
  // This record is not opened on the body but handed straight to spurt(), so the loop drives a
  // single jet by itself. `jet` is 0 at the start of a jet and negative once it is over; the limit
  // of 100 ticks keeps a jet that never ends from hanging the test.
  WoundRecord w;
  w.rate = 60.0f;
  w.jet = 0.0f;
  f.sent.clear();
  int ticks = 0;
  while (w.jet >= 0.0f && ticks < 100) {
    RagdollInspector::spurt(*b, w, {0, 1, 0}, {1, 0, 0}, TICK);
    ++ticks;
  }
  // 0.12 s * 120 = 14.4 ticks, so the jet ends on the 15th.
  EXPECT_EQ(ticks, 15) << "one jet lasts 0.12 s";
  int drops = 0;
  float first = 0.0f, last = 0.0f;
  for (const json& s : f.of("spray")) {
    drops += s[2].get<int>();
    // Zero means that no speed has been stored yet.
    if (first == 0.0f) first = s[3].get<float>();
    last = s[3].get<float>();
    EXPECT_FLOAT_EQ(s[4].get<float>(), 0.06f);
  }
  EXPECT_EQ(drops, 7);
  EXPECT_LT(first, 2.4f);
  EXPECT_GT(first, 2.4f * 0.8f);
  // The speed falls from 2.4 toward 2.4 * 0.55 = 1.32 over the jet. The first spray is already a
  // little below 2.4.
  EXPECT_NEAR(last, 2.4f * 0.55f, 1e-4f);
}

TEST(RagdollBloodOutputSim, AStoppedHeartEndsTheJetsAndTheWoundsDripByFlow) {
  BloodFloor f(HIGH);
  ActiveRagdoll* b = f.spawn();
  f.scene.step_many(30);
  auto w = RagdollInspector::open_wound(*b, R::R_UPPERARM, b->part(R::R_UPPERARM), {0.05f, 0, 0}, {1, 0, 0},
                                        60.0f, true);
  ASSERT_TRUE(w);
  auto jets = [&] {
    int n = 0;
    // Index 4 tells jets from drips: it is 0.06 on every jet spray, as the test above checks.
    for (const json& s : f.of("spray")) n += s[4].get<float>() == 0.06f ? 1 : 0;
    return n;
  };
  f.scene.step_many(120 * 2);
  EXPECT_GT(jets(), 4) << "a beating heart jets";
  RagdollInspector::vitals(*b).heart_ok = false;
  // One tick passes before the list is emptied, so a spray made on the tick of the change is not
  // counted.
  f.scene.step();
  f.sent.clear();
  f.scene.step_many(120 * 2);
  EXPECT_EQ(jets(), 0);
  const std::vector<json> drips = f.of("spray");
  // Also keeps the loop below from passing on an empty list.
  ASSERT_GT(drips.size(), 3u) << "about 8 drips a second at this flow";
  for (const json& s : drips) {
    EXPECT_EQ(s[2].get<int>(), 1);
    // 0.012 + 0.001 * 9 = 0.021, so sizes from 0.0195 to 0.0225 pass.
    EXPECT_NEAR(s[5].get<float>(), 0.012f + 0.001f * 9.0f, 0.0015f) << "sized by the flow";
  }
}

TEST(RagdollBloodOutputSim, WoundsWithoutFiniteNumbersAreSkipped) {
  BloodFloor f(HIGH);
  ActiveRagdoll* b = f.lying();
  auto w = low_wound(b, 20.0f, true);
  ASSERT_TRUE(w);
  for (int bad = 0; bad < 3; ++bad) {
    // A reference into the wound itself, so writing NaN here changes the record the body reads.
    // Each round spoils one number and puts it back, so only one is bad at a time.
    auto& value = bad == 0 ? w->local.x : bad == 1 ? w->normal.y : w->rate;
    const float kept = value;
    value = NaN;
    f.sent.clear();
    f.scene.step_many(120 * 3);
    // The scene has no film, so a wound that was not skipped would show as a puddle after 3 s.
    EXPECT_TRUE(f.of("spray").empty() && f.of("puddle").empty()) << "bad value " << bad;
    value = kept;
  }
  f.scene.step_many(120 * 3);
  EXPECT_FALSE(f.of("puddle").empty()) << "a mended wound pools again";
}

TEST(RagdollBloodOutputSim, PartsAtTheFilmSoakThirtyTimesASecondOnlyAtHigh) {
  for (int level : {MEDIUM, HIGH}) {
    BloodFloor f(level);
    FakeFilm* film = f.film();
    ActiveRagdoll* b = f.spawn();
    f.scene.step_many(120);
    // The first second lets the body settle; only the next 120 ticks are counted, which at thirty
    // a second gives one soak every 4 ticks.
    film->soaks.clear();
    f.scene.step_many(120);
    if (level != HIGH) {
      EXPECT_TRUE(film->soaks.empty());
      continue;
    }
    for (int i = 0; i < R::PART_COUNT; ++i) {
      // Indexing the map adds a zero for a part that never soaked, which is the count expected of
      // all but the feet.
      const int n = film->soaks[b->part(i)->id()];
      if (i == R::R_FOOT || i == R::L_FOOT)
        EXPECT_NEAR(n, 30, 1) << "a standing foot";
      else
        EXPECT_EQ(n, 0) << "part " << i << " above the floor";
    }
  }
}

TEST(RagdollBloodOutputSim, ALyingBodySlidingThroughTheFilmSmearsItsPartsAlongTheFloor) {
  struct Case {
    const char* what;
    bool lying;
    float speed;
    int smears;
  };
  for (const Case& c :
       {Case{"lying, too slow", true, 0.14f, 0}, Case{"lying, sliding", true, 0.2f, R::PART_COUNT},
        Case{"standing, sliding", false, 0.2f, 0}}) {
    BloodFloor f(HIGH);
    FakeFilm* film = f.film();
    ActiveRagdoll* b = c.lying ? f.lying() : f.spawn();
    if (!c.lying) f.scene.step_many(60);
    auto w = low_wound(b, 20.0f);
    f.scene.step();
    // Smears from the ticks above are dropped, so the count comes from the single direct call
    // below, in which each part may smear once.
    film->smears = 0;
    for (RigidBody* p : b->parts()) p->set_linear_velocity({c.speed, -0.5f, 0.0f});
    RagdollInspector::smear_floor(*b, TICK);
    EXPECT_EQ(film->smears, c.smears) << c.what;
    if (c.smears == 0) continue;
    // The chest box: its longest flat extent along the floor, both ends at its underside plus r.
    const FakeFilm::Contact& chest = film->contacts.at(b->part(R::CHEST)->id());
    EXPECT_GE(chest.r, 0.04f);
    EXPECT_NEAR(glm::distance(chest.a, chest.e), 0.34f, 0.03f) << "the chest's width lies along the floor";
    EXPECT_FLOAT_EQ(chest.a.y, chest.e.y);
    EXPECT_NEAR(chest.a.y - chest.r, 0.0f, 0.03f) << "resting on the floor";
    // One tick's share of the flow: a flow of 20 would feed 20 / 120 = 0.167.
    EXPECT_NEAR(chest.feed, w->flow * TICK, 1e-6f) << "the chest wound feeds the chest's smear";
    const FakeFilm::Contact& head = film->contacts.at(b->part(R::HEAD)->id());
    // Both ends coincide, so the head touches as a ball of radius 0.105 and not along a line.
    EXPECT_EQ(head.a, head.e);
    EXPECT_FLOAT_EQ(head.r, 0.105f);
  }
}

// Prints of each foot, in order: where, how wet.
std::map<bool, std::vector<std::pair<glm::vec3, float>>> prints(const BloodFloor& f) {
  std::map<bool, std::vector<std::pair<glm::vec3, float>>> out;
  // Argument 3 is true for the left foot, so the prints under `true` are the left ones.
  for (const json& p : f.of("foot")) out[p[3].get<bool>()].emplace_back(vec_of(p[0]), p[4].get<float>());
  return out;
}

TEST(RagdollBloodOutputSim, AWetFootWalkingOutOfAPoolPrintsFainterAndFainter) {
  BloodFloor f(HIGH);
  FakeFilm* film = f.film();
  film->sole_dip = 0.5f;
  // The pool ends at x = 0.3; the body starts inside it at x = 0 and walks out along x.
  film->in_pool = [](const glm::vec3& p) { return p.x < 0.3f; };
  ActiveRagdoll* b = f.spawn();
  f.scene.step_many(120);
  EXPECT_NEAR(RagdollInspector::sole_wet(*b)[Side::R], 1.0f, 0.001f) << "soaked standing in the pool";
  b->set_goal({30.0f, 0.0f, 0.0f}, 1.4f);  // a brisk walk lifts both soles clear of the floor
  // 30 m at 1.4 m/s take about 21 s, so 25 s cover the walk.
  f.scene.step_many(120 * 25);
  ASSERT_EQ(b->state(), S::STAND);
  const auto all = prints(f);
  for (Side side : SIDES) {
    const auto& list = all.at(side == Side::L);
    ASSERT_GE(list.size(), 4u);
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_GE(list[i].first.x, 0.3f) << "no print while standing in the pool";
      EXPECT_GT(list[i].second, 0.08f);
      if (i == 0) continue;
      EXPECT_GT(glm::distance(list[i].first, list[i - 1].first), 0.12f);
      // The sole keeps 0.78 of each print's wetness and dries a little between steps.
      const float kept = list[i - 1].second * RagdollPhysiology::SOLE_KEEP;
      // A print of 0.95 leaves 0.95 * 0.78 = 0.741 on the sole, so the next one must lie between
      // 0.721 and 0.741.
      EXPECT_LE(list[i].second, kept + 1e-5f);
      EXPECT_GE(list[i].second, kept - 0.02f);
    }
    // From a full 1.0, 0.78 to the 10th power is 0.083 and still prints, while the 11th gives
    // 0.065, so a foot leaves at most eleven prints.
    EXPECT_LE(RagdollInspector::sole_wet(*b)[side], 0.08f) << "prints until the sole is dry enough";
    EXPECT_GT(list.front().second, 0.9f);
  }
}

TEST(RagdollBloodOutputSim, ALyingBodyLeavesNoFootPrints) {
  BloodFloor f(HIGH);
  FakeFilm* film = f.film();
  ActiveRagdoll* b = f.lying();
  // Wet by hand, since the film's default `in_pool` never wets a foot.
  RagdollInspector::sole_wet(*b) = {1.0f, 1.0f};
  f.scene.step_many(120 * 4);
  EXPECT_TRUE(f.of("foot").empty());
  // A single print would have left at most 0.78, so staying above 0.9 shows that none was taken
  // and that drying alone is slow.
  EXPECT_GT(RagdollInspector::sole_wet(*b)[Side::R], 0.9f);
  (void)film;
}

TEST(RagdollBloodOutputSim, ACorpsePoolIsLaidOnlyWithoutAFilm) {
  struct Case {
    const char* what;
    int level;
    bool film;
    size_t pools;
  };
  for (const Case& c :
       {Case{"medium, no film", MEDIUM, false, 1}, Case{"medium, a film that does not run", MEDIUM, true, 1},
        Case{"high, no film", HIGH, false, 1}, Case{"high with a film", HIGH, true, 0}}) {
    BloodFloor f(c.level);
    // The film is the same fake in both rows that have one, so only the quality level tells them
    // apart.
    if (c.film) f.film();
    ActiveRagdoll* b = f.spawn();
    f.scene.step_many(30);
    b->_die();
    f.scene.step_many(120 * 8);
    const std::vector<json> pools = f.of("pool");
    ASSERT_EQ(pools.size(), c.pools) << c.what;
    if (pools.empty()) continue;
    EXPECT_NEAR(vec_of(pools[0][0]).y, 0.0f, 1e-3f) << c.what << ": on the floor";
    // The size is checked as a range, while the value after it must be 9 in every case.
    EXPECT_GE(pools[0][2].get<float>(), 0.9f);
    EXPECT_LE(pools[0][2].get<float>(), 1.5f);
    EXPECT_FLOAT_EQ(pools[0][3].get<float>(), 9.0f);
  }
}

}  // namespace
