// The katana's swings: the keyed poses, the attack queue and the physics tick.

#include "game/weapons/melee.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/weapons/katana_model.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/spatial_node.h"

namespace {

using Ease = Melee::Ease;
constexpr glm::vec3 NO_EDGE{0.0f};

float ease(Ease e, float u) {
  switch (e) {
    case Ease::OUT:
      return 1.0f - (1.0f - u) * (1.0f - u);
    case Ease::LIN:
      return u;
    case Ease::IO:
      return u * u * (3.0f - 2.0f * u);
  }
  return u;
}

// The uniform Catmull-Rom spline through p1 (u = 0) and p2 (u = 1).
glm::vec3 catmull_rom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                      float u) {
  const float u2 = u * u, u3 = u2 * u;
  return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

}  // namespace

// record picks rows by position, so their order is fixed. The last key's time is the swing's
// length, and the cut window runs from the first listed key to the fourth, so a retimed key needs
// its window moved too.
const std::array<Melee::SwingRecord, 2> Melee::SWINGS{{
    {{-0.52f, 0.76f, 0.4f},
     {{
         {0.17f, {0.24f, -0.04f, -0.4f}, {0.55f, 0.65f, -0.52f}, NO_EDGE, false, Ease::OUT},
         {0.215f, {0.14f, -0.13f, -0.5f}, {0.25f, 0.35f, -0.9f}, NO_EDGE, false, Ease::LIN},
         {0.26f, {-0.04f, -0.21f, -0.5f}, {-0.45f, -0.12f, -0.88f}, NO_EDGE, false, Ease::LIN},
         {0.31f, {-0.22f, -0.3f, -0.4f}, {-0.85f, -0.45f, -0.25f}, NO_EDGE, false, Ease::OUT},
         {0.64f, IDLE[0], IDLE[1], IDLE[2], true, Ease::IO},
     }},
     {0.17f, 0.31f},
     0.16f},
    {{-1.0f, 0.0f, 0.0f},
     {{
         {0.21f, {0.09f, 0.15f, -0.3f}, {0.0f, 0.83f, 0.56f}, NO_EDGE, false, Ease::OUT},
         {0.25f, {0.08f, 0.07f, -0.42f}, {0.0f, 0.98f, -0.17f}, NO_EDGE, false, Ease::LIN},
         {0.29f, {0.07f, -0.1f, -0.5f}, {0.0f, 0.34f, -0.94f}, NO_EDGE, false, Ease::LIN},
         {0.35f, {0.06f, -0.32f, -0.42f}, {0.0f, -0.64f, -0.77f}, NO_EDGE, false, Ease::OUT},
         {0.8f, IDLE[0], IDLE[1], IDLE[2], true, Ease::IO},
     }},
     {0.21f, 0.35f},
     0.2f},
}};

// NONE falls through to the side swing here, so callers test for it first.
const Melee::SwingRecord& Melee::record(Swing kind) {
  return SWINGS[kind == Swing::OVER ? 1 : 0];
}

std::string_view Melee::swing_name(Swing kind) {
  switch (kind) {
    case Swing::SIDE:
      return "side";
    case Swing::OVER:
      return "over";
    case Swing::NONE:
      break;
  }
  return "";
}

Melee::Swing Melee::swing_named(std::string_view name) {
  if (name == "side") return Swing::SIDE;
  if (name == "over") return Swing::OVER;
  return Swing::NONE;
}

Melee::Melee(MeleeWielder& wielder) : player(wielder) {
  Game::get().randomize_rng(_rng);
  _prev.reserve(SAMPLES);
}

Melee::~Melee() = default;

float Melee::sample_z(int k) {
  return KatanaModel::BLADE[0] +
         (KatanaModel::BLADE[1] - KatanaModel::BLADE[0]) * float(k) / float(SAMPLES - 1);
}

