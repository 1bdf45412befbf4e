#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle_session.h"
#include "game/ai/mind_queries.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/gun.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/modes/battle.h"
#include "game/modes/kit_panel.h"
#include "game/modes/level.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/shell/game_views.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

// Every allocation of the program lands in malloc; counting there gives each benchmark an
// "allocs_per_tick" counter (0 in steady state). Only the thread that runs the ticks counts: the
// tick runs on it alone, while SDL's audio device watcher (started with the first sound) polls
// ALSA's device list on a thread of its own about once a second, with a thousand allocations
// each time that the tick never asked for. Sanitizers bring their own malloc, and under them the
// counter reads 0.
namespace {
thread_local long t_allocations = 0;
// The bleeding crowd fills the floor with marks up to the blood's cap before it is measured; a
// minute of game time is room enough (it takes a few seconds at the default cap).
constexpr int kDecalFillTicks = 60 * 120;
// Ticks at the cap before measuring: the spare marks grow to what the busiest tick so far made.
constexpr int kAtCapTicks = 5 * 120;

// Adds the ticking thread's allocations within one iteration's body to `total`: the benchmark
// library allocates as it starts and stops the timed loop, which no tick asked for.
class CountedIteration {
 public:
  explicit CountedIteration(long& total) : total_(total), at_(t_allocations) {}
  ~CountedIteration() { total_ += t_allocations - at_; }
  CountedIteration(const CountedIteration&) = delete;
  CountedIteration& operator=(const CountedIteration&) = delete;

 private:
  long& total_;
  long at_;
};

// Allocations per iteration.
double allocations_per(long total, int64_t iterations) {
  return iterations > 0 ? double(total) / double(iterations) : 0.0;
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* malloc(std::size_t n) {
  ++t_allocations;
  return __libc_malloc(n);
}
#endif

// What the physics of a crowd of `bodies` ragdolls has to do in one tick, per ragdoll: the
// broadphase's overlapping pairs, the narrowphase's manifolds, the manifolds that touch (a
// point within 0 m) between two moving parts of different ragdolls and between a part and the
// static arena (a kinematic part is not static), and the parts in the island of the mean part (its island's
// size, averaged over the parts) and in the largest island. A crowd whose bodies touch one another merges its
// islands; one that stands apart keeps one island of sixteen parts per ragdoll.
static void count_crowd_contacts(benchmark::State& state, Scene& scene, int bodies) {
  btDiscreteDynamicsWorld& world = scene.world().service<PhysicsWorld>().bt_world();
  btDispatcher& dispatcher = *world.getDispatcher();
  int body_body = 0, body_static = 0;
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    bool touching = false;
    for (int p = 0; p < m->getNumContacts() && !touching; ++p)
      touching = m->getContactPoint(p).getDistance() <= 0;
    if (!touching) continue;
    if (m->getBody0()->isStaticObject() || m->getBody1()->isStaticObject()) {
      ++body_static;
      continue;
    }
    const PhysicsBody* a = PhysicsBody::body_of(m->getBody0());
    const PhysicsBody* b = PhysicsBody::body_of(m->getBody1());
    body_body += a && b && a->parent() != b->parent();
  }
  std::vector<int> island_parts;
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const int tag = objects[i]->getIslandTag();
    if (tag < 0) continue;
    if (size_t(tag) >= island_parts.size()) island_parts.resize(size_t(tag) + 1, 0);
    ++island_parts[size_t(tag)];
  }
  double parts = 0, weighted = 0;
  int largest = 0;
  for (int n : island_parts) {
    parts += n;
    weighted += double(n) * n;
    largest = std::max(largest, n);
  }
  const double per = double(std::max(bodies, 1));
  state.counters["pairs_per_body"] = world.getPairCache()->getNumOverlappingPairs() / per;
  state.counters["manifolds_per_body"] = dispatcher.getNumManifolds() / per;
  state.counters["touch_body_per_body"] = body_body / per;
  state.counters["touch_static_per_body"] = body_static / per;
  state.counters["island_parts_mean"] = parts > 0 ? weighted / parts : 0.0;
  state.counters["island_parts_max"] = largest;
}

