// The think step at the 120 Hz tick: surrendering to an aim and letting go, the WANDER cases,
// the mind out of action, hiding behind a box and fleeing on open floor, the cornered coward,
// hands up and shoves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/mind_queries.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"
#include "support/box_arena.h"

namespace {

using Personality = RagdollBody::Personality;
using Mode = RagdollSenses::Mode;
using State = RagdollBody::State;
constexpr float DT = 1.0f / 120.0f;

// A watched target whose aim a test sets, and which keeps the pushes and shakes it is given.
class Aimer : public SpatialNode, public WalkTarget {
 public:
  Aimer() : SpatialNode("Aimer") { cam = add_child(std::make_unique<Camera3D>("Cam")); }
  SpatialNode* target_cam() const override { return cam; }
  float target_ads() const override { return ads; }
  void add_target_velocity(const glm::vec3& dv) override { pushed += dv; }
  void add_shake(float amount) override { shaken += amount; }

  // Stands with its eye at `eye`, looking at `point`.
  void aim(const glm::vec3& eye, const glm::vec3& point) {
    set_global_position(eye - glm::vec3(0, 1.5f, 0));
    cam->set_global_transform(Transform3D(Basis::looking_at(safe_normalized(point - eye, {0, 0, -1})), eye));
  }
  // Stands at `feet`, looking far away along `way`.
  void stand(const glm::vec3& feet, const glm::vec3& way = {0, 0, 1}) {
    aim(feet + glm::vec3(0, 1.5f, 0), feet + glm::vec3(0, 1.5f, 0) + way * 100.0f);
  }

  Camera3D* cam = nullptr;
  float ads = 1.0f;
  glm::vec3 pushed{0.0f};
  float shaken = 0.0f;
};

// The later layers' starts, recorded; and an optional stand-in for the cover search.
class Mind : public ActiveRagdoll {
 public:
  void _start_hunt() override { calls.push_back("hunt"); }
  void _start_capture() override { calls.push_back("capture"); }
  bool _hunt_fit() const override { return hunt_fit; }
  bool _obj_fit() const override { return obj_fit; }
  void _seek_cover(std::optional<glm::vec3> threat) override {
    calls.push_back("cover");
    if (real_cover) ActiveRagdoll::_seek_cover(threat);
  }
  std::vector<std::string> calls;
  bool hunt_fit = false, obj_fit = false, real_cover = true;
};


// A session with test seed 1: an arena with navigation (or a bare floor without), ragdolls of
// the group "npc", an aimer, and the log.
struct MindRoom {
  Scene scene;
  Aimer* aimer = nullptr;
  std::vector<std::string> log;
  Signal<const std::string&>::Connection conn = 0;

  explicit MindRoom(bool navigation = false, std::vector<ArenaBox> boxes = {}) {
    Game::get().reset();
    Game::get().test_seed = 1;
    conn = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
    if (navigation)
      scene.root()->add_child(std::make_unique<BoxArena>(std::move(boxes)));
    else
      add_floor_slab(*scene.root(), {80.0f, 80.0f});
    aimer = scene.root()->add_child(std::make_unique<Aimer>());
    aimer->stand({0, 0, 30});
  }
  ~MindRoom() { Game::get().logged.disconnect(conn); }
  Mind* body(const glm::vec3& at, Personality p, int team = -1) {
    auto b = std::make_unique<Mind>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(p);
    b->set_team(team);
    Mind* out = scene.root()->add_child(std::move(b));
    out->add_to_group("npc");
    out->set_walk_target(Handle<SpatialNode>(aimer));
    return out;
  }
  void step(double s) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) scene.step();
  }
  int count(const std::string& tail) const {
    int n = 0;
    for (const std::string& l : log)
      if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) ++n;
    return n;
  }
};

