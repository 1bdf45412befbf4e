// Bullets, blades and blasts: the push, the armour, the organs on the path, the wound, the blood
// and the reaction. Blows are in ragdoll_physiology.cpp.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/health/anatomy.h"
#include "game/health/blood.h"
#include "game/health/gib.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"

namespace {

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A direction, point or normal a hit can work with.
bool usable_dir(const glm::vec3& v) {
  return finite(v) && glm::length(v) > 1e-6f;
}

bool is_leg(int part) {
  using B = RagdollBody;
  return part == B::R_THIGH || part == B::L_THIGH || part == B::R_SHIN || part == B::L_SHIN ||
         part == B::R_FOOT || part == B::L_FOOT;
}

bool is_torso(int part) {
  return part == RagdollBody::PELVIS || part == RagdollBody::ABDOMEN || part == RagdollBody::CHEST;
}

// The side of a limb part (its name starts "r_" or "l_"); the trunk and the head count as right.
Side side_of(int part) {
  return RagdollBody::PART_NAMES[size_t(part)][0] == 'l' ? Side::L : Side::R;
}

std::string joined(const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
  return out;
}

}  // namespace

void RagdollPhysiology::_bit_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal,
                                 const glm::vec3& dir, float impulse) {
  body->apply_impulse(dir * impulse, point - body->global_position());
  Blood& blood = Blood::get();
  blood.wound(body, point, normal);
  blood.spray(point, normal - 0.3f * dir, 6, 2.5f, 0.5f, 0.015f);
  Sfx::get().play_at("flesh", point, -4.0f);
}

