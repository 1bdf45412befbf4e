// The cemetery's seeded pieces: plots, trees, lamps, pumpkins, graves, candles and grass. Every
// draw of the arena generator happens here, in the fixed order that keeps peers alike.
#include <cmath>
#include <memory>

#include "game/body/halloween_props.h"
#include "game/core/game_settings.h"
#include "game/modes/cemetery.h"
#include "platform/math/basis.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/cylinder_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kTau = 2.0f * kPi;

struct TreeSpot {
  glm::vec3 pos;
  int tree;
};
constexpr TreeSpot kTreesInside[] = {{{-23, 0, -23}, 0},  {{23.2f, 0, -10}, 1}, {{-23, 0, 3.4f}, 2},
                                     {{-9, 0, 23.4f}, 3}, {{9.5f, 0, 23}, 1},   {{23, 0, 22.8f}, 2},
                                     {{-6, 0, -23}, 3}};
constexpr int kTreesOutside = 46;
// Less than half the spacing of 2 pi / 46 = 0.137 rad, so neighbouring trees never swap places
// round the ring.
constexpr float kTreeJitter = 0.05f;                  // rad of angle offset
constexpr float kTreeNear = Cemetery::HALF_C + 4.0f;  // m
constexpr float kTreeFar = Cemetery::HALF_C + 26.0f;  // m
const glm::vec3 kTrunk{0.4f, 3.0f, 0.4f};

struct Placed {
  glm::vec3 pos;
  float yaw;
};
constexpr Placed kLamps[] = {
    {{-2.2f, 0, 2.2f}, kPi}, {{2.2f, 0, -2.2f}, 0}, {{-2.2f, 0, -10}, kPi}, {{2.2f, 0, 12}, 0}};
const glm::vec3 kLampPost{0.16f, 2.9f, 0.16f};
constexpr Placed kGroundPumpkins[] = {{{-1.9f, 0, 24.6f}, 0.3f}, {{2.0f, 0, 24.4f}, -0.4f},
                                      {{-2.0f, 0, -1.9f}, 0.8f}, {{1.9f, 0, 1.9f}, -2.4f},
                                      {{-11, 0, 2}, 0.1f},       {{10.4f, 0, -2.1f}, 3.0f}};

constexpr float kPlotX = 19.0f, kPlotZ = -20.0f, kPlotW = 6.6f, kPlotD = 4.4f;
constexpr float kPlotGraveZ = -20.9f, kPlotGraveDx = 2.0f;

// Gives 12 rows, z = -12 to 21, and 9 columns a side, 4.4 to 22.8 m from the middle.
constexpr float kGridZ0 = -12.0f, kGridX0 = 4.4f, kGridEnd = Cemetery::HALF_C - 2.5f;
constexpr float kKeep = 0.12f;    // a free spot keeps its grave above this draw
constexpr float kJitter = 0.15f;  // m of a grave's shift

// Stone kinds by the draw below each limit.
constexpr float kHeadstoneBelow = 0.62f, kBrokenBelow = 0.74f, kCrossBelow = 0.92f;
// Of all graves about 28% get candles, the next 5% a pumpkin, and the rest nothing.
constexpr float kCandlesBelow = 0.28f, kPumpkinBelow = 0.33f;
constexpr float kMoundZ = 1.25f;
// The mound's top is at 0.075 m, so the point lies just above it.
const glm::vec3 kRiseOffset{0.0f, 0.08f, 1.3f};

constexpr const char* kCandleKinds[] = {"candle_l", "candle_m", "candle_s"};
constexpr float kCandleRing = 0.09f;

const glm::vec3 kPumpkinLight{1.0f, 0.55f, 0.18f};
const glm::vec3 kFlameColour{1.0f, 0.68f, 0.32f};
constexpr float kFlameAttenuation = 1.4f;

