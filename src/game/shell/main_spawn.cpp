// The session root's spawning: one ragdoll, the pumpkins of the night, crowd spots and the
// sandbox start.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/core/game.h"
#include "game/modes/blade_zemro.h"
#include "game/modes/kit_panel.h"
#include "game/modes/level.h"
#include "game/modes/pumpkin_zemro.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/scene.h"

namespace {
constexpr float TAU = kTau;

// A whole number of 0 or more as it stands, or -1: one past the range of an int is no index,
// and never wraps into one (4294967297 is not 1).
int index_value(const nlohmann::json& v) {
  if (!v.is_number_integer()) return -1;
  // Unsigned values are compared in their own type: read as int64_t, the largest of them would
  // turn negative.
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT_MAX) ? int(v.get<uint64_t>()) : -1;
  const int64_t x = v.get<int64_t>();
  return x >= 0 && x <= INT_MAX ? int(x) : -1;
}

// An index field of a kit; absent or not a whole number reads as none.
int kit_index(const nlohmann::json& kit, const char* key) {
  if (!kit.is_object()) return -1;
  const auto it = kit.find(key);
  return it != kit.end() ? index_value(*it) : -1;
}

// Fisher-Yates over the global generator, as the shuffles of the session use it.
template <class T>
void shuffle(std::vector<T>& v) {
  Rng& rng = Rng::global();
  // Each element is swapped with one at or before it, the draw including both ends. A list of none
  // or one draws nothing and leaves the generator where it was.
  for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[size_t(rng.randi_range(0, int64_t(i) - 1))]);
}

// The kit must be an object. "personality" may be an index from 0 to 2 or a name; anything else,
// such as 3 or an unknown name, sets none.
void apply_personality(ActiveRagdoll* r, const nlohmann::json& kit) {
  const auto it = kit.find("random_personality");
  r->set_random_personality(it != kit.end() && it->is_boolean() && it->get<bool>());
  const auto p = kit.find("personality");
  if (p == kit.end()) return;
  if (p->is_number_integer()) {
    const int i = index_value(*p);
    if (i >= 0 && i <= 2) r->set_personality(RagdollBody::Personality(i));
  } else if (p->is_string()) {
    for (int i = 0; i <= 2; ++i)
      if (p->get<std::string>() == RagdollBody::personality_name(RagdollBody::Personality(i)))
        r->set_personality(RagdollBody::Personality(i));
  }
}
}  // namespace

// Builds the ragdoll completely, with place, orders, gear and group, before adding it as a child;
// only the gun follows afterwards. The order of the dice matters for a fixed seed: vest, then
// helmet, then the looks.
ActiveRagdoll* Main::spawn_npc(const glm::vec3& pos, float yaw, bool geared, const nlohmann::json& kit,
                               bool pumpkin) {
  const bool has_kit = kit.is_object() && !kit.empty();
  // Only melee index 0 (the katana) and gun indices of the catalogue mean something.
  const bool blade = kit_index(kit, "melee") == 0;
  const int gun = kit_index(kit, "weapon");
  std::unique_ptr<ActiveRagdoll> r;
  // The fighter is a class of its own, so the kit's melee field is read before anything is built.
  // Melee 0 gives a BladeZemro; 1 or an absent field gives a plain ragdoll.
  if (blade) {
    auto fighter = std::make_unique<BladeZemro>();
    fighter->view_yaw = yaw;
    r = std::move(fighter);
  } else {
    r = std::make_unique<ActiveRagdoll>();
  }
  if (pumpkin) {
    r->pumpkin = true;
    r->shirt_override = PumpkinZemro::SHIRT;
  }
  r->set_position(pos);
  r->set_rotation({0.0f, yaw, 0.0f});
  r->walk_target = Handle<SpatialNode>(player);
  r->walk_enabled = npcs_walk;
  r->hunting = npcs_hunt;
  // Without geared the test stops before the draw, so an ungeared ragdoll does not advance the
  // gear generator.
  r->vest = geared && _gear_rng.randf() < VEST_CHANCE;
  r->helmet = geared && _gear_rng.randf() < HELMET_CHANCE;
  if (geared) _dress_geared(r.get());
  if (has_kit) {
    KitPanel::dress(r.get(), kit);
    apply_personality(r.get(), kit);
  }
  r->add_to_group("npc");
  ActiveRagdoll* out = add_child(std::move(r));
  // An absent or malformed "weapon" arrives here as -1.
  if (Guns::is_valid(gun)) {
    const auto build = kit.find("build");
    KitPanel::arm(out, gun, true, build != kit.end() && build->is_object() ? *build : nlohmann::json());
  }
  return out;
}

void Main::_dress_geared(ActiveRagdoll* r) {
  // The newer look is rolled only for a piece that is worn, so the number of draws from _look_rng
  // depends on the gear dice above. Belt, backpack and pads are rolled for every geared ragdoll,
  // and a belt takes a second draw for its kind.
  r->vest_new = r->vest && _look_rng.randf() < NEW_LOOK_CHANCE;
  r->helmet_new = r->helmet && _look_rng.randf() < NEW_LOOK_CHANCE;
  r->belt =
      _look_rng.randf() < BELT_CHANCE ? (_look_rng.randf() < 0.5f ? Belt::FULL : Belt::LIGHT) : Belt::NONE;
  r->backpack = _look_rng.randf() < BACKPACK_CHANCE;
  r->pads = _look_rng.randf() < PADS_CHANCE;
}