// One 120 Hz tick of a crowd of standing ragdolls in the default hall with the whole driver
// running. The crowd stands in the open floor before the player's spawn, before a camera that
// looks at it: the rows within 7 m of it run at full detail, the farther rows of the larger
// crowds at the lower levels play gives them ("reduced" counts those). Ten to a row, 1 m apart,
// from z 13: the tenth row stands 0.75 m clear of the north wall's inner face. Each pelvis is
// held kinematic at standing height until the bodies balance on their own.
static void BM_RagdollStand(benchmark::State& state) {
  Game::get().reset();
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  cam->set_position({0.0f, 1.7f, 12.5f});
  cam->set_rotation({0.0f, kPi, 0.0f});  // looking toward +Z, at the crowd
  cam->make_current();
  const int count = int(state.range(0));
  const int columns = 10;
  for (int i = 0; i < count; ++i) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({float(i % columns) - 4.5f, 0.0f, 13.0f + float(i / columns)});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->part(RagdollBody::PELVIS)->set_frozen(true);
  }
  scene.step_many(120);  // settle into the stance
  int reduced = 0;
  for (Node* n : scene.nodes_in_group("npc")) reduced += static_cast<ActiveRagdoll*>(n)->physics_lod() > 0;
  long allocs = 0;
  for (auto _ : state) {
    const CountedIteration counted(allocs);
    scene.step();
  }
  state.counters["allocs_per_tick"] = allocations_per(allocs, state.iterations());
  state.counters["reduced"] = reduced;
  int fallen = 0;
  for (Node* n : scene.nodes_in_group("npc"))
    fallen += static_cast<ActiveRagdoll*>(n)->state() != RagdollBody::State::STAND;
  state.counters["fallen"] = fallen;
  count_crowd_contacts(state, scene, count);
}
BENCHMARK(BM_RagdollStand)->Arg(40)->Arg(80)->Arg(100)->Unit(benchmark::kMillisecond);

// One 120 Hz tick of a crowd walking in the default hall with the whole driver, balance and
// stepping running. Ten lanes 1.4 m apart by four rows 3.5 m apart in the open floor before the
// player's spawn; each body walks 2 m along its lane and back, again and again (the rows keep 1 m
// apart), under a camera that sees them all, so every body runs at full detail. With `wounded`
// every walker bleeds from an arterial 30 ml/s wound on the right upper arm and a 3 ml/s one on the
// left forearm, its blood held at 75 % or more so that nobody faints; the wounds jet, drip and run
// down the skin, and the minds sense: every second walker is on a team (red and blue in turn)
// with its eye filled every tick, and every walker watches the eye of a team walker of the
// other colour (or, without a team, of any), so each senses an aimer, hears it and looks for it.
static void walk_crowd(benchmark::State& state, bool wounded) {
  Game::get().reset();
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  cam->set_position({1.8f, 9.0f, 12.0f});
  cam->set_rotation({-kHalfPi, 0.0f, 0.0f});  // straight down on the crowd, all within 14 m
  cam->make_current();
  const int count = int(state.range(0));
  const int columns = 10;
  struct Walker {
    ActiveRagdoll* body;
    glm::vec3 ends[2];
    int leg = 0;
  };
  std::vector<Walker> walkers;
  for (int i = 0; i < count; ++i) {
    const glm::vec3 at{-4.5f + 1.4f * float(i % columns), 0.0f, 7.5f + 3.5f * float(i / columns)};
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    if (wounded && i % 2 == 1) body->set_team((i / 2) % 2);
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    walkers.push_back({b, {at + glm::vec3(0, 0, -2.0f), at + glm::vec3(0, 0, 0.5f)}});
  }
  if (wounded)
    for (size_t i = 0; i < walkers.size(); ++i) {
      // The eye of the nearest team walker of another colour, along the crowd.
      ActiveRagdoll* me = walkers[i].body;
      for (size_t k = 1; k < walkers.size(); ++k) {
        ActiveRagdoll* o = walkers[(i + k) % walkers.size()].body;
        if (o->eye && o->team() != me->team()) {
          me->set_walk_target(o->eye);
          break;
        }
      }
    }
  scene.step_many(120);  // settle into the stance
  if (wounded) {
    using R = RagdollBody;
    for (Walker& w : walkers) {
      RagdollInspector::open_wound(*w.body, R::R_UPPERARM, w.body->part(R::R_UPPERARM), {0.05f, 0.0f, 0.0f},
                                   {1, 0, 0}, 30.0f, true, "r_brachial");
      RagdollInspector::open_wound(*w.body, R::L_FOREARM, w.body->part(R::L_FOREARM), {-0.045f, 0.0f, 0.0f},
                                   {-1, 0, 0}, 3.0f, false);
    }
  }
  const float blood_floor = 0.75f * RagdollPhysiology::BLOOD_MAX;
  auto steer = [&] {
    for (Walker& w : walkers) {
      if (wounded && w.body->blood() < blood_floor) w.body->top_up_blood(RagdollPhysiology::BLOOD_MAX);
      // The hit chest keeps wobbling: a fresh kick before each wobble dies out.
      if (wounded && !w.body->wobbling(RagdollBody::CHEST))
        RagdollInspector::wobble(*w.body, RagdollBody::CHEST, {0, 0, 1}, 0.1f);
      if (w.body->steering()._has_goal) continue;
      w.leg ^= 1;
      w.body->set_goal(w.ends[w.leg], RagdollBody::WALK_SPEED);
    }
  };
  steer();
  scene.step_many(240);  // under way
  int reduced = 0, fallen = 0;
  long allocs = 0;
  for (auto _ : state) {
    const CountedIteration counted(allocs);
    steer();
    scene.step();
  }
  state.counters["allocs_per_tick"] = allocations_per(allocs, state.iterations());
  for (const Walker& w : walkers) {
    reduced += w.body->physics_lod() > 0;
    fallen += w.body->state() != RagdollBody::State::STAND;
  }
  state.counters["reduced"] = reduced;
  state.counters["fallen"] = fallen;
  state.counters["drops"] = Blood::get().drop_count();  // thrown by the wounds, moved by the service
}