float flat(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace

// The hands-up spring: 0.4 m under the goal at rest gives 0.4 x 90 x 1.6 = 57.6 N; at 1 m the
// 144 N it asks for is capped at 140 N; the chest's own speed does not count, only the hand's
// speed relative to it.
TEST(RagdollMind, HandsUpForce) {
  const glm::vec3 goal{0, 1.8f, 0}, still{0.0f};
  EXPECT_NEAR(
      glm::length(ActiveRagdoll::hands_up_force(goal, goal - glm::vec3(0, 0.4f, 0), still, still, 1.0f)),
      57.6f, 1e-3f);
  EXPECT_NEAR(
      glm::length(ActiveRagdoll::hands_up_force(goal, goal - glm::vec3(0, 1.0f, 0), still, still, 1.0f)),
      140.0f, 1e-3f);
  const glm::vec3 v{2, 0, 0};
  EXPECT_NEAR(glm::length(ActiveRagdoll::hands_up_force(goal, goal - glm::vec3(0, 0.4f, 0), v, v, 0.5f)),
              28.8f, 1e-3f);
}

// The gap to the target's capsule (0.32 m round an axis from 0.32 to 1.48 m up) from a hand of
// radius 0.05: 0.4 m from the axis at chest height, and low down at 0.1 m where the axis ends.
TEST(RagdollMind, ContactGap) {
  const glm::vec3 base{3, 0, 2};
  EXPECT_NEAR(ActiveRagdoll::capsule_gap(base, base + glm::vec3(0.4f, 1.2f, 0), 0.05f), 0.03f, 1e-5f);
  EXPECT_NEAR(ActiveRagdoll::capsule_gap(base, base + glm::vec3(0, 0.1f, 0.4f), 0.05f), 0.0865f, 1e-4f);
  EXPECT_NEAR(ActiveRagdoll::capsule_gap(base, base + glm::vec3(0, 2.0f, 0), 0.05f), 0.52f - 0.37f, 1e-5f);
}

// Aimed at from 12 m down the sights, counted from the first aimed tick: the coward gives up
// first, the aggressive one last; a suspicious coward flees, a suspicious aggressive one stands
// its ground alarmed, and a team fighter never surrenders.
TEST(RagdollMind, SurrenderToAnAim) {
  struct Case {
    const char* name;
    Personality p;
    float suspicion;
    int team;
    Mode mode;
    int tick;  ///< of the change, counted from the first aimed tick as 1; -1: none within 3 s,
               ///< -2: not checked (a team fighter may still hide, but never surrenders)
  };
  const std::vector<Case> cases{
      {"coward", Personality::COWARD, 0.0f, -1, Mode::SURRENDER, 24},
      {"curious", Personality::CURIOUS, 0.0f, -1, Mode::SURRENDER, 58},
      {"aggressive", Personality::AGGRESSIVE, 0.0f, -1, Mode::SURRENDER, 240},
      {"coward at 0.3", Personality::COWARD, 0.3f, -1, Mode::SURRENDER, -2},
      {"coward at 0.36", Personality::COWARD, 0.36f, -1, Mode::COVER, -2},
      {"aggressive at 0.5", Personality::AGGRESSIVE, 0.5f, -1, Mode::WANDER, -1},
      {"team coward", Personality::COWARD, 0.0f, 0, Mode::COVER, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MindRoom room;
    Mind* r = room.body({0, 0, 0}, c.p, c.team);
    room.step(1.5);
    r->hold_full_detail(true);  // thinks every tick, so the ticks count the aim
    RagdollInspector::suspicion(*r) = c.suspicion;
    int first = -1, changed = -1;
    bool surrendered = false;
    float suspicion_then = 0.0f;
    for (int t = 0; t < 360; ++t) {
      room.aimer->aim(r->center() + glm::vec3(0, 0, -12), r->center());
      room.scene.step();
      surrendered = surrendered || r->mode == Mode::SURRENDER;
      if (first < 0 && r->aimed_t() > 0.0f) first = t;
      if (changed < 0 && r->mode != Mode::WANDER) {
        changed = t - first + 1;
        suspicion_then = r->suspicion();
        if (c.team < 0) break;
      }
    }
    if (c.team < 0) EXPECT_EQ(r->mode, c.mode);
    EXPECT_EQ(surrendered, c.mode == Mode::SURRENDER);
    if (c.tick >= 0) EXPECT_EQ(changed, c.tick);
    if (c.tick == -1 && c.team < 0) EXPECT_LT(changed, 0);
    if (c.name == std::string("coward")) EXPECT_NEAR(suspicion_then, 0.048f, 0.002f);
    if (c.name == std::string("aggressive")) EXPECT_NEAR(suspicion_then, 0.336f, 0.002f);
    if (c.mode == Mode::COVER && c.team < 0)
      EXPECT_EQ(room.count(" panicked from learned fear and fled!"), 1);
    if (c.suspicion == 0.5f) EXPECT_GE(r->alert(), 7.9f);
  }
}

// After 2 s of aim a curious one has surrendered with its hands up; once the aim leaves, its
// aim count falls away and it lets go 3 s later, hands coming down.
TEST(RagdollMind, SurrenderEnds) {
  MindRoom room;
  Mind* r = room.body({0, 0, 0}, Personality::CURIOUS);
  room.step(1.5);
  for (int t = 0; t < 240; ++t) {
    room.aimer->aim(r->center() + glm::vec3(0, 0, -12), r->center());
    room.scene.step();
  }
  ASSERT_EQ(r->mode, Mode::SURRENDER);
  EXPECT_GT(r->hands_weight(), 0.95f);
  const glm::vec3 chest = r->center();
  const float shoulders = chest.y + 0.11f;
  EXPECT_GT(r->part(RagdollBody::R_HAND)->global_position().y, shoulders);
  EXPECT_GT(r->part(RagdollBody::L_HAND)->global_position().y, shoulders);
  room.aimer->stand({0, 0, 30});
  int ticks = 0;
  while (r->mode == Mode::SURRENDER && ticks < 1200) {
    room.scene.step();
    ++ticks;
  }
  EXPECT_GE(ticks * DT, 4.03f);
  EXPECT_LE(ticks * DT, 4.20f);
  EXPECT_EQ(r->mode, Mode::WANDER);
  room.step(0.5);
  EXPECT_LT(r->hands_weight(), 0.05f);
}

// Out of action (fainted while dragging a friend), the mind drops everything but a walk it was
// told to follow; with the mind off only the clocks and fades run; the first step awake scans.
TEST(RagdollMind, OutOfActionAndMindOff) {
  for (bool walks : {false, true}) {
    SCOPED_TRACE(walks);
    MindRoom room;
    Mind* r = room.body({0, 0, 0}, Personality::CURIOUS);
    room.step(0.5);
    r->set_walk_enabled(walks);
    r->set_goal({5, 0, 5});
    r->mode = Mode::AID;
    r->_aid_phase = RagdollSenses::AidPhase::DRAG;
    RagdollInspector::hands_w(*r) = 0.6f;
    RagdollInspector::crouch_w(*r) = 0.8f;
    RagdollInspector::conscious(*r) = false;
    RagdollInspector::think_t(*r) = 0.1f;
    for (int i = 0; i < 60; ++i) RagdollInspector::think(*r, DT);
    EXPECT_EQ(r->mode, Mode::WANDER);
    EXPECT_EQ(r->hands_weight(), 0.0f);
    EXPECT_EQ(r->crouch_weight(), 0.0f);
    EXPECT_EQ(r->steering()._has_goal, walks);
    EXPECT_NEAR(RagdollInspector::think_t(*r), 0.1f - 0.5f, 1e-4f) << "the countdown runs on below 0";
    RagdollInspector::conscious(*r) = true;
    RagdollInspector::think(*r, DT);
    EXPECT_EQ(RagdollInspector::think_t(*r), RagdollSenses::SCAN_PERIOD) << "awake: a scan at once";
  }
  MindRoom room;
  Mind* r = room.body({0, 0, 0}, Personality::CURIOUS);
  room.step(0.5);
  r->ai_enabled = false;
  r->mode = Mode::COVER;
  RagdollInspector::suspicion(*r) = 0.5f;
  RagdollInspector::fear(*r) = 0.5f;
  r->_shot_heard_t = 10.0f;
  const float hurt = r->_hurt_t;
  RagdollInspector::think_t(*r) = 0.0f;
  for (int i = 0; i < 120; ++i) RagdollInspector::think(*r, DT);
  EXPECT_EQ(r->mode, Mode::COVER);
  EXPECT_NEAR(r->_hurt_t, hurt + 1.0f, 1e-3f);
  EXPECT_NEAR(r->suspicion(), 0.5f - 0.02f, 1e-4f);
  EXPECT_NEAR(r->fear(), 0.5f - 0.012f, 1e-4f);
  EXPECT_LT(RagdollInspector::think_t(*r), -0.9f) << "nothing was scanned";
}

// The first WANDER case that applies is the one done.
TEST(RagdollMind, WanderCases) {
  struct Case {
    const char* name;
    bool hunting, hunt_fit, objective, obj_fit, walks;
    float aimed, alert, hurt_t;
    std::string call;  ///< the start asked for, "" none
    Mode mode;
  };
  const std::vector<Case> cases{
      {"hunt", true, true, true, true, false, 2.0f, 9.0f, 99.0f, "hunt", Mode::WANDER},
      {"unfit hunter, objective", true, false, true, true, false, 2.0f, 9.0f, 99.0f, "capture", Mode::WANDER},
      {"following", false, false, false, false, true, 2.0f, 9.0f, 99.0f, "", Mode::WANDER},
      {"aimed at", false, false, false, false, false, 2.0f, 9.0f, 99.0f, "", Mode::SURRENDER},
      {"aimed at, just hit", false, false, false, false, false, 2.0f, 9.0f, 1.0f, "cover", Mode::WANDER},
      {"alarmed and hit", false, false, false, false, false, 0.0f, 9.0f, 1.0f, "cover", Mode::WANDER},
      {"alarmed, no reason", false, false, false, false, false, 0.0f, 9.0f, 99.0f, "", Mode::WANDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MindRoom room;
    Mind* r = room.body({0, 0, 0}, Personality::CURIOUS);
    r->real_cover = false;
    room.step(0.5);
    r->hunting = c.hunting;
    r->hunt_fit = c.hunt_fit;
    r->obj_fit = c.obj_fit;
    if (c.objective) r->set_objective(glm::vec3(10, 0, 0));
    r->set_walk_enabled(c.walks);
    RagdollInspector::aimed_t(*r) = c.aimed;
    RagdollInspector::alert(*r) = c.alert;
    r->_hurt_t = c.hurt_t;
    r->calls.clear();
    RagdollInspector::think(*r, DT);
    EXPECT_EQ(r->calls.empty() ? std::string() : r->calls.front(), c.call);
    EXPECT_EQ(r->mode, c.mode);
  }
}

// On a flat floor with one cover box, a near-missed coward runs behind it, arrives within
// 0.35 m, crouches there with its chest hidden from the shooter and peeks now and then.
TEST(RagdollMind, HidesBehindTheBox) {
  MindRoom room(true, {{{3, 1.4f, 1}, {0, 0.7f, -4}}});
  Mind* r = room.body({0, 0, 0}, Personality::COWARD);
  room.step(0.5);
  const glm::vec3 shooter{0, 1.6f, -14};
  room.aimer->stand({20, 0, 20});
  r->near_miss(shooter);
  room.step(0.1);
  ASSERT_EQ(r->mode, Mode::COVER);
  EXPECT_EQ(room.count(" is taking cover"), 1);
  const glm::vec3 spot = r->steering().destination();
  EXPECT_NEAR(spot.z, -3.5f + 0.55f, 0.05f) << "behind the box, away from the shooter";
  int hidden = 0, hiding = 0;
  bool peeked = false;
  for (int t = 0; t < 12 * 120; ++t) {
    room.scene.step();
    if (r->mode != Mode::COVER || r->steering()._has_goal) continue;
    ++hiding;
    peeked = peeked || r->peeking();
    MindQueries& q = MindQueries::of(room.scene.world());
    if (!q.ray_clear(shooter, r->center())) ++hidden;
  }
  EXPECT_LT(flat(r->part(RagdollBody::PELVIS)->global_position(), spot), 0.5f);
  ASSERT_GT(hiding, 120);
  EXPECT_GT(float(hidden) / float(hiding), 0.8f);
  EXPECT_TRUE(peeked);
  EXPECT_GT(r->crouch_weight(), 0.2f);
}

// On open floor with no cover at all a near-missed curious one runs 9 m straight away.
TEST(RagdollMind, FleesOnOpenFloor) {
  MindRoom room(true);
  Mind* r = room.body({0, 0, 0}, Personality::CURIOUS);
  room.step(0.5);
  const glm::vec3 from = r->center() + glm::vec3(0, 0, -10);
  r->near_miss(from);
  room.step(0.05);
  ASSERT_EQ(r->mode, Mode::COVER);
  const glm::vec3 end = r->steering().destination();
  EXPECT_NEAR(flat(end, r->part(RagdollBody::PELVIS)->global_position()), 9.0f, 0.5f);
  EXPECT_GT(end.z, 8.0f) << "straight away from the shot";
}

// A suspicious coward aimed at from 5 m on a bare floor has nowhere to run: it panics, is
// caught surrendering, and panics again no more than once every 2 s.
TEST(RagdollMind, TheCorneredCowardPanicsEveryTwoSeconds) {
  MindRoom room;
  Mind* r = room.body({0, 0, 0}, Personality::COWARD);
  room.step(0.5);
  RagdollInspector::suspicion(*r) = 0.6f;
  r->_hurt_t = 99.0f;
  for (int t = 0; t < 6 * 120; ++t) {
    room.aimer->aim(r->center() + glm::vec3(0, 0, -5), r->center());
    room.scene.step();
  }
  const int panics = room.count(" panicked from learned fear of player!");
  EXPECT_GE(panics, 1);
  EXPECT_LE(panics, 4);
  EXPECT_LE(room.count(" surrendered"), 4);
}

// An aggressive one shoves a target half a metre in front of it, not one 0.81 m away; a landed
// shove pushes the target out 6.5 m/s and up 1.8 m/s and shakes its view; the next may start
// 2.5 s after; a target that steps back is missed, and the miss is logged once.
TEST(RagdollMind, Shoves) {
  MindRoom room;
  Mind* r = room.body({0, 0, 0}, Personality::AGGRESSIVE);
  room.step(0.5);
  room.aimer->ads = 0.0f;
  for (int t = 0; t < 36; ++t) {
    const glm::vec3 chest = r->center();
    room.aimer->stand({chest.x, 0, chest.z - 0.81f}, {0, 0, -1});
    room.scene.step();
  }
  EXPECT_FALSE(r->shoving());
  const glm::vec3 chest = r->center();
  room.aimer->stand({chest.x, 0, chest.z - 0.5f}, {0, 0, -1});
  room.scene.step();
  ASSERT_TRUE(r->shoving());
  EXPECT_NEAR(r->shove_cooldown(), 2.5f, 2 * DT + 1e-4f);
  room.step(0.6);
  EXPECT_EQ(room.count(" shoved the player!"), 1);
  EXPECT_NEAR(glm::length(horizontal(room.aimer->pushed)), 6.5f, 1e-3f);
  EXPECT_NEAR(room.aimer->pushed.y, 1.8f, 1e-3f);
  EXPECT_NEAR(room.aimer->shaken, 0.6f, 1e-5f);
  EXPECT_FALSE(r->shoving());

  // The next shove starts once the cooldown is over; its target steps away at once.
  while (!r->shoving()) room.scene.step();
  room.aimer->stand({chest.x, 0, chest.z - 3.0f}, {0, 0, -1});
  room.step(0.6);
  EXPECT_EQ(room.count(" shoved at the player and missed!"), 1);
  EXPECT_EQ(room.count(" shoved the player!"), 1);
}

// Left alone in the default hall for a minute, a calm ragdoll strolls from open spot to open
// spot on its own level: it gets about, never falls, and never makes for a ramp, a pit or a
// block's top.
TEST(RagdollMind, WandersTheHall) {
  Game::get().reset();
  Game::get().test_seed = 1;
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  auto made = std::make_unique<Mind>();
  made->set_position({0, 0, 10});
  made->set_random_personality(false);
  made->set_personality(Personality::CURIOUS);
  Mind* r = scene.root()->add_child(std::move(made));
  r->add_to_group("npc");
  scene.step_many(60);
  const glm::vec3 start = r->part(RagdollBody::PELVIS)->global_position();
  float farthest = 0.0f, lowest = 9.0f, highest = -9.0f;
  int walks = 0;
  bool had_goal = false;
  for (int t = 0; t < 60 * 120; ++t) {
    scene.step();
    ASSERT_EQ(r->state(), State::STAND) << "at " << t * DT << " s";
    ASSERT_EQ(r->mode, Mode::WANDER);
    const glm::vec3 p = r->part(RagdollBody::PELVIS)->global_position();
    farthest = std::max(farthest, flat(p, start));
    if (r->steering()._has_goal && !had_goal) {
      ++walks;
      const glm::vec3 to = r->steering().destination();
      lowest = std::min(lowest, to.y);
      highest = std::max(highest, to.y);
    }
    had_goal = r->steering()._has_goal;
  }
  EXPECT_GE(walks, 5);
  EXPECT_GT(farthest, 2.0f);
  EXPECT_LT(std::max(std::fabs(highest), std::fabs(lowest)), 0.3f) << "every stroll ends on the hall's floor";
}