// Unlike spawn_npc(), this rolls no gear and does not copy the walk and hunt flags. As a member of
// "npc" the pumpkin still counts in living_specimens() and is reached by later flag changes.
ActiveRagdoll* Main::spawn_pumpkin(const glm::vec3& pos, float yaw) {
  auto p = std::make_unique<PumpkinZemro>();
  p->view_yaw = yaw;
  p->set_position(pos);
  p->set_rotation({0.0f, yaw, 0.0f});
  p->walk_target = Handle<SpatialNode>(player);
  p->add_to_group("npc");
  ActiveRagdoll* out = add_child(std::move(p));
  Game::get().log_event(out->tag() + " rises from a grave");
  return out;
}

// May return fewer than n spots when the rings offer too little room, and none when n is not
// positive or there is no level.
std::vector<glm::vec3> Main::start_spots(int n) {
  std::vector<glm::vec3> out;
  if (n <= 0 || !level) return out;
  std::vector<glm::vec3> centres = level->spawn_points;
  shuffle(centres);
  const std::vector<glm::vec3> high = level->high_spots();
  for (size_t i = 0; i < centres.size(); ++i) {
    // The high spots go in just before the ninth centre, so a small crowd fills ordinary spawn
    // points first.
    if (i == size_t(HIGH_SPOTS)) out.insert(out.end(), high.begin(), high.end());
    out.push_back(centres[i]);
  }
  PhysicsWorld& physics = world3d()->service<PhysicsWorld>();
  const CapsuleShape body(CROWD_RADIUS, CROWD_HEIGHT);
  std::vector<ShapeHit> hits;
  for (int ring = 1; ring <= CROWD_RINGS; ++ring) {
    for (int k = 0; k < 6 * ring; ++k) {
      // The centres form the innermost loop, so the crowd grows around all of them in turn instead
      // of filling up one first.
      for (const glm::vec3& c : centres) {
        if (int(out.size()) >= n) {
          out.resize(size_t(n));
          return out;
        }
        // Ring r has 6r places, and odd rings are turned by half a step: ring 1 starts at 30
        // degrees in steps of 60, ring 2 at 0 in steps of 30. At radii of 1.3, 2.6 and 3.9 m,
        // neighbours on a ring stay over 1.3 m apart, clear of the 1 m gap.
        const float a = TAU * (float(k) + 0.5f * float(ring % 2)) / float(6 * ring);
        const glm::vec3 p = c + glm::vec3(std::cos(a), 0.0f, std::sin(a)) * CROWD_STEP * float(ring);
        // The gap ignores height, so a spot directly above or below a taken one is refused too.
        const bool crowded = std::any_of(out.begin(), out.end(), [&](const glm::vec3& o) {
          return glm::length(glm::vec2(o.x - p.x, o.z - p.z)) < CROWD_GAP;
        });
        if (crowded) continue;
        RayQuery ray;
        ray.from = p + glm::vec3(0, 3.0f, 0);
        ray.to = p - glm::vec3(0, 1.0f, 0);
        ray.mask = Level::L_WORLD;
        RayHit hit;
        // The ray starts 3 m up and must land within 0.1 m of the centre's height. This refuses
        // holes, ledges and places under a low roof, where the ray meets the roof first.
        if (!physics.intersect_ray(ray, hit) || std::abs(hit.position.y - c.y) > CROWD_FLOOR_TOLERANCE)
          continue;
        ShapeQuery q;
        q.shape = &body;
        // The capsule is lifted off the floor, so that only walls and objects count as overlap and
        // not the ground it would stand on.
        q.transform.origin = p + glm::vec3(0, 1.0f, 0);
        q.mask = Level::L_WORLD;
        q.max_results = 1;
        hits.clear();
        if (physics.intersect_shape(q, hits) > 0) continue;
        out.push_back(p);
      }
    }
  }
  if (int(out.size()) > n) out.resize(size_t(n));
  return out;
}

void Main::_sandbox_spawn() {
  // The menu backdrop takes the default spawning even when a sandbox setup is kept from an earlier
  // choice.
  if (!sandbox_setup || !pause_enabled) {
    std::vector<glm::vec3> points = level->spawn_points;
    shuffle(points);
    // A negative count becomes 0, and there is at most one ragdoll per spawn point. The high spots
    // come on top: 8 asked for, 12 points and 2 high spots give 10.
    const size_t count = std::min(size_t(std::max(initial_specimens, 0)), points.size());
    for (size_t i = 0; i < count; ++i) spawn_npc(points[i], _rng.randf_range(0.0f, TAU), true);
    for (const glm::vec3& h : level->high_spots()) spawn_npc(h, 0.0f, true);
  } else {
    const nlohmann::json& kit = sandbox_setup->kit;
    // A filled kit decides the gear itself; without one the gear dice are rolled.
    const bool geared = !is_filled(kit);
    for (const glm::vec3& p : start_spots(sandbox_setup->count))
      spawn_npc(p, p.y < 0.5f ? _rng.randf_range(0.0f, TAU) : 0.0f, geared, kit);
  }
  char line[64];
  std::snprintf(line, sizeof line, "Test session started - %d specimens", int(scene()->group_size("npc")));
  Game::get().log_event(line);
}
