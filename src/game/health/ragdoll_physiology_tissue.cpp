// RagdollPhysiology: the tissue layer. Parts tear through fixed stages (joint badly torn, hanging
// by tissue, severed, shredded), blades slice limbs across and chop chunks off, and nothing heals.

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/health/gib.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/pin_joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

namespace {

bool finite3(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool is_leg(int part) {
  return part >= RagdollBody::R_THIGH && part <= RagdollBody::L_FOOT;
}

// Every limb part sits right before its left twin, so the right ones are the even indices.
Side side_of_part(int part) {
  return part % 2 == 0 ? Side::R : Side::L;
}

bool trunk_or_head(int part) {
  return part == RagdollBody::HEAD || part == RagdollBody::ABDOMEN || part == RagdollBody::CHEST;
}

Slicer::Plane plane_at(const glm::vec3& point, const glm::vec3& normal) {
  Slicer::Plane plane;
  plane.normal = glm::normalize(normal);
  plane.d = glm::dot(plane.normal, point);
  return plane;
}

}  // namespace

float RagdollPhysiology::_bits_at() const {
  return 1.0f - (1.0f + SHRED_AT) * std::clamp(shred_at, 0.0f, SHRED_AT) / SHRED_AT;
}

std::vector<int> RagdollPhysiology::_piece_parts(int part) const {
  std::vector<int> out;
  const auto& parent = build_data().parent;
  for (int i = 0; i < PART_COUNT; ++i) {
    int at = i;
    while (at >= 0 && at != part) at = parent[size_t(at)];
    if (at == part) out.push_back(i);
  }
  return out;
}

void RagdollPhysiology::_tear(int part, float amount, const glm::vec3& from) {
  if (part < 0 || part >= PART_COUNT || !std::isfinite(amount) || amount < 0.0f || !parts[part]) return;
  if (!has_tissue(part) || _blown[part]) return;
  const bool full = GameSettings::full_gore();
  if (!full && (_cut[part] || part == ABDOMEN || part == CHEST)) return;
  // A tissue_mult of 0 makes the tissue paper-thin; a zero amount then tears nothing rather
  // than leaving the integrity not a number.
  const float drop = amount / (tissue_row(part).tissue * tissue_mult);
  if (!std::isnan(drop)) integrity[part] -= drop;
  if (integrity[part] <= _bits_at() && finite3(from) && full) {
    _blow_apart(part, from, SHRED_KICK);
    Game::get().log_event(tag() + ": " + PART_LABELS[size_t(part)] + " shredded");
    return;
  }
  if (_cut[part]) return;
  if (integrity[part] <= 0.0f) {
    _sever(part);
  } else if (integrity[part] < HANG_AT && !_hanging[part] && !trunk_or_head(part)) {
    _hang(part);
  } else if (integrity[part] < JOINT_TEAR_AT && !_joint_torn[part] && !trunk_or_head(part)) {
    _tear_joint(part);
  }
}

void RagdollPhysiology::_tear_joint(int part) {
  _joint_torn[part] = true;
  for (int i : _piece_parts(part)) limb_cap[i] = std::min(limb_cap[i], TORN_JOINT_CAP);
  if (Joint6DOF* j = joints[part]) {
    glm::vec3 lo = j->angular_lower_limit(), hi = j->angular_upper_limit();
    for (int axis = 0; axis < 3; ++axis) {
      const float mid = (lo[axis] + hi[axis]) * 0.5f;
      const float half = (hi[axis] - lo[axis]) * 0.5f * 1.5f + 0.1f;
      lo[axis] = mid - half;
      hi[axis] = mid + half;
    }
    lo.y = std::max(lo.y, -Y_LIMIT_MAX);
    hi.y = std::min(hi.y, Y_LIMIT_MAX);
    j->set_angular_limits(lo, hi);
  }
  if (is_leg(part)) {
    float& hp = leg_hp[side_of_part(part)];
    hp = std::min(hp, TORN_LEG_HP);
  }
  if (_attached(part)) Game::get().log_event(tag() + ": " + JOINT_LABELS[size_t(part)] + " badly torn");
}

void RagdollPhysiology::_hang(int part) {
  _hanging[part] = true;
  for (int i : _piece_parts(part)) limb_cap[i] = 0.0f;
  if (Joint6DOF* j = joints[part])
    j->set_angular_limits(glm::vec3(-HANG_LIMIT, -Y_LIMIT_MAX, -HANG_LIMIT),
                          glm::vec3(HANG_LIMIT, Y_LIMIT_MAX, HANG_LIMIT));
  if (is_leg(part)) leg_hp[side_of_part(part)] = 0.0f;
  if (_attached(part)) Game::get().log_event(tag() + ": " + PART_LABELS[size_t(part)] + " hanging by tissue");
}

void RagdollPhysiology::_sever(int part, DeathCause cause, bool quiet, const std::optional<CutRecord>& cut) {
  assert(valid_part(part));
  RigidBody* body = parts[part];
  if (!body || _cut[part] || part == PELVIS) return;
  // 1.
  const glm::vec3 at = cut ? cut->at : body->global_transform().xform(joint_local(part));
  const bool was_attached = _attached(part);
  // 2. The muscle table is rebuilt at once, so no servo pass meets the freed joint.
  if (Joint6DOF* j = joints[part]) {
    _drop_joint(part);
    j->free_later();
    _muscle_table();
  }
  _cut[part] = true;
  _cut_order.push_back(part);
  _hanging[part] = false;
  integrity[part] = 0.0f;
  // 3.
  const std::vector<int> piece = _piece_parts(part);
  std::array<bool, PART_COUNT> in_piece{};
  for (int i : piece) {
    in_piece[i] = true;
    limb_cap[i] = 0.0f;
  }
  for (int i : piece)
    for (int o = 0; o < PART_COUNT; ++o)
      if (!in_piece[o] && parts[i] && parts[o] && parts[i]->has_collision_exception_with(parts[o]))
        parts[i]->remove_collision_exception_with(parts[o]);
  // 4.
  for (const auto& w : _wounds) {
    const RigidBody* wb = w->body.get();
    if (!wb) continue;
    const int wp = _part_of(wb);
    if (wp >= 0 && in_piece[wp]) {
      w->detached = true;
      w->piece = part;
    }
  }
  // 5.
  const TissueRow& row = tissue_row(part);
  _piece_blood[part] = row.piece_blood * std::max(blood, 0.0f) / BLOOD_MAX;
  // 6.
  glm::vec3 out = body->global_position() - at;
  out = glm::length(out) > 0.01f ? glm::normalize(out) : glm::normalize(body->global_transform().basis.m[1]);
  if (cut) out = cut->out;
  // 7. A tear leaves caps on both sides.
  const int up_part = build_data().parent[size_t(part)];
  if (!cut) {
    if (up_part >= 0 && parts[up_part]) _stump_on(parts[up_part], up_part, at, out, part_radius(part));
    _stump_on(body, part, at, -out, part_radius(part));
  }
  // 8. Wounds.
  const int parent = build_data().parent[size_t(part)];
  using Sev = WoundRecord::Severity;
  if (was_attached && !cut && parent >= 0 && parts[parent]) {
    const Transform3D pxf = parts[parent]->global_transform();
    auto w = std::make_shared<WoundRecord>();
    w->body = parts[parent];
    w->local = pxf.xform_inv(at);
    w->normal = glm::transpose(pxf.basis.m) * out;
    w->rate = row.stump_bleed * bleed_mult;
    w->arterial = row.stump_bleed >= 14.0f;
    w->severity = w->arterial ? Sev::ARTERIAL : Sev::HEAVY;
    w->part = parent;
    _wounds.push_back(w);
  }
  {
    const Transform3D xf = body->global_transform();
    auto w = std::make_shared<WoundRecord>();
    w->body = body;
    w->local = xf.xform_inv(at);
    w->normal = -(glm::transpose(xf.basis.m) * out);
    w->rate = row.stump_bleed * (bleeds_out() ? PIECE_DRAIN_HIGH : PIECE_DRAIN_LOW) * bleed_mult;
    w->severity = Sev::SEVERED;
    w->part = part;
    w->detached = true;
    w->piece = part;
    _wounds.push_back(w);
  }
  // 9.
  Blood& bl = Blood::get();
  bl.spray(at, out, 26, 4.5f, 0.6f, 0.025f);
  bl.spray(at, -out, 14, 3.0f, 0.6f, 0.02f);
  if ((part == ABDOMEN || part == CHEST) && !quiet) _spill_guts(part);
  bl.mist(at, out, 30, 3.0f);
  Sfx::get().play_at("flesh", at, 4.0f, 0.75f);
  // 10.
  if (!was_attached) return;
  // 11.
  if (!quiet) {
    if (part == ABDOMEN || part == CHEST)
      Game::get().log_event(tag() + ": torn in two " + (part == ABDOMEN ? "at the waist" : "under the ribs"));
    else
      Game::get().log_event(tag() + ": " + PART_LABELS[size_t(part)] + " severed");
  }
  // 12.
  if (is_leg(part)) leg_hp[side_of_part(part)] = 0.0f;
  if (clutch().active() &&
      ((clutch().hand() >= 0 && in_piece[clutch().hand()]) ||
       (_part_of(clutch().body().get()) >= 0 && in_piece[_part_of(clutch().body().get())])))
    release_clutch();
  _on_severed(part, piece);
  // 13.
  if (is_dead()) return;
  if (trunk_or_head(part)) {
    death_cause = cause != DeathCause::NONE ? cause
                  : part == HEAD            ? DeathCause::DECAPITATION
                                            : DeathCause::BISECTED;
    _die(HEAD);
    return;
  }
  // 14.
  shock = std::min(shock + 0.2f * pain_mult, 1.0f);
  _daze_at_least(std::min(pain_mult, 1.0f));
  _alarm(10.0f);
  if ((state == State::STAND || state == State::STAGGER || state == State::GETUP) &&
      (is_leg(part) || shock > 0.6f))
    _fall();
}

void RagdollPhysiology::_carry(int part, const glm::vec3& kick) {
  for (int i : _piece_parts(part))
    if (parts[i]) parts[i]->set_linear_velocity(parts[i]->linear_velocity() + kick);
}

glm::vec3 RagdollPhysiology::_kept_end(int part) const {
  const auto& parent = build_data().parent;
  for (int i = 0; i < PART_COUNT; ++i)
    if (parent[size_t(i)] == part && joints[i] && parts[i])
      return parts[i]->global_transform().xform(joint_local(i));
  return parts[part] ? parts[part]->global_position() : global_position();
}

std::optional<Slicer::BoneAxis> RagdollPhysiology::_bone_axis(int part) const {
  if (part < 0 || part >= PART_COUNT) return std::nullopt;
  const Tissue kind = TISSUE_OF[size_t(part)];
  if (kind != Tissue::UPPERARM && kind != Tissue::FOREARM && kind != Tissue::THIGH && kind != Tissue::SHIN)
    return std::nullopt;
  return Slicer::BoneAxis{block_xf(part).origin, glm::vec3(0.0f, 1.0f, 0.0f)};
}

RigidBody* RagdollPhysiology::_bit_body(RigidBody* body, int part) {
  auto bit = std::make_unique<RigidBody>(std::string(PART_NAMES[size_t(part)]) + "_stump");
  bit->set_collision_layer(body->collision_layer());
  bit->set_collision_mask(body->collision_mask());
  bit->set_linear_damping(body->linear_damping());
  bit->set_angular_damping(body->angular_damping());
  bit->set_friction(body->friction());
  bit->set_bounce(body->bounce());
  bit->set_can_sleep(false);
  bit->set_meta("ragdoll", id());
  bit->set_meta("part", std::string(PART_NAMES[size_t(part)]));
  bit->set_meta("bit", true);
  RigidBody* b = add_child(std::move(bit));
  b->set_global_transform(body->global_transform());
  b->set_linear_velocity(body->linear_velocity());
  b->set_angular_velocity(body->angular_velocity());
  blade_spawned.push_back(b);
  return b;
}

bool RagdollPhysiology::_slice_off(int part, const glm::vec3& plane_point, const glm::vec3& plane_normal,
                                   const glm::vec3& dir) {
  RigidBody* body = part >= 0 && part < PART_COUNT ? parts[part] : nullptr;
  const int parent = body ? build_data().parent[size_t(part)] : -1;
  if (!body || parent < 0 || !parts[parent] || _cut[part] || !finite3(plane_point) ||
      !finite3(plane_normal) || glm::length(plane_normal) < Slicer::MIN_NORMAL)
    return false;
  // 1.
  const Slicer::Plane plane = plane_at(plane_point, plane_normal);
  const glm::vec3 anchor = body->global_transform().xform(joint_local(part));
  const float da = plane.distance(anchor);
  if (std::abs(da) < SLICE_NEAR) return false;
  // 2. The part keeps the far end; the stump takes the anchor side.
  const float mass = body->mass();
  _raw_mats();
  RigidBody* stump = _bit_body(body, part);
  const float share = Slicer::split(body, plane, anchor - 2.0f * da * plane.normal, stump, _flesh_mat,
                                    _bone_mat, _bone_axis(part));
  if (share < 0.0f) {
    std::erase_if(blade_spawned, [stump](const Handle<RigidBody>& h) { return h.get() == stump; });
    remove_child(stump);
    return false;
  }
  // 3.
  body->set_mass(std::max(mass * share, CUT_MIN_MASS));
  stump->set_mass(std::max(mass * (1.0f - share), CUT_MIN_MASS));
  // 4.
  const glm::vec3 out = plane.normal * (da > 0.0f ? -1.0f : 1.0f);
  const glm::vec3 centre = body->global_position();
  const glm::vec3 c = centre - plane.distance(centre) * plane.normal;
  // 5.
  RigidBody* up = parts[parent];
  stump->add_collision_exception_with(up);
  stump->set_meta("anchor", stump->global_transform().xform_inv(anchor));
  auto joint = std::make_unique<Joint6DOF>("J_" + std::string(PART_NAMES[size_t(part)]) + "_stump");
  Joint6DOF* j = add_child(std::move(joint));
  j->set_global_transform(Transform3D(up->global_transform().basis.orthonormalized(), anchor));
  j->set_bodies(up, stump);
  j->set_angular_limits(glm::vec3(-STUMP_SWING), glm::vec3(STUMP_SWING));
  // 6.
  const bool was_attached = _attached(part);
  _sever(part, DeathCause::NONE, false, CutRecord{c, out});
  // 7.
  if (was_attached) {
    const TissueRow& row = tissue_row(part);
    const Transform3D sxf = stump->global_transform();
    auto w = std::make_shared<WoundRecord>();
    w->body = stump;
    w->local = sxf.xform_inv(c);
    w->normal = glm::transpose(sxf.basis.m) * out;
    w->rate = row.stump_bleed * bleed_mult;
    w->arterial = row.stump_bleed >= 14.0f;
    w->severity = w->arterial ? WoundRecord::Severity::ARTERIAL : WoundRecord::Severity::HEAVY;
    w->part = parent;
    _wounds.push_back(w);
  }
  // 8.
  glm::vec3 kick = dir + 0.3f * out;
  kick = glm::length(kick) > 1e-6f ? glm::normalize(kick) : out;
  _carry(part, kick * BLADE_KICK);
  return true;
}

RigidBody* RagdollPhysiology::_split_off(RigidBody* body, const glm::vec3& plane_point,
                                         const glm::vec3& plane_normal, const glm::vec3& keep) {
  if (!body || !finite3(plane_point) || !finite3(plane_normal) || !finite3(keep) ||
      glm::length(plane_normal) < Slicer::MIN_NORMAL)
    return nullptr;
  const Slicer::Plane plane = plane_at(plane_point, plane_normal);
  // 1.
  _raw_mats();
  auto made = std::make_unique<Gib>();
  made->prepare_cut(_flesh_mat, _bone_mat);
  Gib* gib = add_child(std::move(made));
  // 2. A stump body has no bone line of its own.
  std::optional<Slicer::BoneAxis> axis;
  if (!body->has_meta("bit") && body->has_meta("part")) {
    const MetaValue& v = body->get_meta("part");
    if (const auto* name = std::get_if<std::string>(&v)) axis = _bone_axis(part_index(*name));
  }
  const float mass = body->mass();
  const float share = Slicer::split(body, plane, keep, gib, _flesh_mat, _bone_mat, axis);
  if (share < 0.0f) {
    remove_child(gib);
    return nullptr;
  }
  // 3.
  body->set_mass(std::max(mass * share, CUT_MIN_MASS));
  gib->set_mass(std::max(mass * (1.0f - share), CUT_MIN_MASS));
  gib->set_linear_velocity(body->linear_velocity());
  gib->set_angular_velocity(body->angular_velocity());
  gib->cut_done();
  // 4.
  const glm::vec3 away = plane.distance(keep) >= 0.0f ? -plane.normal : plane.normal;
  gib->apply_central_impulse(away * gib->mass() * CHOP_KICK);
  // 5. The blade hit lists the chunk among the bodies it made.
  Blood::get().spray(gib->global_position(), away, 8, 3.0f, 0.5f, 0.02f);
  return gib;
}

void RagdollPhysiology::_blow_apart(int part, const glm::vec3& origin, float kick) {
  RigidBody* body = part >= 0 && part < PART_COUNT ? parts[part] : nullptr;
  if (!body || !has_tissue(part) || _blown[part] || !finite3(origin) || !std::isfinite(kick)) return;
  // 1.
  const Transform3D xf = body->global_transform().orthonormalized();
  const glm::vec3 lv = body->linear_velocity(), av = body->angular_velocity();
  _blown[part] = true;
  // 2.
  if (!_cut[part]) _sever(part, DeathCause::BLOWN_APART, true);
  const auto& parent = build_data().parent;
  for (int i = 0; i < PART_COUNT; ++i)
    if (parent[size_t(i)] == part && !_cut[i]) _sever(i, DeathCause::NONE, true);
  // 3.
  std::erase_if(_wounds, [body](const std::shared_ptr<WoundRecord>& w) { return w->body.get() == body; });
  _piece_blood[part] = -1.0f;
  // 4.
  const glm::vec3 centre = xf.xform(block_xf(part).origin);
  const glm::vec3 to = centre - origin;
  const glm::vec3 away = (glm::length(to) < 0.01f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(to)) +
                         glm::vec3(0.0f, 0.3f, 0.0f);
  // 5. Worn gear flies off as bodies of its own.
  const glm::vec3 off = glm::normalize(away);
  std::vector<MeshInstance3D*> gear;
  for (const auto& child : body->children())
    if (auto* mesh = dynamic_cast<MeshInstance3D*>(child.get()))
      if (std::find(GEAR_NAMES.begin(), GEAR_NAMES.end(), mesh->name()) != GEAR_NAMES.end())
        gear.push_back(mesh);
  for (MeshInstance3D* mesh : gear) _knock_off(mesh, lv + off * _rng.randf_range(1.0f, 3.0f));
  // 6.
  _gibs(part, xf, lv, av, off, kick);
  _organ_gibs(part, xf, lv, off, kick);
  // 7.
  const float k = glm::length(block_half(part)) / 0.15f;
  Blood& bl = Blood::get();
  bl.spray(centre, away, int(30.0f * k) + 10, 6.0f, 0.9f, 0.03f);
  bl.mist(centre, away, int(40.0f * k) + 10, 6.0f);
  Sfx::get().play_at("flesh", centre, 6.0f, 0.6f);
  // 8. The part stays in `parts`, hidden and out of every collision.
  body->hide();
  body->set_collision_layer(0);
  body->set_collision_mask(0);
  body->set_gravity_scale(0.0f);
  body->set_linear_velocity(glm::vec3(0.0f));
  body->set_angular_velocity(glm::vec3(0.0f));
  Handle<RigidBody> held = body;
  if (Scene* sc = scene())
    sc->call_deferred([held] {
      if (RigidBody* b = held.get()) b->set_frozen(true);
    });
}

int RagdollPhysiology::_gib_count(int part) const {
  const glm::vec3 h = block_half(part);
  const float v = 8.0f * h.x * h.y * h.z;
  return std::clamp(int(v / GIB_VOLUME) + 2, 3, 8);
}

void RagdollPhysiology::_gibs(int part, const Transform3D& xf, const glm::vec3& lv, const glm::vec3& av,
                              const glm::vec3& away, float kick) {
  RigidBody* body = parts[part];
  const glm::vec3 h = block_half(part);
  const float volume = 8.0f * h.x * h.y * h.z;
  if (!(volume > 0.0f)) return;
  _raw_mats();
  // 1. The outer material: the part's look mesh, else raw flesh.
  std::shared_ptr<Material> skin = _flesh_mat;
  for (const auto& child : body->children()) {
    const auto* mesh = dynamic_cast<const MeshInstance3D*>(child.get());
    if (mesh && (mesh->layers() & Slicer::BODY_LAYER) && mesh->material_override()) {
      skin = mesh->material_override();
      break;
    }
  }
  const bool limb = build_data().rows[size_t(part)].kind == PartShape::CAPSULE || part == HEAD;
  // 2-3. Split the block, the largest box across its longest axis each time.
  struct Box {
    glm::vec3 centre, size;
  };
  std::vector<Box> boxes = {{block_xf(part).origin, h * 2.0f}};
  const int n = _gib_count(part);
  while (int(boxes.size()) < n) {
    size_t big = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].size.x * boxes[i].size.y * boxes[i].size.z >
          boxes[big].size.x * boxes[big].size.y * boxes[big].size.z)
        big = i;
    Box b = boxes[big];
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (b.size[a] > b.size[axis]) axis = a;
    const float t = _rng.randf_range(0.35f, 0.65f);
    const float lo = b.centre[axis] - b.size[axis] * 0.5f;
    Box first = b, second = b;
    first.size[axis] = b.size[axis] * t;
    first.centre[axis] = lo + first.size[axis] * 0.5f;
    second.size[axis] = b.size[axis] * (1.0f - t);
    second.centre[axis] = lo + first.size[axis] + second.size[axis] * 0.5f;
    boxes[big] = first;
    boxes.push_back(second);
  }
  // 4-6.
  for (const Box& box : boxes) {
    const glm::vec3 p = box.centre;
    const bool raw = _rng.randf() < 0.35f;
    const bool bone = limb && std::abs(p.x) < 0.5f * h.x && std::abs(p.z) < 0.5f * h.z && _rng.randf() < 0.7f;
    auto made = std::make_unique<Gib>();
    made->set_mass(std::max(body->mass() * box.size.x * box.size.y * box.size.z / volume, CUT_MIN_MASS));
    made->setup(box.size * 0.92f, raw ? _flesh_mat : skin, _flesh_mat, bone ? _bone_mat : nullptr, -p, _rng);
    Gib* gib = add_child(std::move(made));
    const glm::vec3 tilt(_rng.randfn(0.0f, 0.15f), _rng.randfn(0.0f, 0.15f), _rng.randfn(0.0f, 0.15f));
    const Basis turn = xf.basis * Basis(glm::quat(tilt));
    gib->set_global_transform(Transform3D(turn, xf.xform(p)));
    const glm::vec3 rp = xf.basis.m * p;
    const glm::vec3 out = glm::length(rp) > 1e-6f ? glm::normalize(rp) : glm::vec3(0.0f);
    glm::vec3 fly = away + 0.6f * out +
                    glm::vec3(_rng.randfn(0.0f, 0.25f), _rng.randfn(0.0f, 0.25f), _rng.randfn(0.0f, 0.25f));
    fly = glm::length(fly) > 1e-6f ? glm::normalize(fly) : away;
    const float speed = _rng.randf_range(2.0f, 6.0f) * kick;
    gib->set_linear_velocity(lv + glm::cross(av, rp) + fly * speed);
    gib->set_angular_velocity(
        glm::vec3(_rng.randfn(0.0f, 12.0f), _rng.randfn(0.0f, 12.0f), _rng.randfn(0.0f, 12.0f)));
    Blood::get().spray(gib->global_position(), fly, 2, 0.85f * speed, 0.12f, 0.02f);
    _blow_gibs.push_back(gib);
  }
}

