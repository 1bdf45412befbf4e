// RagdollPhysiology: the tissue layer. Parts tear through fixed stages (joint badly torn, hanging
// by tissue, severed, shredded), blades slice limbs across and chop chunks off, and nothing heals.

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/gib.h"
#include "game/health/hit_effects.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/pin_joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

namespace {

// ---------------------------------------------------------------- tuning
// A badly torn joint swings this much wider than its limits, plus some slack (rad).
constexpr float TORN_WIDEN = 1.5f;
constexpr float TORN_SLACK = 0.1f;
// A stump bleeding at least this much (ml/s) is arterial.
constexpr float STUMP_ARTERIAL = 14.0f;
// A piece whose centre lies closer than this to its cut (m) points along its own long axis.
constexpr float OUT_MIN = 0.01f;
// The blood of a severing: a heavy spray toward the piece, a lighter one back into the stump,
// and a mist; the wet sound of it (dB, pitch).
constexpr int SEVER_SPRAY_OUT = 26;
constexpr float SEVER_SPRAY_OUT_SPEED = 4.5f;
constexpr float SEVER_SPRAY_OUT_SIZE = 0.025f;
constexpr int SEVER_SPRAY_BACK = 14;
constexpr float SEVER_SPRAY_BACK_SPEED = 3.0f;
constexpr float SEVER_SPRAY_BACK_SIZE = 0.02f;
constexpr float SEVER_SPRAY_SPREAD = 0.6f;
constexpr int SEVER_MIST = 30;
constexpr float SEVER_MIST_SPEED = 3.0f;
constexpr float SEVER_DB = 4.0f;
constexpr float SEVER_PITCH = 0.75f;
// A severed limb's shock at full pain, the seconds the body stays alert, and the shock above
// which a standing body falls whatever it lost.
constexpr float SEVER_SHOCK = 0.2f;
constexpr float SEVER_ALERT_S = 10.0f;
constexpr float SEVER_FALLS_SHOCK = 0.6f;
// A sliced piece flies along the swing, tipped this much toward its side of the cut.
constexpr float SLICE_KICK_OUT = 0.3f;
// A chopped chunk's spray.
constexpr int CHOP_SPRAY = 8;
constexpr float CHOP_SPRAY_SPEED = 3.0f;
constexpr float CHOP_SPRAY_SPREAD = 0.5f;
constexpr float CHOP_SPRAY_SIZE = 0.02f;
// A burst flies away from the blast, lifted this much; worn gear flies off at 1-3 m/s.
constexpr float BURST_LIFT = 0.3f;
constexpr float GEAR_FLY_LO = 1.0f;
constexpr float GEAR_FLY_HI = 3.0f;
// A burst's blood grows with the part's size against a part of this half-diagonal (m).
constexpr float BURST_SIZE_REF = 0.15f;
constexpr float BURST_SPRAY_PER_SIZE = 30.0f;
constexpr float BURST_MIST_PER_SIZE = 40.0f;
constexpr int BURST_BLOOD_MIN = 10;
constexpr float BURST_SPEED = 6.0f;
constexpr float BURST_SPREAD = 0.9f;
constexpr float BURST_DROP = 0.03f;
constexpr float BURST_DB = 6.0f;
constexpr float BURST_PITCH = 0.6f;
// Flesh gibs of a burst part: a couple more than its volume holds, within bounds.
constexpr int GIBS_EXTRA = 2;
constexpr int GIBS_MIN = 3;
constexpr int GIBS_MAX = 8;
// Each box splits unevenly, within this share of its longest side.
constexpr float GIB_SPLIT_LO = 0.35f;
constexpr float GIB_SPLIT_HI = 0.65f;
// Share of gibs that show raw flesh outside; a limb's core gib (within this share of its half
// width) shows bone this often; gibs are a little smaller than their box.
constexpr float GIB_RAW = 0.35f;
constexpr float GIB_CORE = 0.5f;
constexpr float GIB_BONE = 0.7f;
constexpr float GIB_SHRINK = 0.92f;
// Gibs tilt (rad, sd), lean out from the centre, wander (sd), fly at 2-6 m/s and spin (rad/s sd).
constexpr float GIB_TILT = 0.15f;
constexpr float GIB_OUT = 0.6f;
constexpr float GIB_WANDER = 0.25f;
constexpr float GIB_SPEED_LO = 2.0f;
constexpr float GIB_SPEED_HI = 6.0f;
constexpr float GIB_SPIN = 12.0f;
// Each gib trails two drops a little slower than itself.
constexpr int GIB_DROPS = 2;
constexpr float GIB_DROP_SPEED = 0.85f;
constexpr float GIB_DROP_SPREAD = 0.12f;
constexpr float GIB_DROP_SIZE = 0.02f;
// Organ pieces: a box this many radii across, the brain in three, shrunk a little, of water's
// density (kg/m^3); they lean out, wander, fly at 1.5-5 m/s and spin like gibs.
constexpr float ORGAN_WIDTH = 1.7f;
constexpr int BRAIN_PIECES = 3;
constexpr float ORGAN_SHRINK = 0.95f;
constexpr float ORGAN_DENSITY = 1000.0f;
constexpr float ORGAN_OUT = 0.5f;
constexpr float ORGAN_WANDER = 0.3f;
constexpr float ORGAN_SPEED_LO = 1.5f;
constexpr float ORGAN_SPEED_HI = 5.0f;
constexpr float ORGAN_SPIN = 10.0f;
// An organ shorter than this (m) stands upright.
constexpr float ORGAN_AXIS_MIN = 0.001f;
// An axis this close to the view axis builds its frame on X instead.
constexpr float ORGAN_FRAME_FLIP = 0.9f;
// A trunk stump: a slab of flesh over most of the cut (shares of the part's width and depth,
// m thick) and a spine stub (m) toward the back.
constexpr float SLAB_WIDTH = 1.9f;
constexpr float SLAB_DEPTH = 1.85f;
constexpr float SLAB_THICK = 0.03f;
constexpr glm::vec3 SPINE_STUB{0.035f, 0.05f, 0.035f};
constexpr float SPINE_BACK = 0.55f;
// The stub stands this far (m) out of a slab on the piece's side; a slab this near the part's
// middle counts as on the upper side.
constexpr float SPINE_UP = 0.03f;
constexpr float SLAB_MIDDLE = 0.001f;
// A cut point on the surface within this (m) caps the surface itself.
constexpr float CAP_SLACK = 0.01f;
// A limb stump: a flattened flesh cap a little wider than the limb, a bone a third as wide
// standing a little proud of it.
constexpr float CAP_FLAT = 0.45f;
constexpr float CAP_WIDTH = 1.02f;
constexpr float CAP_BONE = 0.32f;
constexpr float CAP_BONE_OUT = 0.3f;
// A frame built on an axis this close to the view axis turns to X.
constexpr float CAP_FRAME_MIN = 0.1f;
// Spilled gut: where it leaves the belly (m), each link this much shorter than the last, its
// mass (kg), and the blood at its end.
constexpr float GUT_SPREAD = 0.05f;
constexpr float GUT_FRONT = -0.03f;
constexpr float GUT_TAPER = 0.08f;
constexpr float GUT_LINK_KG = 0.12f;
constexpr int GUT_SPRAY = 12;
constexpr float GUT_SPRAY_SPEED = 2.0f;
constexpr float GUT_SPRAY_SPREAD = 0.6f;
constexpr float GUT_SPRAY_SIZE = 0.02f;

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

RagdollPhysiology::PartList RagdollPhysiology::_piece_parts(int part) const {
  PartList out;
  const auto& parent = build_data().parent;
  for (int i = 0; i < PART_COUNT; ++i) {
    int at = i;
    while (at >= 0 && at != part) at = parent[size_t(at)];
    if (at == part) out.at[out.count++] = i;
  }
  return out;
}

void RagdollPhysiology::_tear(int part, float amount, const glm::vec3& from) {
  if (part < 0 || part >= PART_COUNT || !std::isfinite(amount) || amount < 0.0f || !parts()[part]) return;
  if (!has_tissue(part) || _blown[part]) return;
  const bool full = GameSettings::full_gore();
  if (!full && (cut(part) || part == ABDOMEN || part == CHEST)) return;
  // A tissue_mult of 0 makes the tissue paper-thin; a zero amount then tears nothing rather
  // than leaving the integrity not a number.
  const float drop = amount / (tissue_row(part).tissue * tissue_mult);
  if (!std::isnan(drop)) integrity[part] -= drop;
  if (integrity[part] <= _bits_at() && finite3(from) && full) {
    _blow_apart(part, from, SHRED_KICK);
    _log_event([&] { return _tagged() + ": " + PART_LABELS[size_t(part)] + " shredded"; });
    return;
  }
  if (cut(part)) return;
  if (integrity[part] <= 0.0f) {
    _sever(part);
  } else if (integrity[part] < HANG_AT && !hanging(part) && !trunk_or_head(part)) {
    _hang(part);
  } else if (integrity[part] < JOINT_TEAR_AT && !_joint_torn[part] && !trunk_or_head(part)) {
    _tear_joint(part);
  }
}

void RagdollPhysiology::_tear_joint(int part) {
  _joint_torn[part] = true;
  for (int i : _piece_parts(part)) _tissue_state().cap_limb(i, TORN_JOINT_CAP);
  if (Joint6DOF* j = joint(part)) {
    glm::vec3 lo = j->angular_lower_limit(), hi = j->angular_upper_limit();
    for (int axis = 0; axis < 3; ++axis) {
      const float mid = (lo[axis] + hi[axis]) * 0.5f;
      const float half = (hi[axis] - lo[axis]) * 0.5f * TORN_WIDEN + TORN_SLACK;
      lo[axis] = mid - half;
      hi[axis] = mid + half;
    }
    lo.y = std::max(lo.y, -Y_LIMIT_MAX);
    hi.y = std::min(hi.y, Y_LIMIT_MAX);
    j->set_angular_limits(lo, hi);
  }
  if (is_leg(part)) {
    const Side side = side_of_part(part);
    _tissue_state().set_leg_hp(side, std::min(leg_hp()[side], TORN_LEG_HP));
  }
  if (_attached(part))
    _log_event([&] { return _tagged() + ": " + JOINT_LABELS[size_t(part)] + " badly torn"; });
}

void RagdollPhysiology::_hang(int part) {
  _tissue_state().mark_hanging(part);
  for (int i : _piece_parts(part)) _tissue_state().set_limb_cap(i, 0.0f);
  if (Joint6DOF* j = joint(part))
    j->set_angular_limits(glm::vec3(-HANG_LIMIT, -Y_LIMIT_MAX, -HANG_LIMIT),
                          glm::vec3(HANG_LIMIT, Y_LIMIT_MAX, HANG_LIMIT));
  if (is_leg(part)) _tissue_state().set_leg_hp(side_of_part(part), 0.0f);
  if (_attached(part))
    _log_event([&] { return _tagged() + ": " + PART_LABELS[size_t(part)] + " hanging by tissue"; });
}

void RagdollPhysiology::_sever(int part, DeathCause cause, bool quiet, const std::optional<CutRecord>& cut) {
  assert(valid_part(part));
  RigidBody* body = parts()[part];
  if (!body || tissue().cut(part) || part == PELVIS) return;
  const glm::vec3 at = cut ? cut->at : body->global_transform().xform(joint_local(part));
  const bool was_attached = _attached(part);
  _free_joint(part);
  _tissue_state().mark_cut(part);
  _cut_order.push_back(part);
  integrity[part] = 0.0f;
  const PartList in_list = _piece_parts(part);
  const std::vector<int> piece(in_list.begin(), in_list.end());
  const PartMask in_piece = _cut_loose(piece);
  _wounds_to_piece(part, in_piece);
  _piece_blood[part] = tissue_row(part).piece_blood * std::max(blood(), 0.0f) / BLOOD_MAX;
  const glm::vec3 out = cut ? cut->out : _piece_out(body, at);
  // A tear leaves caps on both sides; a blade's cut has made its own faces.
  const int parent = build_data().parent[size_t(part)];
  if (!cut) {
    if (parent >= 0 && parts()[parent]) _stump_on(parts()[parent], parent, at, out, part_radius(part));
    _stump_on(body, part, at, -out, part_radius(part));
  }
  if (was_attached && !cut && parent >= 0 && parts()[parent])
    _open_stump_wound(parts()[parent], parent, part, at, out);
  _open_piece_wound(body, part, at, out);
  _sever_blood(part, at, out, quiet);
  if (!was_attached) return;
  if (!quiet) _sever_line(part);
  if (is_leg(part)) _tissue_state().set_leg_hp(side_of_part(part), 0.0f);
  if (_clutch_in(in_piece)) release_clutch();
  _on_severed(part, piece);
  if (!is_dead()) _sever_harm(part, cause);
}

void RagdollPhysiology::_free_joint(int part) {
  Joint6DOF* j = joint(part);
  if (!j) return;
  // The muscle table is rebuilt at once, so no servo pass meets the freed joint.
  _drop_joint(part);
  j->free_later();
  _muscle_table();
}

RagdollPhysiology::PartMask RagdollPhysiology::_cut_loose(const std::vector<int>& piece) {
  PartMask in_piece{};
  for (int i : piece) {
    in_piece[i] = true;
    _tissue_state().set_limb_cap(i, 0.0f);
  }
  // The piece collides with the body it left.
  for (int i : piece)
    for (int o = 0; o < PART_COUNT; ++o)
      if (!in_piece[o] && part(i) && part(o) && part(i)->has_collision_exception_with(part(o)))
        part(i)->remove_collision_exception_with(part(o));
  return in_piece;
}

void RagdollPhysiology::_wounds_to_piece(int part, const PartMask& in_piece) {
  for (const auto& w : _wounds) {
    const RigidBody* wb = w->body.get();
    if (!wb) continue;
    const int wp = _part_of(wb);
    if (wp >= 0 && in_piece[wp]) {
      w->detached = true;
      w->piece = part;
    }
  }
}

glm::vec3 RagdollPhysiology::_piece_out(const RigidBody* body, const glm::vec3& at) const {
  const glm::vec3 out = body->global_position() - at;
  return glm::length(out) > OUT_MIN ? glm::normalize(out)
                                    : glm::normalize(body->global_transform().basis.m[1]);
}

void RagdollPhysiology::_open_stump_wound(RigidBody* on, int on_part, int part, const glm::vec3& at,
                                          const glm::vec3& out) {
  const TissueRow& row = tissue_row(part);
  const Transform3D xf = on->global_transform();
  auto w = std::make_shared<WoundRecord>();
  w->body = on;
  w->local = xf.xform_inv(at);
  w->normal = glm::transpose(xf.basis.m) * out;
  w->rate = row.stump_bleed * bleed_mult;
  w->arterial = row.stump_bleed >= STUMP_ARTERIAL;
  w->severity = w->arterial ? WoundRecord::Severity::ARTERIAL : WoundRecord::Severity::HEAVY;
  w->part = on_part;
  _wounds.add(std::move(w));
}

void RagdollPhysiology::_open_piece_wound(RigidBody* body, int part, const glm::vec3& at,
                                          const glm::vec3& out) {
  const Transform3D xf = body->global_transform();
  auto w = std::make_shared<WoundRecord>();
  w->body = body;
  w->local = xf.xform_inv(at);
  w->normal = -(glm::transpose(xf.basis.m) * out);
  w->rate = tissue_row(part).stump_bleed * (bleeds_out() ? PIECE_DRAIN_HIGH : PIECE_DRAIN_LOW) * bleed_mult;
  w->severity = WoundRecord::Severity::SEVERED;
  w->part = part;
  w->detached = true;
  w->piece = part;
  _wounds.add(std::move(w));
}

void RagdollPhysiology::_sever_blood(int part, const glm::vec3& at, const glm::vec3& out, bool quiet) {
  HitEffects()
      .spray(at, out, SEVER_SPRAY_OUT, SEVER_SPRAY_OUT_SPEED, SEVER_SPRAY_SPREAD, SEVER_SPRAY_OUT_SIZE)
      .spray(at, -out, SEVER_SPRAY_BACK, SEVER_SPRAY_BACK_SPEED, SEVER_SPRAY_SPREAD, SEVER_SPRAY_BACK_SIZE)
      .emit();
  if ((part == ABDOMEN || part == CHEST) && !quiet) _spill_guts(part);
  HitEffects().mist(at, out, SEVER_MIST, SEVER_MIST_SPEED).play("flesh", at, SEVER_DB, SEVER_PITCH).emit();
}

void RagdollPhysiology::_sever_line(int part) {
  if (part == ABDOMEN || part == CHEST)
    _log_event(
        [&] { return _tagged() + ": torn in two " + (part == ABDOMEN ? "at the waist" : "under the ribs"); });
  else
    _log_event([&] { return _tagged() + ": " + PART_LABELS[size_t(part)] + " severed"; });
}

bool RagdollPhysiology::_clutch_in(const PartMask& in_piece) const {
  if (!clutch().active()) return false;
  const int hand = clutch().hand();
  const int held = _part_of(clutch().body().get());
  return (hand >= 0 && in_piece[hand]) || (held >= 0 && in_piece[held]);
}

void RagdollPhysiology::_sever_harm(int part, DeathCause cause) {
  if (trunk_or_head(part)) {
    death_cause = cause != DeathCause::NONE ? cause
                  : part == HEAD            ? DeathCause::DECAPITATION
                                            : DeathCause::BISECTED;
    _die(HEAD);
    return;
  }
  _tissue_state().add_shock(SEVER_SHOCK * pain_mult);
  _daze_at_least(std::min(pain_mult, 1.0f));
  _alarm(SEVER_ALERT_S);
  if ((state() == State::STAND || state() == State::STAGGER || state() == State::GETUP) &&
      (is_leg(part) || shock() > SEVER_FALLS_SHOCK))
    _fall();
}

void RagdollPhysiology::_carry(int part, const glm::vec3& kick) {
  for (int i : _piece_parts(part))
    if (parts()[i]) parts()[i]->set_linear_velocity(parts()[i]->linear_velocity() + kick);
}

glm::vec3 RagdollPhysiology::_kept_end(int part) const {
  const auto& parent = build_data().parent;
  for (int i = 0; i < PART_COUNT; ++i)
    if (parent[size_t(i)] == part && joint(i) && parts()[i])
      return parts()[i]->global_transform().xform(joint_local(i));
  return parts()[part] ? parts()[part]->global_position() : global_position();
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
  RigidBody* body = part >= 0 && part < PART_COUNT ? parts()[part] : nullptr;
  const int parent = body ? build_data().parent[size_t(part)] : -1;
  if (!body || parent < 0 || !parts()[parent] || cut(part) || !finite3(plane_point) ||
      !finite3(plane_normal) || glm::length(plane_normal) < Slicer::MIN_NORMAL)
    return false;
  const Slicer::Plane plane = plane_at(plane_point, plane_normal);
  const glm::vec3 anchor = body->global_transform().xform(joint_local(part));
  const float da = plane.distance(anchor);
  if (std::abs(da) < SLICE_NEAR) return false;
  // The part keeps the far end; the stump takes the anchor side.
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
  body->set_mass(std::max(mass * share, CUT_MIN_MASS));
  stump->set_mass(std::max(mass * (1.0f - share), CUT_MIN_MASS));
  // The cut's centre, and the side of the piece.
  const glm::vec3 out = plane.normal * (da > 0.0f ? -1.0f : 1.0f);
  const glm::vec3 centre = body->global_position();
  const glm::vec3 c = centre - plane.distance(centre) * plane.normal;
  // The stump hangs from the parent by a joint of its own.
  RigidBody* up = parts()[parent];
  stump->add_collision_exception_with(up);
  stump->set_meta("anchor", stump->global_transform().xform_inv(anchor));
  auto joint = std::make_unique<Joint6DOF>("J_" + std::string(PART_NAMES[size_t(part)]) + "_stump");
  Joint6DOF* j = add_child(std::move(joint));
  j->set_global_transform(Transform3D(up->global_transform().basis.orthonormalized(), anchor));
  j->set_bodies(up, stump);
  j->set_angular_limits(glm::vec3(-STUMP_SWING), glm::vec3(STUMP_SWING));
  const bool was_attached = _attached(part);
  _sever(part, DeathCause::NONE, false, CutRecord{c, out});
  // The body's side of the cut bleeds from the stump body.
  if (was_attached) _open_stump_wound(stump, parent, part, c, out);
  glm::vec3 kick = dir + SLICE_KICK_OUT * out;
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
  _raw_mats();
  auto made = std::make_unique<Gib>();
  made->prepare_cut(_flesh_mat, _bone_mat);
  Gib* gib = add_child(std::move(made));
  // A stump body has no bone line of its own.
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
  body->set_mass(std::max(mass * share, CUT_MIN_MASS));
  gib->set_mass(std::max(mass * (1.0f - share), CUT_MIN_MASS));
  gib->set_linear_velocity(body->linear_velocity());
  gib->set_angular_velocity(body->angular_velocity());
  gib->cut_done();
  // The chunk leaves away from the kept side; the blade hit lists it among the bodies it made.
  const glm::vec3 away = plane.distance(keep) >= 0.0f ? -plane.normal : plane.normal;
  gib->apply_central_impulse(away * gib->mass() * CHOP_KICK);
  HitEffects()
      .spray(gib->global_position(), away, CHOP_SPRAY, CHOP_SPRAY_SPEED, CHOP_SPRAY_SPREAD, CHOP_SPRAY_SIZE)
      .emit();
  return gib;
}

void RagdollPhysiology::_blow_apart(int part, const glm::vec3& origin, float kick) {
  RigidBody* body = part >= 0 && part < PART_COUNT ? parts()[part] : nullptr;
  if (!body || !has_tissue(part) || _blown[part] || !finite3(origin) || !std::isfinite(kick)) return;
  const Transform3D xf = body->global_transform().orthonormalized();
  const glm::vec3 lv = body->linear_velocity(), av = body->angular_velocity();
  _blown[part] = true;
  // The part comes off quietly, and so do the parts hanging from it.
  if (!cut(part)) _sever(part, DeathCause::BLOWN_APART, true);
  const auto& parent = build_data().parent;
  for (int i = 0; i < PART_COUNT; ++i)
    if (parent[size_t(i)] == part && !cut(i)) _sever(i, DeathCause::NONE, true);
  // Nothing of it is left to bleed.
  _wounds.drop_on(body);
  _piece_blood[part] = -1.0f;
  const glm::vec3 centre = xf.xform(block_xf(part).origin);
  const glm::vec3 to = centre - origin;
  const glm::vec3 away = (glm::length(to) < OUT_MIN ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(to)) +
                         glm::vec3(0.0f, BURST_LIFT, 0.0f);
  // Worn gear flies off as bodies of its own.
  const glm::vec3 off = glm::normalize(away);
  std::vector<MeshInstance3D*> gear;
  for (const auto& child : body->children())
    if (auto* mesh = dynamic_cast<MeshInstance3D*>(child.get()))
      if (std::find(GEAR_NAMES.begin(), GEAR_NAMES.end(), mesh->name()) != GEAR_NAMES.end())
        gear.push_back(mesh);
  for (MeshInstance3D* mesh : gear) _knock_off(mesh, lv + off * _rng.randf_range(GEAR_FLY_LO, GEAR_FLY_HI));
  _gibs(part, xf, lv, av, off, kick);
  _organ_gibs(part, xf, lv, off, kick);
  const float k = glm::length(block_half(part)) / BURST_SIZE_REF;
  HitEffects()
      .spray(centre, away, int(BURST_SPRAY_PER_SIZE * k) + BURST_BLOOD_MIN, BURST_SPEED, BURST_SPREAD,
             BURST_DROP)
      .mist(centre, away, int(BURST_MIST_PER_SIZE * k) + BURST_BLOOD_MIN, BURST_SPEED)
      .play("flesh", centre, BURST_DB, BURST_PITCH)
      .emit();
  // The part stays in `parts`, hidden and out of every collision.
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
  return std::clamp(int(v / GIB_VOLUME) + GIBS_EXTRA, GIBS_MIN, GIBS_MAX);
}

void RagdollPhysiology::_gibs(int part, const Transform3D& xf, const glm::vec3& lv, const glm::vec3& av,
                              const glm::vec3& away, float kick) {
  RigidBody* body = parts()[part];
  const glm::vec3 h = block_half(part);
  const float volume = 8.0f * h.x * h.y * h.z;
  if (!(volume > 0.0f)) return;
  _raw_mats();
  // The outer material: the part's look mesh, else raw flesh.
  std::shared_ptr<Material> skin = _flesh_mat;
  for (const auto& child : body->children()) {
    const auto* mesh = dynamic_cast<const MeshInstance3D*>(child.get());
    if (mesh && (mesh->layers() & Slicer::BODY_LAYER) && mesh->material_override()) {
      skin = mesh->material_override();
      break;
    }
  }
  const bool limb = build_data().rows[size_t(part)].kind == PartShape::CAPSULE || part == HEAD;
  // Split the block, the largest box across its longest axis each time.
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
    const float t = _rng.randf_range(GIB_SPLIT_LO, GIB_SPLIT_HI);
    const float lo = b.centre[axis] - b.size[axis] * 0.5f;
    Box first = b, second = b;
    first.size[axis] = b.size[axis] * t;
    first.centre[axis] = lo + first.size[axis] * 0.5f;
    second.size[axis] = b.size[axis] * (1.0f - t);
    second.centre[axis] = lo + first.size[axis] + second.size[axis] * 0.5f;
    boxes[big] = first;
    boxes.push_back(second);
  }
  // One gib per box, flying out of the part along the blast with the part's own motion.
  for (const Box& box : boxes) {
    const glm::vec3 p = box.centre;
    const bool raw = _rng.randf() < GIB_RAW;
    const bool bone =
        limb && std::abs(p.x) < GIB_CORE * h.x && std::abs(p.z) < GIB_CORE * h.z && _rng.randf() < GIB_BONE;
    auto made = std::make_unique<Gib>();
    made->set_mass(std::max(body->mass() * box.size.x * box.size.y * box.size.z / volume, CUT_MIN_MASS));
    made->setup(box.size * GIB_SHRINK, raw ? _flesh_mat : skin, _flesh_mat, bone ? _bone_mat : nullptr, -p,
                _rng);
    Gib* gib = add_child(std::move(made));
    const glm::vec3 tilt(_rng.randfn(0.0f, GIB_TILT), _rng.randfn(0.0f, GIB_TILT),
                         _rng.randfn(0.0f, GIB_TILT));
    const Basis turn = xf.basis * Basis(glm::quat(tilt));
    gib->set_global_transform(Transform3D(turn, xf.xform(p)));
    const glm::vec3 rp = xf.basis.m * p;
    const glm::vec3 out = glm::length(rp) > 1e-6f ? glm::normalize(rp) : glm::vec3(0.0f);
    glm::vec3 fly = away + GIB_OUT * out +
                    glm::vec3(_rng.randfn(0.0f, GIB_WANDER), _rng.randfn(0.0f, GIB_WANDER),
                              _rng.randfn(0.0f, GIB_WANDER));
    fly = glm::length(fly) > 1e-6f ? glm::normalize(fly) : away;
    const float speed = _rng.randf_range(GIB_SPEED_LO, GIB_SPEED_HI) * kick;
    gib->set_linear_velocity(lv + glm::cross(av, rp) + fly * speed);
    gib->set_angular_velocity(
        glm::vec3(_rng.randfn(0.0f, GIB_SPIN), _rng.randfn(0.0f, GIB_SPIN), _rng.randfn(0.0f, GIB_SPIN)));
    HitEffects()
        .spray(gib->global_position(), fly, GIB_DROPS, GIB_DROP_SPEED * speed, GIB_DROP_SPREAD, GIB_DROP_SIZE)
        .emit();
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
    // A frame along the organ.
    glm::vec3 axis = organ.b - organ.a;
    axis = glm::length(axis) < ORGAN_AXIS_MIN ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(axis);
    glm::vec3 side = std::abs(axis.z) >= ORGAN_FRAME_FLIP ? glm::cross(axis, glm::vec3(1, 0, 0))
                                                          : glm::cross(axis, glm::vec3(0, 0, -1));
    side = glm::normalize(side);
    const Basis frame(side, axis, glm::normalize(glm::cross(side, axis)));
    // A box around it, the brain cut across into pieces.
    const glm::vec3 size(ORGAN_WIDTH * organ.r, glm::length(organ.b - organ.a) + ORGAN_WIDTH * organ.r,
                         ORGAN_WIDTH * organ.r);
    const int n = organ.kind == K::BRAIN ? BRAIN_PIECES : 1;
    const glm::vec3 piece(size.x / float(n), size.y, size.z);
    // The spine and brainstem show as bone.
    const std::shared_ptr<Material> mat =
        organ.kind == K::SPINE || organ.kind == K::BRAINSTEM ? _bone_mat : _organ_mat(organ.kind);
    const glm::vec3 mid = (organ.a + organ.b) * 0.5f;
    for (int k = 0; k < n; ++k) {
      const glm::vec3 c = mid + frame.m[0] * ((float(k) - float(n - 1) * 0.5f) * piece.x);
      auto made = std::make_unique<Gib>();
      made->set_mass(std::max(piece.x * piece.y * piece.z * ORGAN_DENSITY, Gib::CUT_MIN_MASS));
      made->setup(piece * ORGAN_SHRINK, mat, mat, nullptr, -c, _rng);
      Gib* gib = add_child(std::move(made));
      gib->set_global_transform(Transform3D(Basis(xf.basis.m * frame.m), xf.xform(c)));
      const glm::vec3 rc = xf.basis.m * c;
      const glm::vec3 out = glm::length(rc) > 1e-6f ? glm::normalize(rc) : glm::vec3(0.0f);
      glm::vec3 fly = away + ORGAN_OUT * out +
                      glm::vec3(_rng.randfn(0.0f, ORGAN_WANDER), _rng.randfn(0.0f, ORGAN_WANDER),
                                _rng.randfn(0.0f, ORGAN_WANDER));
      fly = glm::length(fly) > 1e-6f ? glm::normalize(fly) : away;
      gib->set_linear_velocity(lv + fly * _rng.randf_range(ORGAN_SPEED_LO, ORGAN_SPEED_HI) * kick);
      gib->set_angular_velocity(glm::vec3(_rng.randfn(0.0f, ORGAN_SPIN), _rng.randfn(0.0f, ORGAN_SPIN),
                                          _rng.randfn(0.0f, ORGAN_SPIN)));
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
  const glm::vec3 local = xf.xform_inv(at);
  const glm::vec3 surface = _closest_on_part(part, local);
  auto add = [body](SurfaceArrays arrays, const std::shared_ptr<Material>& mat, const Transform3D& t) {
    auto node = std::make_unique<MeshInstance3D>("Stump", PrimitiveMesh::make(std::move(arrays)));
    node->set_material_override(mat);
    node->set_transform(t);
    node->set_layers(Slicer::BODY_LAYER);
    body->add_child(std::move(node));
  };
  // The trunk parts get a flat slab of flesh and a spine stub.
  if (part == PELVIS || part == ABDOMEN || part == CHEST) {
    const glm::vec3 h = block_half(part);
    add(PrimitiveMesh::box({SLAB_WIDTH * h.x, SLAB_THICK, SLAB_DEPTH * h.z}), _flesh_mat,
        Transform3D(glm::vec3(0.0f, surface.y, 0.0f)));
    const float sign = std::abs(surface.y) <= SLAB_MIDDLE ? 1.0f : (surface.y > 0.0f ? 1.0f : -1.0f);
    add(PrimitiveMesh::box(SPINE_STUB), _bone_mat,
        Transform3D(glm::vec3(0.0f, surface.y + SPINE_UP * sign, SPINE_BACK * h.z)));
    return;
  }
  // A cut point well outside the shape caps its nearest surface point.
  glm::vec3 point = local, toward = glm::transpose(xf.basis.m) * out;
  if (glm::distance(local, surface) > CAP_SLACK) {
    point = surface;
    toward = local - surface;
  }
  // A flattened flesh cap and a bone standing out of it.
  const glm::vec3 y = glm::normalize(toward);
  glm::vec3 x = glm::cross(y, glm::vec3(0, 0, -1));
  if (glm::length(x) < CAP_FRAME_MIN) x = glm::cross(y, glm::vec3(1, 0, 0));
  x = glm::normalize(x);
  const glm::vec3 z = glm::cross(x, y);
  const Basis frame(x, y, z);
  Basis flat = frame;
  flat.m[1] *= CAP_FLAT;
  add(PrimitiveMesh::sphere(CAP_WIDTH * r), _flesh_mat, Transform3D(flat, point));
  add(PrimitiveMesh::sphere(CAP_BONE * r), _bone_mat, Transform3D(frame, point + y * CAP_BONE_OUT * r));
}

void RagdollPhysiology::_spill_guts(int cut) {
  RigidBody* belly = part(ABDOMEN);
  if (!belly) return;
  const std::shared_ptr<Material> gut_mat = _organ_mat(Anatomy::Kind::GUT);
  // Out of the belly's bottom when it was cut off, out of its top when the chest was.
  const Transform3D xf = belly->global_transform();
  const float down = cut == ABDOMEN ? -1.0f : 1.0f;
  const glm::vec3 dir = glm::normalize(xf.basis.m[1]) * down;
  glm::vec3 end =
      xf.xform(glm::vec3(_rng.randf_range(-GUT_SPREAD, GUT_SPREAD), down * block_half(ABDOMEN).y, GUT_FRONT));
  // A chain of links pinned end to end.
  RigidBody* prev = belly;
  for (int k = 0; k < GUT_LINKS; ++k) {
    const glm::vec3 size = GUT_LINK * (1.0f - GUT_TAPER * float(k));
    auto made = std::make_unique<Gib>();
    made->keep = true;
    made->set_mass(GUT_LINK_KG);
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
  HitEffects().spray(end, dir, GUT_SPRAY, GUT_SPRAY_SPEED, GUT_SPRAY_SPREAD, GUT_SPRAY_SIZE).emit();
}