std::unique_ptr<SpatialNode> Melee::build_model(int i, bool with_hands) {
  const int row = std::clamp(i, 0, int(WEAPONS.size()) - 1);
  auto root = std::make_unique<SpatialNode>(std::string(WEAPONS[size_t(row)].name));
  auto* model = root->make_child<MeshInstance3D>("Model", KatanaModel::mesh());
  if (!with_hands) return root;
  model->set_cast_shadow(false);
  // The grip the first-person fingers close on.
  const auto& h = KatanaModel::HILT;
  auto* hilt = root->make_child<MeshInstance3D>(
      "Hilt",
      PrimitiveMesh::make(PrimitiveMesh::box({h[3], h[2], h[1] - h[0]}), Material::lit(glm::vec4(1.0f))));
  hilt->set_position({0.0f, 0.0f, (h[0] + h[1]) / 2.0f});
  hilt->hide();
  root->set_meta("blocks", std::vector<ObjectId>{hilt->id()});
  std::vector<ObjectId> hands;
  for (int side = 0; side < 2; ++side) {
    auto* hand = root->make_child<SpatialNode>("Hand");
    hand->set_position({0.0f, 0.0f, HILT_HANDS[size_t(side)]});
    hand->set_meta("kind", std::string(side == 0 ? "hilt_r" : "hilt_l"));
    hands.push_back(hand->id());
  }
  root->set_meta("hands", std::move(hands));
  return root;
}

