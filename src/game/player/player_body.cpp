#include "game/player/player_body.h"

#include <algorithm>
#include <cmath>

#include "game/core/weapon_record.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {

constexpr uint32_t AIM_MASK = RagdollBody::L_WORLD | RagdollBody::L_RAGDOLL | RagdollBody::L_PROPS;

}  // namespace

PlayerBody::PlayerBody() {
  set_name("PlayerBody");
  ai_enabled = false;
  hold_full_detail(true);
  set_random_personality(false);
  set_personality(Personality::AGGRESSIVE);
}

std::unique_ptr<PlayerBody> PlayerBody::as_zemro() {
  auto b = std::make_unique<PlayerBody>();
  b->set_name("ActiveRagdoll");
  b->driven = false;
  b->own_view = false;
  b->ai_enabled = true;
  b->hold_full_detail(false);
  // Drawn when the body enters the scene.
  b->set_random_personality(true);
  b->set_personality(Personality::CURIOUS);
  return b;
}

const char* PlayerBody::lie_wish_name(LieWish w) {
  switch (w) {
    case LieWish::BACK:
      return "back";
    case LieWish::FRONT:
      return "front";
    case LieWish::NONE:
      break;
  }
  return "";
}

void PlayerBody::on_enter_tree() {
  const bool first = !built();
  ActiveRagdoll::on_enter_tree();
  if (!first) return;
  if (driven && std::isfinite(view_yaw)) set_facing(view_yaw);
  if (own_view) _hide_head();
}

void PlayerBody::append_tag(std::string& out) const {
  const int t = team();
  if (t >= 0 && t < int(TEAM_NAMES.size()) && in_players_hands()) {
    out += "YOU (";
    out += TEAM_NAMES[size_t(t)];
    out += ")";
    return;
  }
  ActiveRagdoll::append_tag(out);
}

// ---- taking over ----------------------------------------------------------------------------

void PlayerBody::take_over(bool on) {
  driven = on;
  own_view = on;
  ai_enabled = !on;
  hold_full_detail(on);
  move = glm::vec2(0.0f);
  sprint = crouch = false;
  want_hand = Hands{};
  melee_grip.clear();
  hold_at.reset();
  aim_down = raise_lying = lowered = false;
  ads = 0.0f;
  _reset_ground_aim();
  // The hands let go of what they hold, and the support hand of the fore-end, either way: a
  // new driver starts with free hands, and a mind knows nothing of them.
  for (Side side : SIDES) _let_go(side);
  _fore_remove();
  // A gun that a driven body's earlier hold left loose in the hand is welded again.
  if (WeaponPickup* g = gun.get(); g && !on && !gun_welded() && !changing_hands()) _grasp(g);
  if (on) {
    mode = Mode::WANDER;
    clear_goal();
    set_walk_target({});
    set_order(Order::NONE);
    view_yaw = facing();
    view_pitch = 0.0f;
    if (is_inside_tree()) _hide_head();
  } else {
    _bend = 0.0f;
    _squat = 0.0f;
    _lead_w = 0.0f;
    _grip_collide(true);
    _air_t = 0.0f;
    _idle_t = HANDED_BACK_IDLE;
    show_head();
  }
}

// ---- the eye and the aim --------------------------------------------------------------------

glm::vec3 PlayerBody::eye_point() const {
  if (const RigidBody* head = part(HEAD)) return head->global_transform().xform(EYE);
  return global_position() + glm::vec3(0.0f, 1.6f, 0.0f);
}

glm::vec3 PlayerBody::sight_eye(const WeaponRecord& w) {
  return {0.0f, -w.aim_y, -w.aim_z.value_or(WeaponRecord::DEFAULT_AIM_Z) * ADS_TUNE.reach};
}

Transform3D PlayerBody::_eye_frame() const {
  return Transform3D(Basis::from_euler({view_pitch, view_yaw, 0.0f}), eye_point());
}

std::optional<glm::vec3> PlayerBody::_eye_ray(float reach, uint32_t mask, PhysicsBody** met) const {
  PhysicsWorld* world = part(PELVIS) ? part(PELVIS)->physics_world() : nullptr;
  if (!world) return std::nullopt;
  const Transform3D view = _eye_frame();
  _exclude = _own_rids();
  RayQuery q;
  q.from = view.origin;
  q.to = view.origin - view.basis.z() * reach;
  q.mask = mask;
  q.exclude = _exclude;
  RayHit hit;
  if (!world->intersect_ray(q, hit) || !hit.body) return std::nullopt;
  if (met) *met = hit.body;
  return hit.position;
}