constexpr int kGrassInside = 1100, kGrassInsidePhone = 350;
constexpr int kGrassOutsideTries = 500, kGrassOutsideTriesPhone = 120;
constexpr float kGrassSpan = 25.6f;

Basis yaw_basis(float yaw) {
  return Basis::from_axis_angle({0, 1, 0}, yaw);
}
}  // namespace

// Each plot has a back run, a front run with a piece left out, and a side run next to the
// cemetery's fence. The side facing the middle stays open. The graves are placed without asking
// _free, and the whole plot is then reserved with 0.5 m to spare.
void Cemetery::_plots() {
  for (float cx : {-kPlotX, kPlotX}) {
    const float x0 = cx - kPlotW / 2, x1 = cx + kPlotW / 2, z0 = kPlotZ - kPlotD / 2,
                z1 = kPlotZ + kPlotD / 2;
    _wood_run({x0, z0}, {x1, z0}, -1);
    _wood_run({x1, z1}, {x0, z1}, 1);
    if (cx < 0) {
      _wood_run({x0, z1}, {x0, z0}, -1);
    } else {
      _wood_run({x1, z0}, {x1, z1}, -1);
    }
    // The middle grave is the plain one, which is always a whole headstone.
    for (int i = -1; i <= 1; ++i) _grave({cx + kPlotGraveDx * float(i), 0, kPlotGraveZ}, i == 0);
    _block(x0 - 0.5f, z0 - 0.5f, kPlotW + 1.0f, kPlotD + 1.0f);
  }
}

// Fences the line from a to b, which must differ since their distance divides. `gap` is the index
// of the piece to leave out, counted from a; -1 leaves out none.
void Cemetery::_wood_run(const glm::vec2& a, const glm::vec2& b, int gap) {
  const float dist = glm::length(b - a);
  const glm::vec3 d{(b.x - a.x) / dist, 0, (b.y - a.y) / dist};
  // A positive yaw turns +x towards -z, hence the minus: a run towards -z gets pi / 2.
  const Basis turn = yaw_basis(std::atan2(-d.z, d.x));
  // Takes the nearest whole number of pieces, at least one, then stretches them to fill the run.
  // If the prop were 2 m long, a 6.6 m run would get 3 pieces of 2.2 m.
  const int n = std::max(1, int(std::lround(dist / HalloweenProps::FENCE_WOOD_LEN)));
  const float len = dist / float(n);
  const glm::vec3 start{a.x, 0, a.y};
  for (int k = 0; k < n; ++k) {
    // Skips the collider along with the look, so the gap can be walked through.
    if (k == gap) continue;
    const glm::vec3 at = start + d * (len * float(k));
    _put_multi("fence_wood",
               Transform3D(turn * Basis::from_scale({len / HalloweenProps::FENCE_WOOD_LEN, 1, 1}), at));
    _turned_box({len, 1.0f, 0.12f}, at + d * (len * 0.5f) + glm::vec3(0, 0.5f, 0), turn, false, _stone_mat);
  }
}

void Cemetery::_trees() {
  for (const TreeSpot& t : kTreesInside) {
    _put_multi("tree_" + std::to_string(t.tree), Transform3D(yaw_basis(_rng.randf_range(0, kTau)), t.pos));
    box(kTrunk, t.pos + glm::vec3(0, kTrunk.y / 2, 0), _stone_mat, glm::vec3(0.0f), false, false);
    _block(t.pos.x - 1, t.pos.z - 1, 2, 2);
  }
  for (int k = 0; k < kTreesOutside; ++k) {
    // These draws are taken one per statement because C++ does not fix the order in which function
    // arguments are evaluated. Folding them into the call below could give peers different trees.
    const float angle = kTau * float(k) / float(kTreesOutside) + _rng.randf_range(-kTreeJitter, kTreeJitter);
    const float dist = _rng.randf_range(kTreeNear, kTreeFar);
    const float scale = _rng.randf_range(1.0f, 1.6f);
    const float yaw = _rng.randf_range(0, kTau);
    const glm::vec3 at{std::cos(angle) * dist, 0, std::sin(angle) * dist};
    _put_multi("tree_" + std::to_string(k % 4),
               Transform3D(yaw_basis(yaw) * Basis::from_scale(glm::vec3(scale)), at));
  }
}