static void BM_RagdollWalk(benchmark::State& state) {
  walk_crowd(state, false);
}
BENCHMARK(BM_RagdollWalk)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

// The default hall under a camera straight down on the walking crowd's lanes (all within 14 m),
// and the crowd's spots on them: ten to a row, 1.4 m apart, the rows 3.5 m apart.
struct LaneHall {
  static constexpr int COLUMNS = 10;
  Scene scene;
  LaneHall() {
    Game::get().reset();
    scene.root()->add_child(std::make_unique<Level>());
    auto* cam = scene.root()->make_child<Camera3D>("Camera");
    cam->set_position({1.8f, 9.0f, 12.0f});
    cam->set_rotation({-kHalfPi, 0.0f, 0.0f});
    cam->make_current();
  }
  static glm::vec3 lane(int i) {
    return {-4.5f + 1.4f * float(i % COLUMNS), 0.0f, 7.5f + 3.5f * float(i / COLUMNS)};
  }
  /// A ragdoll of the "npc" group on the `i`-th spot.
  ActiveRagdoll* add(int i) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(lane(i));
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    return b;
  }
};

// One 120 Hz tick of a crowd standing in the default hall on the walking crowd's lanes, each body
// with a Rifle in its hands pointed at a point 10 m ahead, its mind off and its physics at full
// detail (as a scripted aim leaves it), under the same camera. Measured after 2 s, once every gun
// is up. The counters give the shape casts (the wall clearance's sweeps) per ragdoll and tick:
// the mean, and the most in any one tick.
static void BM_GunHold(benchmark::State& state) {
  LaneHall hall;
  Scene& scene = hall.scene;
  const int count = int(state.range(0));
  std::vector<ActiveRagdoll*> bodies;
  for (int i = 0; i < count; ++i) {
    ActiveRagdoll* b = hall.add(i);
    b->ai_enabled = false;
    b->hold_full_detail(true);
    bodies.push_back(b);
  }
  scene.step_many(30);
  int armed = 0;
  for (ActiveRagdoll* b : bodies) {
    armed += b->arm(Gun::RIFLE, true) != nullptr;
    b->point_at(b->part(RagdollBody::CHEST)->global_position() + glm::vec3(0, 0, -10));
  }
  scene.step_many(2 * int(Scene::TICKS_PER_SECOND));
  MindQueries& q = MindQueries::of(scene.world());
  q.take_counts();
  int64_t ticks = 0;
  long allocs = 0;
  for (auto _ : state) {
    const CountedIteration counted(allocs);
    scene.step();
    ++ticks;
  }
  const MindQueries::Count casts = q.take_counts()[size_t(MindQueries::Kind::CAST)];
  int aimed = 0, fallen = 0;
  for (const ActiveRagdoll* b : bodies) {
    aimed += b->gun.get() && b->aim_w() > 0.95f;
    fallen += b->state() != RagdollBody::State::STAND;
  }
  const double per = double(std::max(count, 1));
  state.counters["casts_mean"] = ticks ? double(casts.total) / double(ticks) / per : 0.0;
  state.counters["casts_max"] = double(casts.max_tick) / per;
  state.counters["armed"] = armed;
  state.counters["aimed"] = aimed;
  state.counters["fallen"] = fallen;
  state.counters["allocs_per_tick"] = allocations_per(allocs, ticks);
}
BENCHMARK(BM_GunHold)->Arg(40)->Unit(benchmark::kMillisecond);