void RagdollPhysiology::_organ_gibs(int part, const Transform3D& xf, const glm::vec3& lv,
                                    const glm::vec3& away, float kick) {
  if (!anatomy) return;
  using K = Anatomy::Kind;
  _raw_mats();
  for (const Anatomy::Organ& organ : anatomy->organs) {
    if (organ.part != part || organ.kind == K::ARTERY || organ.kind == K::BONE) continue;
    // 1.
    glm::vec3 axis = organ.b - organ.a;
    axis = glm::length(axis) < 0.001f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(axis);
    glm::vec3 side = std::abs(axis.z) >= 0.9f ? glm::cross(axis, glm::vec3(1, 0, 0))
                                              : glm::cross(axis, glm::vec3(0, 0, -1));
    side = glm::normalize(side);
    const Basis frame(side, axis, glm::normalize(glm::cross(side, axis)));
    // 2.
    const glm::vec3 size(1.7f * organ.r, glm::length(organ.b - organ.a) + 1.7f * organ.r, 1.7f * organ.r);
    const int n = organ.kind == K::BRAIN ? 3 : 1;
    const glm::vec3 piece(size.x / float(n), size.y, size.z);
    // 3.
    const std::shared_ptr<Material> mat =
        organ.kind == K::SPINE || organ.kind == K::BRAINSTEM ? _bone_mat : _organ_mat(organ.kind);
    const glm::vec3 mid = (organ.a + organ.b) * 0.5f;
    for (int k = 0; k < n; ++k) {
      const glm::vec3 c = mid + frame.m[0] * ((float(k) - float(n - 1) * 0.5f) * piece.x);
      auto made = std::make_unique<Gib>();
      made->set_mass(std::max(piece.x * piece.y * piece.z * 1000.0f, Gib::CUT_MIN_MASS));
      made->setup(piece * 0.95f, mat, mat, nullptr, -c, _rng);
      Gib* gib = add_child(std::move(made));
      gib->set_global_transform(Transform3D(Basis(xf.basis.m * frame.m), xf.xform(c)));
      const glm::vec3 rc = xf.basis.m * c;
      const glm::vec3 out = glm::length(rc) > 1e-6f ? glm::normalize(rc) : glm::vec3(0.0f);
      glm::vec3 fly = away + 0.5f * out +
                      glm::vec3(_rng.randfn(0.0f, 0.3f), _rng.randfn(0.0f, 0.3f), _rng.randfn(0.0f, 0.3f));
      fly = glm::length(fly) > 1e-6f ? glm::normalize(fly) : away;
      gib->set_linear_velocity(lv + fly * _rng.randf_range(1.5f, 5.0f) * kick);
      gib->set_angular_velocity(
          glm::vec3(_rng.randfn(0.0f, 10.0f), _rng.randfn(0.0f, 10.0f), _rng.randfn(0.0f, 10.0f)));
      gib->set_meta("organ", std::string(Anatomy::kind_name(organ.kind)));
      _blow_gibs.push_back(gib);
    }
  }
}