void Cemetery::_lamps() {
  for (const Placed& l : kLamps) {
    const Basis turn = yaw_basis(l.yaw);
    _put_multi("lamp", Transform3D(turn, l.pos));
    box(kLampPost, l.pos + glm::vec3(0, kLampPost.y / 2, 0), _stone_mat, glm::vec3(0.0f), false, false);
    // The light's offset is turned with the lamp, so it stays at the lantern whichever way the
    // lamp faces.
    _flame_light(l.pos + turn.xform(HalloweenProps::LAMP_LIGHT), 1.6f, 9.0f);
  }
}

void Cemetery::_ground_pumpkins() {
  for (const Placed& p : kGroundPumpkins) {
    _pumpkin_at(p.pos, p.yaw);
    _block(p.pos.x - 0.5f, p.pos.z - 0.5f, 1, 1);
  }
}

// The nesting of row, side and column fixes the order of the draws. A blocked spot draws nothing,
// so a change to any reserved rectangle also changes the graves that come after it.
void Cemetery::_graves() {
  for (float z = kGridZ0; z < kGridEnd; z += GRAVE_DZ) {
    for (float side : {-1.0f, 1.0f}) {
      for (float x = kGridX0; x < kGridEnd; x += GRAVE_DX) {
        const float sx = side * x;
        // Tests the spot before its random shift. The rows at z = -3 and z = 0 fall away here:
        // their rectangles, -3.4 to -0.8 and -0.4 to 2.2, both meet the cross path's block, -1.9
        // to 1.9.
        if (!_free({sx - 0.6f, z - 0.4f, 1.2f, 2.6f})) continue;
        if (_rng.randf() <= kKeep) continue;
        const float dx = _rng.randf_range(-kJitter, kJitter);
        const float dz = _rng.randf_range(-kJitter, kJitter);
        _grave({sx + dx, 0, z + dz}, false);
      }
    }
  }
}

// `p` is the foot of the stone; the mound lies on its +z side. The number of draws varies with
// what the grave is given, so the graves must be made in a fixed order.
void Cemetery::_grave(const glm::vec3& p, bool plain) {
  // Drawn for a plain grave too, though unused there, so `plain` does not shift the later draws.
  const float r = _rng.randf();
  std::string kind = "headstone";
  if (!plain) {
    // The limits are cumulative: 62% headstones, 12% broken ones, 18% crosses and the last 8%
    // broken crosses.
    kind = r < kHeadstoneBelow ? "headstone"
           : r < kBrokenBelow  ? "headstone_broken"
           : r < kCrossBelow   ? "cross"
                               : "cross_broken";
  }
  const float yaw = kPi + _rng.randf_range(-0.12f, 0.12f);
  const float pitch = _rng.randf_range(-0.07f, 0.05f);
  const float roll = _rng.randf_range(-0.05f, 0.05f);
  const Basis turn = yaw_basis(yaw);
  const Basis tilt = Basis::from_axis_angle({1, 0, 0}, pitch) * Basis::from_axis_angle({0, 0, 1}, roll);
  // The slight lean is applied first and the yaw after it, so the stone leans about its own axes.
  _put_multi(kind, Transform3D(turn * tilt, p));

  const bool cross = kind.starts_with("cross");
  // Collider height by kind. A broken cross keeps the full 1.45, and a broken headstone drops from
  // 0.92 to 0.56. The collider takes the stone's yaw but not its lean.
  const float t = cross ? 1.45f : kind == "headstone" ? 0.92f : 0.56f;
  const glm::vec3 size = cross ? glm::vec3(0.56f, t, 0.56f) : glm::vec3(0.74f, t, 0.34f);
  _turned_box(size, p + glm::vec3(0, t / 2, 0), turn, false, _stone_mat);

  // Takes off the stone's half turn and keeps its small random skew, so mound and stone line up.
  const Basis mound = yaw_basis(yaw - kPi);
  _turned_look({0.95f, 0.08f, 1.75f}, p + glm::vec3(0, 0, kMoundZ), mound, _dirt_mat);
  _turned_look({0.7f, 0.05f, 1.45f}, p + glm::vec3(0, 0.05f, kMoundZ), mound, _dirt_mat);
  rise_points.push_back(p + kRiseOffset);
  _block(p.x - 0.6f, p.z - 0.4f, 1.2f, 2.4f);

  const float u = _rng.randf();
  if (u < kCandlesBelow) {
    const float ox = _rng.randf_range(-0.25f, 0.25f);
    // _flames also counts lamps and pumpkins. It holds 9 when _plots begins and at least 19 when
    // _graves begins, so in practice the light goes to candles on plot graves, at most 5 of them.
    // A lit group costs one more draw, for its phase.
    _candles_at(p + glm::vec3(ox, 0, 0.3f), int(_flames.size()) < CANDLE_LIGHTS);
  } else if (u < kPumpkinBelow) {
    const float ox = _rng.randf_range(-0.3f, 0.3f);
    const float pyaw = _rng.randf_range(-0.6f, 0.6f);
    _pumpkin_at(p + glm::vec3(ox, 0, 0.5f), pyaw);
  }
}