RagdollPhysiology::BulletExit RagdollPhysiology::bullet_hit(RigidBody* body, const glm::vec3& point,
                                                            const glm::vec3& normal, const glm::vec3& dir_in,
                                                            const CaliberRecord& cal_in, bool first_of_shot) {
  const BulletExit stopped{false, point, 0.0f};
  if (!body || !finite(point) || !usable_dir(normal) || !usable_dir(dir_in)) return stopped;
  const glm::vec3 dir = glm::normalize(dir_in);
  const int part = _part_of(body);
  // 1. A loose piece of this body.
  if (part < 0) {
    if (body->has_meta("bit") && body->has_meta("ragdoll") && body->meta_object<Node>("ragdoll") == this)
      _bit_hit(body, point, normal, dir, cal_in.impulse);
    return stopped;
  }
  CaliberRecord cal = cal_in;
  Blood& blood = Blood::get();
  Sfx& sfx = Sfx::get();
  Game& game = Game::get();
  // 2. Push and wobble.
  body->apply_impulse(dir * cal.impulse, point - body->global_position());
  _jiggle(part, dir, cal.impulse * JIGGLE_BULLET);
  // 3. Flinch.
  if (RigidBody* chest = parts[CHEST]) {
    _flinch_from(chest->global_transform().basis.xform_inv(dir));
    chest->apply_torque_impulse(glm::vec3(_rng.randfn(), _rng.randfn(), _rng.randfn()) * cal.impulse * 0.02f);
  }
  _flinch_by(std::clamp(cal.impulse * 0.12f + 0.5f, 0.4f, 1.2f));
  const float p = _pain();
  const Transform3D xf = body->global_transform();
  // 4. Armour, asked only of the layers worn.
  if ((outfit().vest || outfit().helmet) && _attached(part)) {
    const glm::vec3 local = xf.xform_inv(point);
    const glm::vec3 local_n = xf.basis.xform_inv(normal);
    const std::string_view pname = PART_NAMES[size_t(part)];
    const Gear::Zone zone =
        Gear::hit_zone(pname, local, local_n, Gear::part_center(pname), {outfit().vest, outfit().helmet});
    if (zone != Gear::Zone::NONE) {
      Gear::ArmorVerdict verdict = Gear::armor(zone, cal, plates);
      if (verdict.stopped) {
        const float dmg = cal.damage * dmg_mult[part] * Gear::BLUNT;
        health -= dmg;
        _part_hurt(part, dmg);
        shock = std::min(shock + dmg * 0.004f * p, 1.0f);
        _daze((cal.impulse * HIT_STUN_IMPULSE + dmg * HIT_STUN_DMG) * p);
        _sap_strength(0.1f * p, 0.2f);
        _rush(0.33f);
        _on_shot(point, dir);
        blood.sparks(point, normal);
        sfx.play_at("hit", point, -4.0f);
        if (_armor_logged < 0.0f || _age - _armor_logged > ARMOR_LOG_GAP) {
          _armor_logged = _age;
          game.log_event(tag() + ": " + cal.name + " round stopped by the " + verdict.by);
        }
        _react_to_stopped_hit(part, point, dir);
        return stopped;
      }
      if (verdict.cal) cal = *verdict.cal;
    }
  }
  // 5. Exit search: the first surface of this part seen from beyond it.
  bool has_exit = false;
  glm::vec3 exit_pos{0.0f};
  if (World3D* world = world3d()) {
    RayQuery ray;
    ray.from = point + EXIT_RAY_FAR * dir;
    ray.to = point + EXIT_RAY_NEAR * dir;
    ray.mask = L_RAGDOLL;
    // Parts lying against this one (an arm across the chest) or bodies behind it would hide its
    // far side from the backward ray: they are skipped until this part's surface is met.
    std::vector<const PhysicsBody*> others;
    ray.exclude = others;
    RayHit hit;
    for (int tries = 0; tries < EXIT_RAY_TRIES; ++tries) {
      if (!world->service<PhysicsWorld>().intersect_ray(ray, hit)) break;
      if (hit.body == body) {
        has_exit = true;
        exit_pos = hit.position;
        break;
      }
      others.push_back(hit.body);
      ray.exclude = others;
    }
  }
  // 6. How far it goes.
  const float thickness = has_exit ? glm::distance(point, exit_pos) : NO_EXIT_DEPTH;
  const float pen = cal.pen;
  const bool exits = has_exit && pen > thickness;
  const glm::vec3 end = exits ? exit_pos : point + dir * std::min(pen, thickness);
  // 7. The path through the organs.
  std::vector<Anatomy::Organ*> met;
  if (anatomy) {
    anatomy->add_path(body, point, end, first_of_shot);
    met = anatomy->trace(part, xf.xform_inv(point), xf.xform_inv(end));
  }
  // 8, 9. Damage, and the tissue tears before the body is hurt.
  const float dmg = cal.damage * dmg_mult[part];
  const float tear = cal.tear ? *cal.tear : 0.6f + 0.4f * cal.spray;
  _tear(part, cal.damage * tear, point - dir);
  // 10. The tear took the part off (or it was off already).
  if (!_attached(part)) {
    blood.wound(body, point, normal);
    blood.spray(point, normal - 0.3f * dir, 6, 2.5f, 0.5f, 0.015f);
    sfx.play_at("flesh", point, -2.0f);
    return stopped;
  }
  // 11, 12. Hurt.
  health -= dmg;
  _part_hurt(part, dmg);
  shock = std::min(shock + dmg * 0.004f * p, 1.0f);
  _daze((cal.impulse * HIT_STUN_IMPULSE + dmg * HIT_STUN_DMG) * p);
  const float pc = std::min(p, 1.0f);
  _set_limb_strength(part, glm::mix(0.5f, 0.1f, pc));
  const int parent = build_data().parent[size_t(part)];
  if (parent >= 0) _weaken_limb(parent, glm::mix(0.7f, 0.4f, pc));
  _sap_strength(0.25f * p, 0.2f);
  _rush(ADRENALINE_HIT);
  _on_shot(point, dir);
  // 13. Legs.
  if (is_leg(part)) {
    leg_hp[side_of(part)] -= dmg / 80.0f;
    _daze(LEG_HIT_STUN * p);
  }
  // 14. The wound and the organs.
  float rate = 1.0f + 0.06f * dmg;
  bool arterial = false;
  std::string organ_id;
  last_hit.clear();
  for (Anatomy::Organ* o : met) {
    const auto [bleed, art] = _organ_hit(*o, cal, p);
    last_hit.push_back(o->label);
    if (bleed > rate) {
      rate = bleed;
      organ_id = o->id;
    }
    arterial = arterial || art;
  }
  if (met.empty()) last_hit = {PART_LABELS[size_t(part)]};
  if (anatomy) anatomy->show_labels(parts, met);
  // 15. The record (only while the list is short; `_add_wound` checks it).
  _add_wound(part, body, xf.xform_inv(point), xf.basis.xform_inv(normal), rate, arterial, organ_id);
  // 16. Blood and sound.
  const float s = cal.spray;
  blood.wound(body, point, normal, 0.09f);
  blood.mist(point, -0.5f * dir + 0.5f * normal, 14, 2.0f);
  blood.spray(point, normal - 0.3f * dir, 6, 2.5f, 0.5f, 0.015f);
  if (exits) {
    blood.wound(body, end, dir, 0.07f + 0.05f * s);
    blood.mist(end, dir, int(25.0f * s), 3.5f + 2.5f * s);
    blood.spray(end, dir, int(26.0f * s), 4.0f + 4.0f * s, 0.3f, 0.02f + 0.01f * s);
  }
  sfx.play_at("flesh", point, -2.0f);
  // 17. The log of the organs.
  if (!met.empty()) game.log_event(tag() + ": " + joined(last_hit) + " (" + cal.name + ")");
  // 18. The reaction, or death.
  if (!is_dead()) {
    _on_hit_seen(point, dir);
    if (_pending_instant) {
      _die(HEAD);
    } else if (health <= 0.0f) {
      death_cause = DeathCause::TRAUMA;
      _die(part);
    } else {
      if (part == CHEST || part == ABDOMEN || part == PELVIS || part == R_THIGH || part == L_THIGH)
        _start_clutch(body, point);
      if (state == State::STAND && stun > STAGGER_STUN) _enter(State::STAGGER);
    }
  }
  // 19.
  return {exits, end, std::max(pen - thickness, 0.0f)};
}