// The walking crowd, every body bleeding from two wounds, its chest wobbling.
static void BM_RagdollVitals(benchmark::State& state) {
  walk_crowd(state, true);
}
BENCHMARK(BM_RagdollVitals)->Arg(40)->Unit(benchmark::kMillisecond);

// One 120 Hz tick of a crowd of bleeding bodies on the floor, on the walking crowd's lanes: every
// body's legs have failed, so it falls, rolls face down and crawls, and it bleeds from the walking
// crowd's two wounds, its blood held at 75 % or more so that nobody faints. Measured once they
// all lie or crawl; the counters tell how many lie and how many crawl.
static void BM_BleedCrowd(benchmark::State& state) {
  using R = RagdollBody;
  LaneHall hall;
  Scene& scene = hall.scene;
  const int count = int(state.range(0));
  std::vector<ActiveRagdoll*> bodies;
  for (int i = 0; i < count; ++i) bodies.push_back(hall.add(i));
  scene.step_many(60);  // settle into the stance
  for (ActiveRagdoll* b : bodies) {
    RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
    RagdollInspector::open_wound(*b, R::R_UPPERARM, b->part(R::R_UPPERARM), {0.05f, 0.0f, 0.0f}, {1, 0, 0},
                                 30.0f, true, "r_brachial");
    RagdollInspector::open_wound(*b, R::L_FOREARM, b->part(R::L_FOREARM), {-0.045f, 0.0f, 0.0f}, {-1, 0, 0},
                                 3.0f, false);
  }
  const float blood_floor = 0.75f * RagdollPhysiology::BLOOD_MAX;
  auto top_up = [&] {
    for (ActiveRagdoll* b : bodies)
      if (b->blood() < blood_floor) b->top_up_blood(RagdollPhysiology::BLOOD_MAX);
  };
  for (int t = 0; t < 6 * int(Scene::TICKS_PER_SECOND); ++t) {  // fall, lie and roll face down
    top_up();
    scene.step();
  }
  // Then on until the floor holds as many marks as the blood keeps, and some seconds more, so
  // that what is measured is the steady state: each new mark takes the place of the oldest, and
  // the marks kept for reuse have met a busy tick.
  const size_t cap = size_t(GameSettings::BLOOD_DECALS[size_t(GameSettings::blood)]);
  for (int t = 0; t < kDecalFillTicks && Blood::get().decals().size() < cap; ++t) {
    top_up();
    scene.step();
  }
  for (int t = 0; t < kAtCapTicks; ++t) {
    top_up();
    scene.step();
  }
  state.counters["decals"] = double(Blood::get().decals().size());
  long allocs = 0;
  for (auto _ : state) {
    const CountedIteration counted(allocs);
    top_up();
    scene.step();
  }
  state.counters["allocs_per_tick"] = allocations_per(allocs, state.iterations());
  int lying = 0, crawling = 0;
  for (const ActiveRagdoll* b : bodies) {
    lying += b->state() == R::State::DOWN;
    crawling += b->crawling();
  }
  state.counters["lying"] = lying;
  state.counters["crawling"] = crawling;
  state.counters["reduced"] = std::count_if(bodies.begin(), bodies.end(),
                                            [](const ActiveRagdoll* b) { return b->physics_lod() > 0; });
}
BENCHMARK(BM_BleedCrowd)->Arg(40)->Unit(benchmark::kMillisecond);

// Tops up every fighter's reserve to ten magazines once every `every_ticks` calls, so that a long
// fight never runs dry. `bodies` holds the fighters as pointers or handles (a freed one is passed
// over).
static ActiveRagdoll* fighter(ActiveRagdoll* b) {
  return b;
}
static ActiveRagdoll* fighter(const Handle<ActiveRagdoll>& b) {
  return b.get();
}
template <typename Bodies>
static void refill_reserves(const Bodies& bodies, int& tick, int every_ticks) {
  if (tick++ % every_ticks != 0) return;
  for (const auto& held : bodies) {
    ActiveRagdoll* b = fighter(held);
    if (WeaponPickup* g = b ? b->gun.get() : nullptr) g->reserve = 10 * g->weapon().mag;
  }
}