void Cemetery::_candles_at(const glm::vec3& p, bool lit) {
  const int n = int(_rng.randi_range(2, 3));
  for (int k = 0; k < n; ++k) {
    // Candles are spread evenly round the ring and shifted by up to 0.6 rad, well under the 2.09
    // rad between three of them, so they cannot land on one another.
    const float angle = kTau * float(k) / float(n) + _rng.randf() * 0.6f;
    const char* kind = kCandleKinds[(k + int(_rng.randi_range(0, 2))) % 3];
    const float yaw = _rng.randf_range(0, kTau);
    const glm::vec3 at = p + glm::vec3(std::cos(angle), 0, std::sin(angle)) * kCandleRing;
    _put_multi(kind, Transform3D(yaw_basis(yaw), at));
  }
  if (lit) _flame_light(p + glm::vec3(0, 0.3f, 0), 0.55f, 3.2f);
}

// Makes a loose rigid body with its own glow. Draws twice, size and then flicker phase, whoever
// calls it.
void Cemetery::_pumpkin_at(const glm::vec3& p, float yaw) {
  const float s = _rng.randf_range(1.0f, 1.35f);
  auto body = std::make_unique<RigidBody>("Pumpkin");
  body->set_collision_layer(L_PROPS);
  body->set_collision_mask(PROP_MASK);
  // Mass grows with volume: 5 at scale 1, about 12.3 at 1.35.
  body->set_mass(5.0f * s * s * s);
  // The body itself is left unscaled. The shape gets scaled dimensions and the look a scaled
  // transform, and `s` must reach both or they would no longer match.
  auto* shape = body->make_child<CollisionShape>(std::make_shared<CylinderShape>(0.17f * s, 0.27f * s));
  shape->set_position({0, HalloweenProps::PUMPKIN_TOP_Y * s, 0});
  auto* look = body->make_child<MeshInstance3D>("Look", HalloweenProps::mesh("pumpkin"));
  look->set_transform(Transform3D(yaw_basis(kPi + yaw) * Basis::from_scale(glm::vec3(s)),
                                  {0, HalloweenProps::PUMPKIN_TOP_Y * s, 0}));
  auto* light = body->make_child<OmniLight3D>("Glow");
  light->set_position({0, 0.14f * s, 0});
  light->color = kPumpkinLight;
  light->range = 4.0f;
  light->energy = 0.9f;
  light->shadow_enabled = false;
  // The glow belongs to the body and moves with it, so the list keeps a handle that step_flicker
  // checks before use.
  _flames.push_back({Handle<OmniLight3D>(light), light->energy, _rng.randf_range(0, kTau)});
  body->set_position(p);
  add_child(std::move(body));
}