std::pair<float, bool> RagdollPhysiology::_organ_hit(Anatomy::Organ& o, const CaliberRecord& cal, float p) {
  using K = Anatomy::Kind;
  const bool soft = o.kind == K::LUNG || o.kind == K::LIVER || o.kind == K::GUT;
  o.hp -= cal.organ * (soft ? 0.6f : o.kind == K::BONE ? BONE_TOUGH : 1.0f);
  Game& game = Game::get();
  switch (o.kind) {
    case K::BRAIN:
      death_cause = DeathCause::HEADSHOT;
      _pending_instant = true;
      return {0.0f, false};
    case K::BRAINSTEM:
      death_cause = DeathCause::BRAINSTEM;
      _pending_instant = true;
      return {0.0f, false};
    case K::HEART:
      heart_ok = false;
      game.log_event(tag() + ": heart hit");
      return {90.0f, true};
    case K::LUNG: {
      const Anatomy::Organ* r = anatomy ? anatomy->get_organ("lung_r") : nullptr;
      const Anatomy::Organ* l = anatomy ? anatomy->get_organ("lung_l") : nullptr;
      const float hr = r ? r->hp : 1.0f, hl = l ? l->hp : 1.0f;
      lung_func = 0.5f * (std::clamp(hr, 0.0f, 1.0f) + std::clamp(hl, 0.0f, 1.0f));
      if (hr < 0.5f && hl < 0.5f) game.log_event(tag() + ": double lung shot");
      return {6.0f, false};
    }
    case K::LIVER:
      return {22.0f, false};
    case K::KIDNEY:
      return {12.0f, false};
    case K::GUT:
      shock = std::min(shock + 0.25f * p, 1.0f);
      return {5.0f, false};
    case K::ARTERY:
      return {artery_bleed(o.id), true};
    case K::SPINE:
      if (!paralyzed) {
        paralyzed = true;
        game.log_event(tag() + ": spinal cord injury - legs paralysed");
      }
      return {0.0f, false};
    case K::BONE:
      if (o.hp <= 0.3f) _break_bone(o);
      return {0.0f, false};
  }
  return {0.0f, false};
}