std::optional<glm::vec3> PlayerBody::_gun_target() {
  if (!driven) return RagdollGun::_gun_target();
  return _look_point();
}

std::optional<glm::vec3> PlayerBody::_look_point() const {
  if (lowered) return std::nullopt;
  if (const auto at = _eye_ray(AIM_FAR, AIM_MASK)) return at;
  const Transform3D view = _eye_frame();
  return view.origin - view.basis.z() * AIM_FAR;
}

const std::vector<const PhysicsBody*>& PlayerBody::_own_rids() const {
  _own_list.clear();
  for (const RigidBody* p : parts())
    if (p) _own_list.push_back(p);
  if (const WeaponPickup* g = gun.get()) _own_list.push_back(g);
  return _own_list;
}

void PlayerBody::shift_by(const glm::vec3& offset) {
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) return;
  for (RigidBody* p : parts()) {
    if (!p) continue;
    p->set_global_position(p->global_position() + offset);
    p->reset_interpolation();
  }
  if (WeaponPickup* g = gun.get()) g->set_global_position(g->global_position() + offset);
  _carry_steps(offset);
  _read_parts();
}

// ---- hiding the own looks -------------------------------------------------------------------

void PlayerBody::hide_looks(Node* root, std::vector<HiddenLook>& kept) {
  if (!root) return;
  if (auto* m = dynamic_cast<MeshInstance3D*>(root)) {
    const bool known =
        std::any_of(kept.begin(), kept.end(), [&](const HiddenLook& h) { return h.look == m; });
    // A look another list hides already is that list's to give back.
    if (!known && m->layers() != HIDE_LAYER) {
      kept.push_back({Handle<MeshInstance3D>(m), m->layers(), m->cast_shadow()});
      // The shadow passes draw every caster whatever its layers, so a caster moved off the
      // camera's layers still casts its shadow.
      m->set_layers(HIDE_LAYER);
    }
  }
  for (const auto& c : root->children()) hide_looks(c.get(), kept);
}

void PlayerBody::show_looks(std::vector<HiddenLook>& kept) {
  for (const HiddenLook& h : kept) {
    if (MeshInstance3D* m = h.look.get()) {
      m->set_layers(h.layers);
      m->set_cast_shadow(h.shadow);
    }
  }
  kept.clear();
}

namespace {

// How near (m) a look under `root`, as drawn `fraction` of a tick on, comes to `eye`; `reach`
// when none comes nearer. Measured in the world, so a scaled look counts its true size.
float nearest_look(const Node* root, const glm::vec3& eye, float reach, double fraction) {
  float best = reach;
  if (const auto* m = dynamic_cast<const MeshInstance3D*>(root); m && m->mesh() && m->is_visible()) {
    const Transform3D xf = m->interpolated_transform(fraction);
    const Aabb& box = m->mesh()->aabb();
    const glm::vec3 local = xf.affine_inverse().xform(eye);
    const glm::vec3 closest = glm::clamp(local, box.position, box.end());
    best = std::min(best, glm::distance(xf.xform(closest), eye));
  }
  for (const auto& c : root->children()) best = std::min(best, nearest_look(c.get(), eye, best, fraction));
  return best;
}

}  // namespace

void PlayerBody::hide_parts_at_eye(const glm::vec3& eye_at, float near_reach, double fraction) {
  const bool on_feet = state() == State::STAND || state() == State::STAGGER;
  const float reach = on_feet ? near_reach : std::max(near_reach, DOWN_CLEARANCE);
  for (int i = 0; i < PART_COUNT; ++i) {
    if (i == HEAD) continue;
    std::vector<HiddenLook>& kept = _eye_looks[size_t(i)];
    RigidBody* part = parts()[i];
    if (part && nearest_look(part, eye_at, reach, fraction) < reach) {
      hide_looks(part, kept);  // every frame: a look shown by another list since is taken too
    } else if (!kept.empty()) {
      show_looks(kept);
    }
  }
}

void PlayerBody::_hide_head() {
  if (RigidBody* head = part(HEAD)) hide_looks(head, _head_looks);
}

void PlayerBody::show_head() {
  show_looks(_head_looks);
}