// The model's -Z follows the blade. The part of the edge direction along the blade is removed, so
// the two need not be given perpendicular. The origin moves back along z by HILT_MID so that the
// grip point, not the guard, lands on hilt.
Transform3D Melee::frame(const glm::vec3& hilt, const glm::vec3& blade, const glm::vec3& edge) {
  const glm::vec3 z = safe_normalized(-blade, {0.0f, 0.0f, 1.0f});
  const glm::vec3 up = -edge;
  const glm::vec3 y = safe_normalized(up - glm::dot(up, z) * z,
                                      std::abs(z.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
  const glm::vec3 x = glm::cross(y, z);
  return Transform3D(Basis(x, y, z), hilt - z * HILT_MID);
}

Transform3D Melee::idle(const glm::vec3& hilt) {
  return frame(hilt, IDLE[1], IDLE[2]);
}

// Depends on its arguments alone, so _sweep can ask for times between ticks and pose for times
// ahead of the clock. A time at or past the last key, or NaN, gives the rest pose.
Transform3D Melee::pose_at(Swing kind, float s, const glm::vec3& rest_at) {
  if (kind == Swing::NONE) return idle(rest_at);
  const SwingRecord& r = record(kind);
  // 1. The implicit rest key, then the swing's own.
  std::array<SwingKey, 6> keys;
  keys[0] = {0.0f, rest_at, IDLE[1], IDLE[2], true, Ease::IO};
  std::copy(r.keys.begin(), r.keys.end(), keys.begin() + 1);
  const int last = int(keys.size()) - 1;
  // 2. and 3.
  if (!(s < keys[size_t(last)].time)) return idle(rest_at);
  // The table returns to IDLE[0]; with another rest point the last key must follow it, or the
  // katana would jump when the swing ends.
  if (rest_at != IDLE[0]) keys[size_t(last)].hilt = rest_at;
  // 4.
  int k = 1;
  while (k < last && keys[size_t(k)].time < s) ++k;
  const SwingKey& a = keys[size_t(k - 1)];
  // b is the first key at or after s and a the one before. Side swing at s = 0.2: b is the key at
  // 0.215, a the one at 0.17, and u = 0.03 / 0.045 = 0.67.
  const SwingKey& b = keys[size_t(k)];
  // 5.
  const float u = ease(b.ease, std::clamp((s - a.time) / (b.time - a.time), 0.0f, 1.0f));
  // 6.
  const glm::vec3 hilt = catmull_rom(keys[size_t(std::max(k - 2, 0))].hilt, a.hilt, b.hilt,
                                     keys[size_t(std::min(k + 1, last))].hilt, u);
  // 7.
  const auto edge_of = [&](const SwingKey& key) {
    // Keeps the edge leading around the axis. Overhead, axis (-1, 0, 0) with blade (0, -0.64,
    // -0.77) gives edge (0, -0.77, 0.64), down and back toward the wielder.
    return key.has_edge ? key.edge : glm::cross(r.axis, key.blade);
  };
  const Basis from = frame(a.hilt, a.blade, edge_of(a)).basis;
  const Basis to = frame(b.hilt, b.blade, edge_of(b)).basis;
  // Only the bases are blended. The origin is then found from the blended z axis, which keeps the
  // grip point on the spline while the blade turns.
  const Basis turn = from.slerp(to, u);
  // 8.
  return Transform3D(turn, hilt - turn.z() * HILT_MID);
}

void Melee::attack(Swing kind) {
  if (kind == Swing::NONE) return;
  if (swing == Swing::NONE && _bounce < 0.0f) {
    _start(kind);
    return;
  }
  if (swing == Swing::NONE) return;  // recoiling
  const SwingRecord& r = record(swing);
  const float end = r.end();
  // The queue opens halfway through the recovery, for the side swing after 0.64 - 0.33 * 0.5 =
  // 0.475 s. An earlier request is dropped, and a later one replaces the one queued.
  if (t > end - (end - r.cut[1]) * QUEUE + CLOCK_EPS) _queued = kind;
}

void Melee::_start(Swing kind) {
  if (RigidBody* body = held.get())
    Game::get().net_fx("swing",
                       nlohmann::json::array({Blood::object_arg(body), std::string(swing_name(kind))}));
  swing = kind;
  t = 0.0f;
  _stop = 0.0f;
  _queued = Swing::NONE;
  // Bodies hit by the last swing can be hit again, and the empty _prev makes the first sweep seed
  // its starting points.
  _struck.clear();
  _prev.clear();
  _report(MeleeWielder::SwingEvent::START);
}

// Reads swing and t, so it must run before they are cleared: _strike reports before _bounce_off,
// physics before it sets NONE.
void Melee::_report(MeleeWielder::SwingEvent event, TraceResult::What what, const std::string& name, int part,
                    float z) const {
  MeleeWielder::SwingReport r;
  r.event = event;
  r.kind = std::string(swing_name(swing));
  r.clock = t;
  r.what = what;
  r.name = name;
  r.part = part;
  r.z = z;
  player._swing_event(r);
}

void Melee::physics(float delta) {
  // 1.
  _blood_tick(delta);
  // 2.
  if (_bounce >= 0.0f) {
    _bounce += delta;
    if (_bounce >= BOUNCE - CLOCK_EPS) _bounce = -1.0f;
    return;
  }
  // 3. and 4.
  if (swing == Swing::NONE) return;
  // The swing clock stands still. With ticks of 1/120 s, 0.06 s holds it for 8 ticks, since the
  // tick that uses up the remainder also returns.
  if (_stop > 0.0f) {
    _stop -= delta;
    return;
  }
  const SwingRecord& r = record(swing);
  // 5. and 6.
  const float was = t;
  t += delta;
  // True in the one tick that crosses sound_at; both sides use the same slack, so the sound
  // neither repeats nor gets lost between two ticks.
  if (was < r.sound_at - CLOCK_EPS && r.sound_at - CLOCK_EPS <= t)
    player._sound("swish", -6.0f, _rng.randf_range(0.92f, 1.08f));
  // 7.
  const float cut_to = r.cut[1] + (held ? HELD_LAG : 0.0f);
  // Tests whether the tick overlaps the window, not whether t lies inside it, so a long tick
  // cannot jump over the cut.
  if (t >= r.cut[0] - CLOCK_EPS && was <= cut_to + CLOCK_EPS) {
    // Time outside the window is clipped off. When the blade is stopped, _bounce_off has already
    // ended the swing, so no END report follows.
    if (_sweep(std::max(was, r.cut[0]), std::min(t, cut_to))) return;
  }
  // 8.
  if (t >= r.end() - CLOCK_EPS) {
    _report(MeleeWielder::SwingEvent::END);
    swing = Swing::NONE;
    if (_queued != Swing::NONE) _start(_queued);
  }
}

// ahead fills the frames between ticks. It is ignored during a hit-stop, where the clock does not
// advance and the blade would otherwise creep forward and snap back.
Transform3D Melee::pose(float ahead) const {
  if (_bounce >= 0.0f) {
    const float u = smoothstep(0.0f, 1.0f, std::clamp((_bounce + ahead) / BOUNCE, 0.0f, 1.0f));
    return _bounce_from.interpolate_with(idle(rest), u);
  }
  if (swing == Swing::NONE) return idle(rest);
  return pose_at(swing, t + (_stop > 0.0f ? 0.0f : ahead), rest);
}

bool Melee::busy() const {
  return swing != Swing::NONE || _bounce >= 0.0f;
}

void Melee::reset() {
  swing = Swing::NONE;
  _queued = Swing::NONE;
  _bounce = -1.0f;
  _stop = 0.0f;
  _trail_pts.clear();
  _prev.clear();
}

Transform3D Melee::_cam_xf() const {
  const MeleeWielder::Fields f = player.melee_fields();
  return f.cam ? f.cam->global_transform() : Transform3D();
}