void RagdollPhysiology::_break_bone(const Anatomy::Organ& bone) {
  if (bone.part == PELVIS) {
    for (Side side : SIDES) leg_hp[side] *= 0.3f;
  } else if (bone.part >= 0 && bone.part < PART_COUNT) {
    // The part and everything hanging from it.
    const auto& parent = build_data().parent;
    for (int i = 0; i < PART_COUNT; ++i) {
      int at = i;
      while (at >= 0 && at != bone.part) at = parent[size_t(at)];
      if (at == bone.part) limb_cap[i] = 0.08f;
    }
    if (bone.id.ends_with("femur") || bone.id.ends_with("tibia")) leg_hp[side_of(bone.part)] = 0.0f;
  }
  Game::get().log_event(tag() + ": " + bone.label + " fractured");
}

// ---------------------------------------------------------------- the katana

void RagdollPhysiology::_blade_stopped(RigidBody* body, int part, const glm::vec3& point,
                                       const glm::vec3& normal, const glm::vec3& dir, Gear::Zone zone) {
  body->apply_impulse(dir * BLADE.impulse, point - body->global_position());
  const float p = _pain();
  const float dmg = BLADE.damage * dmg_mult[part] * Gear::BLUNT;
  health -= dmg;
  _part_hurt(part, dmg);
  _daze((BLADE.impulse * HIT_STUN_IMPULSE + dmg * HIT_STUN_DMG) * p);
  _rush(0.33f);
  Blood::get().sparks(point, normal);
  Sfx::get().play_at("clang", point, -2.0f, 1.15f);
  Game::get().log_event(tag() + ": katana stopped by the " +
                        (zone == Gear::Zone::HELMET ? "helmet" : "plate carrier"));
  _react_to_stopped_hit(part, point, dir);
}

void RagdollPhysiology::_react_to_stopped_hit(int part, const glm::vec3& point, const glm::vec3& dir) {
  if (is_dead()) return;
  _on_hit_seen(point, dir);
  if (health <= 0.0f) {
    death_cause = DeathCause::TRAUMA;
    _die(part);
  } else if (state == State::STAND && stun > STAGGER_STUN) {
    _enter(State::STAGGER);
  }
}