// Draws once, for the phase, so an added flame shifts every random piece made after it.
void Cemetery::_flame_light(const glm::vec3& pos, float energy, float reach) {
  auto* light = make_child<OmniLight3D>("Flame");
  light->set_position(pos);
  light->color = kFlameColour;
  light->range = reach;
  light->attenuation = kFlameAttenuation;
  light->energy = energy;
  light->shadow_enabled = false;
  _flames.push_back({Handle<OmniLight3D>(light), energy, _rng.randf_range(0, kTau)});
}

// Tufts have no collider. Their number and their draws depend on the device, which is harmless to
// LAN peers just because nothing after this uses the generator.
void Cemetery::_grass() {
  const bool phone = GameSettings::phone;
  const int most = phone ? kGrassInsidePhone : kGrassInside;
  int placed = 0;
  // The cap on tries, 4400 on a desktop, ends the loop even if the bare ground kept refusing
  // tufts.
  for (int tries = 0; tries < 4 * most && placed < most; ++tries) {
    const float x = _rng.randf_range(-kGrassSpan, kGrassSpan);
    const float z = _rng.randf_range(-kGrassSpan, kGrassSpan);
    // 1.4 is the path's half width of 1.3 and 0.1 to spare. The long path stops at the mausoleum's
    // porch, z = -14.4.
    const bool on_path = (std::abs(x) < 1.4f && z > -14.4f) || std::abs(z) < 1.4f;
    const bool by_mausoleum = std::abs(x) < 4.5f && z < -11.0f;
    if (on_path || by_mausoleum) continue;
    const float s = _rng.randf_range(0.7f, 1.4f);
    const float yaw = _rng.randf_range(0, kTau);
    const float h = _rng.randf_range(0.8f, 1.2f);
    _put_multi("grass", Transform3D(yaw_basis(yaw) * Basis::from_scale({s, s * h, s}), {x, 0, z}));
    ++placed;
  }
  const int outside = phone ? kGrassOutsideTriesPhone : kGrassOutsideTries;
  for (int k = 0; k < outside; ++k) {
    const float angle = _rng.randf_range(0, kTau);
    const float dist = _rng.randf_range(26.6f, 40.0f);
    const glm::vec3 at{std::cos(angle) * dist, 0, std::sin(angle) * dist};
    // The ring is round but the walkable ground is square, so its corners reach into the ring: at
    // 30 m on the diagonal both coordinates are 21.2, inside 26.5. Such a try is dropped and not
    // repeated, so fewer tufts than tries are placed.
    if (std::abs(at.x) < half_size() && std::abs(at.z) < half_size()) continue;
    const float s = _rng.randf_range(0.9f, 1.6f);
    const float yaw = _rng.randf_range(0, kTau);
    _put_multi("grass", Transform3D(yaw_basis(yaw) * Basis::from_scale(glm::vec3(s)), at));
  }
}

// One instanced node per prop name, sized to its list. _put_multi starts a list with its first
// transform, so none is empty. The lists are kept afterwards for props().
void Cemetery::_draw_multi() {
  for (const auto& [name, list] : _multi) {
    auto* node = make_child<InstancedMesh>("Props_" + name, HalloweenProps::mesh(name), int(list.size()));
    node->set_instance_count(int(list.size()));
    for (size_t i = 0; i < list.size(); ++i) node->set_instance_transform(int(i), list[i]);
    if (name == "grass") {
      node->set_cast_shadow(false);
      node->set_density_fade(GRASS_FADE_BEGIN_M, GRASS_FADE_END_M);
    }
  }
}