glm::vec3 RagdollPhysiology::_closest_on_part(int part, const glm::vec3& local) const {
  const BodyRow& row = build_data().rows[size_t(part)];
  switch (row.kind) {
    case PartShape::BOX:
      return glm::clamp(local, -row.size * 0.5f, row.size * 0.5f);
    case PartShape::CAPSULE: {
      const float r = row.size.x, reach = std::max(row.size.y * 0.5f - r, 0.0f);
      const glm::vec3 axis(0.0f, std::clamp(local.y, -reach, reach), 0.0f);
      const glm::vec3 off = local - axis;
      return glm::length(off) > r ? axis + glm::normalize(off) * r : local;
    }
    case PartShape::SPHERE:
    default: {
      const float r = row.size.x;
      return glm::length(local) > r ? glm::normalize(local) * r : local;
    }
  }
}

void RagdollPhysiology::_stump_on(RigidBody* body, int part, const glm::vec3& at, const glm::vec3& out,
                                  float r) {
  if (!body || !finite3(at) || !finite3(out) || !(r > 0.0f)) return;
  _raw_mats();
  const Transform3D xf = body->global_transform();
  // 1.
  const glm::vec3 local = xf.xform_inv(at);
  const glm::vec3 surface = _closest_on_part(part, local);
  auto add = [body](SurfaceArrays arrays, const std::shared_ptr<Material>& mat, const Transform3D& t) {
    auto node = std::make_unique<MeshInstance3D>("Stump", PrimitiveMesh::make(std::move(arrays)));
    node->set_material_override(mat);
    node->set_transform(t);
    node->set_layers(Slicer::BODY_LAYER);
    body->add_child(std::move(node));
  };
  // 2. The trunk parts get a flat slab of flesh and a spine stub.
  if (part == PELVIS || part == ABDOMEN || part == CHEST) {
    const glm::vec3 h = block_half(part);
    add(PrimitiveMesh::box({1.9f * h.x, 0.03f, 1.85f * h.z}), _flesh_mat,
        Transform3D(glm::vec3(0.0f, surface.y, 0.0f)));
    const float sign = std::abs(surface.y) <= 0.001f ? 1.0f : (surface.y > 0.0f ? 1.0f : -1.0f);
    add(PrimitiveMesh::box({0.035f, 0.05f, 0.035f}), _bone_mat,
        Transform3D(glm::vec3(0.0f, surface.y + 0.03f * sign, 0.55f * h.z)));
    return;
  }
  // 3. A cut point well outside the shape caps its nearest surface point.
  glm::vec3 point = local, facing = glm::transpose(xf.basis.m) * out;
  if (glm::distance(local, surface) > 0.01f) {
    point = surface;
    facing = local - surface;
  }
  // 4.
  const glm::vec3 y = glm::normalize(facing);
  glm::vec3 x = glm::cross(y, glm::vec3(0, 0, -1));
  if (glm::length(x) < 0.1f) x = glm::cross(y, glm::vec3(1, 0, 0));
  x = glm::normalize(x);
  const glm::vec3 z = glm::cross(x, y);
  const Basis frame(x, y, z);
  Basis flat = frame;
  flat.m[1] *= 0.45f;
  add(PrimitiveMesh::sphere(1.02f * r), _flesh_mat, Transform3D(flat, point));
  add(PrimitiveMesh::sphere(0.32f * r), _bone_mat, Transform3D(frame, point + y * 0.3f * r));
}