bool RagdollPhysiology::blade_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal,
                                  const glm::vec3& dir_in, const glm::vec3& plane_in) {
  blade_spawned.clear();
  // The shreds and guts a cut throws out are gibs of this body made during the call; they
  // count among the bodies it made, so that the blade does not strike them again.
  struct NewGibs {
    RagdollPhysiology& r;
    std::vector<ObjectId> before;
    explicit NewGibs(RagdollPhysiology& owner) : r(owner) {
      for (const auto& c : r.children())
        if (dynamic_cast<const Gib*>(c.get())) before.push_back(c->id());
    }
    ~NewGibs() {
      for (const auto& c : r.children()) {
        auto* g = dynamic_cast<Gib*>(c.get());
        if (!g || std::find(before.begin(), before.end(), g->id()) != before.end()) continue;
        if (std::find(r.blade_spawned.begin(), r.blade_spawned.end(), g) == r.blade_spawned.end())
          r.blade_spawned.emplace_back(g);
      }
    }
  } new_gibs(*this);
  if (!body || !finite(point) || !usable_dir(normal) || !usable_dir(dir_in) || !finite(plane_in)) return true;
  const glm::vec3 dir = glm::normalize(dir_in);
  // A plane normal too short to point anywhere cuts nothing: the blade only stabs.
  const bool has_plane = glm::length(plane_in) >= 1e-6f;
  const glm::vec3 plane = has_plane ? glm::normalize(plane_in) : glm::vec3(0.0f, 1.0f, 0.0f);
  Sfx& sfx = Sfx::get();
  const int part = _part_of(body);
  // 1. A loose piece.
  if (part < 0) {
    if (!body->has_meta("bit") || !body->has_meta("ragdoll") || body->meta_object<Node>("ragdoll") != this)
      return true;
    if (has_plane) {
      const auto* anchor = std::get_if<glm::vec3>(&body->get_meta("anchor"));
      const glm::vec3 keep = anchor ? body->global_transform().xform(*anchor) : body->global_position();
      if (RigidBody* chunk = _split_off(body, point, plane, keep)) blade_spawned.push_back(chunk);
    }
    _bit_hit(body, point, normal, dir, BLADE.impulse);
    sfx.play_at("slice", point, -2.0f, _rng.randf_range(0.9f, 1.1f));
    return true;
  }
  // 2. Armour: any worn layer that covers the point stops the blade.
  if (_attached(part) && (outfit().vest || outfit().helmet)) {
    const Transform3D xf = body->global_transform();
    const std::string_view pname = PART_NAMES[size_t(part)];
    const Gear::Zone zone = Gear::hit_zone(pname, xf.xform_inv(point), xf.basis.xform_inv(normal),
                                           Gear::part_center(pname), {outfit().vest, outfit().helmet});
    if (zone != Gear::Zone::NONE) {
      _blade_stopped(body, part, point, normal, dir, zone);
      return false;
    }
  }
  // 3-6. The cut: a loose part is split, a limb across is sliced off, the pelvis tears the body
  // in two at the waist, a lengthwise cut takes a slab off a head, hand or foot.
  bool cut = false;
  if (has_plane) {
    const Basis basis = body->global_transform().basis;
    const glm::vec3 axis = glm::normalize(part == R_FOOT || part == L_FOOT ? basis.m[2] : basis.m[1]);
    const bool across = std::abs(glm::dot(axis, plane)) > BLADE_ACROSS;
    const bool torso = is_torso(part);
    if (_cut[part] || _blown[part]) {
      // An already loose part: its piece is split, keeping the side of a still-jointed child.
      if (RigidBody* chunk = _split_off(body, point, plane, _kept_end(part))) {
        blade_spawned.push_back(chunk);
        cut = true;
      }
    } else if (across && (GameSettings::full_gore() || !torso) &&
               !(torso && _age - _torso_sliced < BLADE_TORSO_T)) {
      if (part == PELVIS) {
        // Torn at the waist by just what the abdomen has left.
        const bool was_cut = _cut[ABDOMEN];
        const float whole = integrity[ABDOMEN] * tissue_row(ABDOMEN).tissue * tissue_mult + 0.01f;
        _tear(ABDOMEN, whole, glm::vec3(NAN));
        cut = !was_cut && _cut[ABDOMEN];
        if (cut) {
          const auto& parent = build_data().parent;
          for (int i = 0; i < PART_COUNT; ++i) {
            int at = i;
            while (at >= 0 && at != ABDOMEN) at = parent[size_t(at)];
            if (at == ABDOMEN && parts[i])
              parts[i]->set_linear_velocity(parts[i]->linear_velocity() + dir * BLADE_KICK);
          }
        }
      } else {
        cut = _slice_off(part, point, plane, dir);
      }
      if (torso && cut) _torso_sliced = _age;
    } else if (!across && std::find(LEAF_PARTS.begin(), LEAF_PARTS.end(), part) != LEAF_PARTS.end()) {
      // Lengthwise on a head, hand or foot: a slab comes off, the joint side stays; not a cut.
      if (RigidBody* slab = _split_off(body, point, plane, body->global_transform().xform(joint_local(part))))
        blade_spawned.push_back(slab);
    }
  }
  // 7. Not cut: a stab.
  if (!cut) {
    bullet_hit(body, point, normal, dir, BLADE);
    sfx.play_at("slice", point, -2.0f, _rng.randf_range(0.9f, 1.1f));
    return true;
  }
  // 8. Cut.
  Blood& blood = Blood::get();
  blood.spray(point, dir + 0.3f * normal, 22, 4.5f, 0.45f, 0.02f);
  blood.mist(point, dir, 18, 2.5f);
  sfx.play_at("slice", point, 0.0f, _rng.randf_range(0.9f, 1.1f));
  if (!is_dead()) {
    _rush(0.55f);
    _on_hit_seen(point, dir);
  }
  return true;
}

// ---------------------------------------------------------------- blasts