// The measured ticks of a fight: `before_step` and one scene step per iteration; records the
// allocations a tick and gives the ticks run.
template <typename BeforeStep>
static int64_t step_measured(benchmark::State& state, Scene& scene, BeforeStep before_step) {
  int64_t ticks = 0;
  long allocs = 0;
  for (auto _ : state) {
    const CountedIteration counted(allocs);
    before_step();
    scene.step();
    ++ticks;
  }
  state.counters["allocs_per_tick"] = allocations_per(allocs, ticks);
  return ticks;
}

// Two teams of Rifle fighters in rows of ten 1.4 m apart from `x0`: team 0's first row at `z0`
// facing +Z, team 1's at `z1` facing back, each team's further rows `row_step` m behind its first
// (team 1's the other way). Helmet and vest on (a bullet in the brain kills whatever the health)
// and a health of 100,000 keep most of them in the fight.
static std::vector<ActiveRagdoll*> add_rifle_teams(Scene& scene, int count, float x0, float z0, float z1,
                                                   float row_step) {
  constexpr int COLUMNS = 10;
  constexpr float APART_M = 1.4f;
  const int per_team = (count + 1) / 2;
  std::vector<ActiveRagdoll*> bodies;
  for (int i = 0; i < count; ++i) {
    const int team = i < per_team ? 0 : 1;
    const int k = team == 0 ? i : i - per_team;
    const float row = float(k / COLUMNS);
    const float z = team == 0 ? z0 + row_step * row : z1 - row_step * row;
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({x0 + APART_M * float(k % COLUMNS), 0.0f, z});
    body->set_team(team);
    body->set_facing(team == 0 ? kPi : 0.0f);
    Outfit gear;
    gear.helmet_new = gear.vest_new = true;
    body->set_outfit(gear);
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->set_max_health(100000.0f);
    b->arm(Gun::RIFLE, true);
    bodies.push_back(b);
  }
  return bodies;
}

// One 120 Hz tick of two teams of thinking ragdolls of random personality fighting with Rifles:
// half of them on the walking crowd's lanes facing +Z, the other half on the same lanes farther
// on facing back. Each chooses its enemies, aims and fires; every 2 s the reserves are refilled,
// and a health of 100,000 with helmet and vest keeps most fighters in the fight. Measured after 10 s, once
// the fight is under way. The counters give the minds' scene queries per tick (the mean over the measured
// ticks and the most in any one), and per gun step of an armed ragdoll its shape casts, its
// clear-shot rays (and the most in one step), and its corner searches per 12 frames; per ragdoll
// and 2 s, its firing-position checks and hunt refreshes.
static void BM_RagdollMinds(benchmark::State& state) {
  Game::get().reset();
  GameSettings::init();
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  cam->set_position({1.8f, 9.0f, 14.0f});
  cam->set_rotation({-kHalfPi, 0.0f, 0.0f});
  cam->make_current();
  const int count = int(state.range(0));
  const std::vector<ActiveRagdoll*> bodies = add_rifle_teams(scene, count, -4.5f, 7.5f, 21.5f, 3.5f);
  int tick = 0;
  auto refill = [&] { refill_reserves(bodies, tick, 2 * int(Scene::TICKS_PER_SECOND)); };
  for (int i = 0; i < 10 * int(Scene::TICKS_PER_SECOND); ++i) {
    refill();
    scene.step();
  }
  MindQueries& q = MindQueries::of(scene.world());
  q.take_counts();
  const RagdollGun::Costs before = RagdollGun::costs();
  const RagdollTactics::TacticsCosts tactics_before = RagdollTactics::tactics_costs();
  RagdollGun::costs().most_checks_in_step = 0;
  int shots = 0;
  for (const ActiveRagdoll* b : bodies) shots -= b->shots_fired();
  const int64_t ticks = step_measured(state, scene, refill);
  const MindQueries::Counts c = q.take_counts();
  using K = MindQueries::Kind;
  auto put = [&](const char* name, K kind) {
    const MindQueries::Count& k = c[size_t(kind)];
    state.counters[std::string(name) + "_mean"] = ticks ? double(k.total) / double(ticks) : 0.0;
    state.counters[std::string(name) + "_max"] = k.max_tick;
  };
  put("scans", K::SCAN);
  put("rays", K::RAY);
  put("casts", K::CAST);
  put("overlaps", K::SHAPE);
  put("paths", K::PATH);
  put("closest", K::CLOSEST);
  const RagdollGun::Costs& after = RagdollGun::costs();
  const double steps = double(after.steps - before.steps);
  int armed = 0, alive = 0;
  for (const ActiveRagdoll* b : bodies) {
    shots += b->shots_fired();
    armed += b->gun.get() != nullptr;
    alive += !b->is_dead();
  }
  state.counters["armed"] = armed;
  state.counters["alive"] = alive;
  state.counters["shots"] = shots;
  state.counters["casts_per_gun_step"] = steps > 0 ? double(c[size_t(K::CAST)].total) / steps : 0.0;
  state.counters["shot_rays_per_gun_step"] =
      steps > 0 ? double(after.shot_checks - before.shot_checks) / steps : 0.0;
  state.counters["shot_rays_max_step"] = after.most_checks_in_step;
  // Periodic firing-position checks and hunt refreshes per ragdoll and 2 s (each at most 1).
  const RagdollTactics::TacticsCosts& tactics = RagdollTactics::tactics_costs();
  const double per_2s = ticks ? 2.0 * Scene::TICKS_PER_SECOND / (double(ticks) * double(count)) : 0.0;
  state.counters["position_checks_per_2s"] =
      double(tactics.position_checks - tactics_before.position_checks) * per_2s;
  state.counters["hunt_intel_per_2s"] = double(tactics.hunt_intel - tactics_before.hunt_intel) * per_2s;
  state.counters["corner_per_12_frames"] =
      ticks && armed ? double(after.corner_searches - before.corner_searches) * 12.0 / double(ticks * armed)
                     : 0.0;
}
BENCHMARK(BM_RagdollMinds)->Arg(40)->Unit(benchmark::kMillisecond);