void RagdollPhysiology::_spill_guts(int cut) {
  RigidBody* belly = parts[ABDOMEN];
  if (!belly) return;
  const std::shared_ptr<Material> gut_mat = _organ_mat(Anatomy::Kind::GUT);
  // 1. Out of the belly's bottom when it was cut off, out of its top when the chest was.
  const Transform3D xf = belly->global_transform();
  const float down = cut == ABDOMEN ? -1.0f : 1.0f;
  const glm::vec3 dir = glm::normalize(xf.basis.m[1]) * down;
  glm::vec3 end = xf.xform(glm::vec3(_rng.randf_range(-0.05f, 0.05f), down * block_half(ABDOMEN).y, -0.03f));
  // 2.
  RigidBody* prev = belly;
  for (int k = 0; k < GUT_LINKS; ++k) {
    const glm::vec3 size = GUT_LINK * (1.0f - 0.08f * float(k));
    auto made = std::make_unique<Gib>();
    made->keep = true;
    made->set_mass(0.12f);
    made->setup(size, gut_mat, gut_mat, nullptr, glm::vec3(0.0f, 1.0f, 0.0f), _rng);
    Gib* link = add_child(std::move(made));
    link->set_global_transform(Transform3D(xf.basis.orthonormalized(), end + dir * (size.y * 0.5f)));
    link->set_linear_velocity(belly->linear_velocity());
    link->add_collision_exception_with(prev);
    if (prev != belly) link->add_collision_exception_with(belly);
    auto pin = std::make_unique<PinJoint>("GutPin");
    PinJoint* j = add_child(std::move(pin));
    j->set_global_transform(Transform3D(Basis(), end));
    j->set_bodies(prev, link);
    end += dir * size.y;
    prev = link;
    _gut_links.push_back(link);
  }
  // 3.
  Blood::get().spray(end, dir, 12, 2.0f, 0.6f, 0.02f);
}