void RagdollPhysiology::blast(const glm::vec3& origin, float k, float tear) {
  if (!finite(origin) || !std::isfinite(k) || !std::isfinite(tear) || !built()) return;
  k = std::clamp(k, 0.0f, 1.0f);
  tear = std::max(tear, 0.0f);
  // 1.
  const float reach = BLAST_TEAR_R * std::cbrt(tear);
  // 2.
  for (int i = 0; i < PART_COUNT; ++i)
    if (RigidBody* b = parts[i]) _jiggle(i, b->global_position() - origin, JIGGLE_MAX * k);
  _blast_spin(origin, k);
  // 3. Tearing and bursting.
  std::vector<std::string> burst;
  bool trunk_burst = false;
  for (int i = 0; i < PART_COUNT; ++i) {
    if (!has_tissue(i) || _blown[i] || !parts[i] || reach <= 0.0f) continue;
    const float d = glm::distance(parts[i]->global_position(), origin);
    const float kp = std::pow(std::clamp(1.0f - d / reach, 0.0f, 1.0f), 2.0f);
    if (kp <= 0.0f) continue;
    const float amount = BLAST_TEAR * tear * kp * _rng.randf_range(0.8f, 1.2f);
    if (GameSettings::full_gore() && amount >= BLOW_APART * tissue_row(i).tissue * tissue_mult) {
      _blow_apart(i, origin);
      if (_blown[i]) {
        burst.push_back(PART_LABELS[size_t(i)]);
        trunk_burst = trunk_burst || i == CHEST || i == ABDOMEN;
      }
    } else if (_attached(i) || _cut[i]) {
      _tear(i, amount, origin);
    }
  }
  // 4.
  Game& game = Game::get();
  if (burst.size() >= 6 || trunk_burst)
    game.log_event(tag() + ": blown to pieces");
  else if (!burst.empty())
    game.log_event(tag() + ": " + joined(burst) + " blown apart");
  // 5. The living take the blast itself.
  if (is_dead()) return;
  health -= 170.0f * k;
  for (int i = 0; i < PART_COUNT; ++i) {
    if (!parts[i]) continue;
    const float d = glm::distance(parts[i]->global_position(), origin);
    const float near = reach > 0.0f ? std::clamp(1.0f - d / (2.0f * reach), 0.5f, 1.0f) : 0.5f;
    _part_hurt(i, BLAST_PART * k * near);
  }
  shock = std::min(shock + 0.6f * k, 1.0f);
  _daze_fully();
  _on_blast(k);
  _slacken_limbs(0.05f);
  if (state == State::STAND || state == State::STAGGER || state == State::GETUP) _fall();
  if (health <= 0.0f) {
    death_cause = DeathCause::BLAST;
    _die(-1);
  }
}

void RagdollPhysiology::_blast_spin(const glm::vec3& origin, float k) {
  struct Limb {
    int root, mid, end;
    bool leg;
  };
  static constexpr std::array<Limb, 4> LIMBS = {{{R_UPPERARM, R_FOREARM, R_HAND, false},
                                                 {R_THIGH, R_SHIN, R_FOOT, true},
                                                 {L_UPPERARM, L_FOREARM, L_HAND, false},
                                                 {L_THIGH, L_SHIN, L_FOOT, true}}};
  for (const Limb& limb : LIMBS) {
    RigidBody* root = parts[limb.root];
    if (!root || !_attached(limb.root)) continue;
    if (limb.leg) {
      RigidBody* foot = parts[limb.end];
      if (!foot || !_attached(limb.end) || foot->global_position().y - ground_y() > BLAST_SPIN_FOOT_UP)
        continue;
    }
    const Transform3D xf = root->global_transform();
    const glm::vec3 away =
        safe_normalized(xf.origin - origin + glm::vec3(0.0f, 0.35f, 0.0f), glm::vec3(0, 1, 0));
    glm::vec3 axis = glm::cross(-glm::normalize(xf.basis.m[1]), away);
    if (glm::length(axis) < 0.1f) continue;
    if (limb.leg) axis = -axis;
    const glm::vec3 jitter(_rng.randfn(), _rng.randfn(), _rng.randfn());
    const glm::vec3 w = safe_normalized(glm::normalize(axis) + jitter * 0.25f, glm::normalize(axis)) *
                        (limb.leg ? BLAST_SPIN_LEG : BLAST_SPIN_ARM) * k * _rng.randf_range(0.6f, 1.3f);
    const glm::vec3 pivot = xf.xform(joint_local(limb.root));
    for (int seg : {limb.root, limb.mid, limb.end}) {
      RigidBody* b = parts[seg];
      if (!b || !_attached(seg)) continue;
      b->apply_central_impulse(glm::cross(w, b->global_position() - pivot) * b->mass());
    }
  }
}