// One whole 120 Hz tick of a 20 v 20 point battle in the hall, laid out as the minds' crowd
// above (the same rows, gear, health and camera, the same refills every 2 s) but placed,
// woken and led by the battle: its rules tick, its squad director once a second, and the
// fighters as the battle makes them (undriven player bodies with fixed personalities, taking
// their orders). Measured after 10 s of the fight, beside BM_RagdollMinds/40.
static void BM_BattleFight(benchmark::State& state) {
  Game::get().reset();
  GameSettings::init();
  Scene scene;
  Battle* battle = battle_session::open(scene);
  constexpr int COLUMNS = 10;
  constexpr float APART_M = 1.4f, X0 = -4.5f, Z0 = 7.5f, Z1 = 21.5f, ROW_STEP = 3.5f;
  constexpr const char* PERSONALITIES[] = {"COWARD", "AGGRESSIVE", "CURIOUS"};
  const int count = int(state.range(0));
  const int per_team = (count + 1) / 2;
  for (int i = 0; i < count; ++i) {
    const int team = i < per_team ? 0 : 1;
    const int k = team == 0 ? i : i - per_team;
    const float row = float(k / COLUMNS);
    const glm::vec3 at{X0 + APART_M * float(k % COLUMNS), 0.0f,
                       team == 0 ? Z0 + ROW_STEP * row : Z1 - ROW_STEP * row};
    FighterSpec spec = KitPanel().live();
    spec.erase("random_personality");
    spec["pos"] = {at.x, at.y, at.z};
    spec["yaw"] = team == 0 ? kPi : 0.0f;
    spec["team"] = team;
    spec["personality"] = PERSONALITIES[i % 3];
    spec["weapon"] = int(Gun::RIFLE);
    spec["melee"] = -1;
    spec["helmet_new"] = spec["vest_new"] = true;
    spec["health"] = 100000.0f;
    battle->_place(spec);
  }
  // The minds' camera: above the rows, looking down as far as the free camera turns.
  battle->look({0.0f, 1.0e6f});
  if (Camera3D* cam = battle->camera()) cam->set_global_position({1.8f, 9.0f, 14.0f});
  scene.step_many(3);
  battle->_start_fight();
  if (battle->phase() != Battle::Phase::FIGHT) {
    state.SkipWithError("the fight did not start");
    return;
  }
  int tick = 0;
  // The fighters are read in place: building the list of them each tick would be the bench's
  // own allocation.
  auto refill = [&] { refill_reserves(battle->zemro_handles(), tick, 2 * int(Scene::TICKS_PER_SECOND)); };
  for (int i = 0; i < 10 * int(Scene::TICKS_PER_SECOND); ++i) {
    refill();
    scene.step();
  }
  step_measured(state, scene, refill);
  int alive = 0;
  for (const ActiveRagdoll* b : battle->zemros()) alive += b && !b->is_dead();
  state.counters["alive"] = alive;
  state.counters["fit"] = double(battle->fit()[0].size() + battle->fit()[1].size());
  state.counters["over"] = battle->phase() == Battle::Phase::OVER;
  Main::battle_mode = false;
}
BENCHMARK(BM_BattleFight)->Arg(40)->Unit(benchmark::kMillisecond);

// The minds' benchmark with both teams making for the hall's battle point: every
// fighter has the point as its objective and, as the battle gives it, CAPTURE once a second.
// Counted: spots chosen on the point per fighter and second from the start (they are chosen
// only when needed: on arrival, when a hold runs out, in a friend's line of fire or when a walk
// fails), and the fighters making for the point, fighting and standing on it at the end.
static void BM_RagdollMindsCapture(benchmark::State& state) {
  Game::get().reset();
  GameSettings::init();
  Scene scene;
  const Level* level = scene.root()->add_child(std::make_unique<Level>());
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  const glm::vec3 point = level->battle_point();
  cam->set_position(point + glm::vec3(0.0f, 9.0f, 0.0f));
  cam->set_rotation({-kHalfPi, 0.0f, 0.0f});
  cam->make_current();
  // m from the point to each team's first row: out of each other's close-fight range at the
  // start, so that they walk onto the point and meet there.
  constexpr float SPREAD = 11.0f;
  constexpr int WARM_UP_S = 10;  // s before the measured ticks: the teams meet on the point
  const int count = int(state.range(0));
  const std::vector<ActiveRagdoll*> bodies =
      add_rifle_teams(scene, count, point.x - 6.3f, point.z - SPREAD, point.z + SPREAD, -3.5f);
  for (ActiveRagdoll* b : bodies) {
    b->set_objective(point);
    b->hold_full_detail(true);  // as near the camera as the minds' crowd: every body at full detail
  }
  int tick = 0;
  auto once_a_second = [&] {
    if (tick++ % int(Scene::TICKS_PER_SECOND) != 0) return;
    for (ActiveRagdoll* b : bodies) {
      if (WeaponPickup* g = b->gun.get()) g->reserve = 10 * g->weapon().mag;
      if (!b->is_dead()) b->set_order(RagdollTactics::Order::CAPTURE);
    }
  };
  const RagdollTactics::TacticsCosts before = RagdollTactics::tactics_costs();
  for (int i = 0; i < WARM_UP_S * int(Scene::TICKS_PER_SECOND); ++i) {
    once_a_second();
    scene.step();
  }
  const int64_t ticks = step_measured(state, scene, once_a_second);
  const RagdollTactics::TacticsCosts& after = RagdollTactics::tactics_costs();
  // The spots are counted from the start: the walk onto the point is where most are chosen.
  const double fighter_s =
      double(ticks + WARM_UP_S * Scene::TICKS_PER_SECOND) * double(count) / Scene::TICKS_PER_SECOND;
  state.counters["capture_spots_per_s"] =
      fighter_s > 0 ? double(after.capture_spots - before.capture_spots) / fighter_s : 0.0;
  int alive = 0, capturing = 0, fighting = 0, on_point = 0;
  for (const ActiveRagdoll* b : bodies) {
    alive += !b->is_dead();
    capturing += b->mode == RagdollSenses::Mode::CAPTURE;
    fighting += b->mode == RagdollSenses::Mode::FIGHT || b->mode == RagdollSenses::Mode::COVER;
    const glm::vec3 p = b->ps(RagdollBody::PELVIS).pos;
    on_point += std::hypot(p.x - point.x, p.z - point.z) < RagdollTactics::OBJ_RADIUS;
  }
  state.counters["alive"] = alive;
  state.counters["capturing"] = capturing;
  state.counters["fighting"] = fighting;
  state.counters["on_point"] = on_point;
}
// 10 s of measured ticks, so that the fight on the point runs its course a while.
BENCHMARK(BM_RagdollMindsCapture)->Arg(40)->Iterations(1200)->Unit(benchmark::kMillisecond);
