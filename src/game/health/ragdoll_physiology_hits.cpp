// Bullets, blades and blasts: the push, the armour, the organs on the path, the wound, the blood
// and the reaction. Blows are in ragdoll_physiology.cpp.
//
// A round or a stab runs one pipeline over a HitRecord: recognise a loose piece, push and flinch,
// resolve the armour, trace the path through the part and its organs, tear the tissue, hurt,
// open the wound, throw the blood and play the sound (one HitEffects), then react or die.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/anatomy.h"
#include "game/health/gib.h"
#include "game/health/hit_effects.h"
#include "game/health/hit_record.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"

namespace {

// ---------------------------------------------------------------- tuning
// The flinch the pose composer plays after a round: it grows with the round's push (per N s)
// from a base, held between a flinch that still shows and one that does not throw the body.
constexpr float FLINCH_BASE = 0.5f;
constexpr float FLINCH_PER_IMPULSE = 0.12f;
constexpr float FLINCH_MIN = 0.4f;
constexpr float FLINCH_MAX = 1.2f;
// The chest's random twist: torque impulse per N s of push and per standard-normal draw.
constexpr float FLINCH_TWIST = 0.02f;
// Shock per hit point of damage at full pain, for a round in the flesh or one stopped by armour.
constexpr float SHOCK_PER_DMG = 0.004f;
// Strength the whole body loses at full pain: a round in the flesh, or one armour stopped. It
// never falls below the floor, so a wounded body can still hold itself.
constexpr float ROUND_WEAKEN = 0.25f;
constexpr float STOPPED_WEAKEN = 0.1f;
constexpr float STRENGTH_FLOOR = 0.2f;
// The hit part goes limp for a moment, from no pain to full pain; its parent part is held no
// stronger than its own blend.
constexpr float PART_STRENGTH_NO_PAIN = 0.5f;
constexpr float PART_STRENGTH_FULL_PAIN = 0.1f;
constexpr float PARENT_STRENGTH_NO_PAIN = 0.7f;
constexpr float PARENT_STRENGTH_FULL_PAIN = 0.4f;
// Adrenaline of a hit armour stopped; one that reaches the flesh gives ADRENALINE_HIT.
constexpr float RUSH_STOPPED = 0.33f;
// Damage that takes a whole leg's hit points.
constexpr float LEG_HP_DMG = 80.0f;
// A round's wound before its organs: a base and a share per hit point (ml/s).
constexpr float WOUND_RATE_BASE = 1.0f;
constexpr float WOUND_RATE_PER_DMG = 0.06f;
// A calibre without its own tearing factor tears with a base and a share of its spray.
constexpr float TEAR_BASE = 0.6f;
constexpr float TEAR_PER_SPRAY = 0.4f;
// A round tears as if from this far back along its path (m): the side it came from.
constexpr float TEAR_FROM_BACK = 1.0f;
// A blade through the pelvis tears the abdomen by what it has left and this much more, so that
// rounding never leaves a shred standing.
constexpr float WAIST_TEAR_SPARE = 0.01f;

// The blood of a hit. Entry: a wound mark, a mist thrown back out of the hole, and a little
// spray off the surface, leaning against the shot; the same spray marks a loose piece's hit.
constexpr float ENTRY_WOUND = 0.09f;  // m
constexpr float ENTRY_MIST_BACK = 0.5f;
constexpr float ENTRY_MIST_OUT = 0.5f;
constexpr int ENTRY_MIST = 14;
constexpr float ENTRY_MIST_SPEED = 2.0f;  // m/s
constexpr float ENTRY_SPRAY_BACK = 0.3f;
constexpr int ENTRY_SPRAY = 6;
constexpr float ENTRY_SPRAY_SPEED = 2.5f;  // m/s
constexpr float ENTRY_SPRAY_SPREAD = 0.5f;
constexpr float ENTRY_SPRAY_SIZE = 0.015f;  // m
// Exit: everything grows with the calibre's spray s (base + per s).
constexpr float EXIT_WOUND = 0.07f, EXIT_WOUND_PER_SPRAY = 0.05f;
constexpr float EXIT_MIST_PER_SPRAY = 25.0f;
constexpr float EXIT_MIST_SPEED = 3.5f, EXIT_MIST_SPEED_PER_SPRAY = 2.5f;
constexpr float EXIT_SPRAY_PER_SPRAY = 26.0f;
constexpr float EXIT_SPRAY_SPEED = 4.0f, EXIT_SPRAY_SPEED_PER_SPRAY = 4.0f;
constexpr float EXIT_SPRAY_SPREAD = 0.3f;
constexpr float EXIT_SPRAY_SIZE = 0.02f, EXIT_SPRAY_SIZE_PER_SPRAY = 0.01f;
// A blade cut across: a heavy spray along the swing, lifted off the surface, and a mist.
constexpr float CUT_SPRAY_OUT = 0.3f;
constexpr int CUT_SPRAY = 22;
constexpr float CUT_SPRAY_SPEED = 4.5f;
constexpr float CUT_SPRAY_SPREAD = 0.45f;
constexpr float CUT_SPRAY_SIZE = 0.02f;
constexpr int CUT_MIST = 18;
constexpr float CUT_MIST_SPEED = 2.5f;

// Sounds (dB): flesh struck by a round, a loose piece struck, a round on armour, the blade.
constexpr float FLESH_DB = -2.0f;
constexpr float FLESH_BIT_DB = -4.0f;
constexpr float ARMOR_HIT_DB = -4.0f;
constexpr float SLICE_DB = -2.0f;
constexpr float SLICE_CUT_DB = 0.0f;
constexpr float CLANG_DB = -2.0f;
constexpr float CLANG_PITCH = 1.15f;
// Each slice sounds a little different.
constexpr float SLICE_PITCH_LO = 0.9f;
constexpr float SLICE_PITCH_HI = 1.1f;

// Organs. Soft organs take less of a round's organ damage than the rest.
constexpr float SOFT_ORGAN_TOUGH = 0.6f;
// Bleeding of a hit organ (ml/s).
constexpr float HEART_BLEED = 90.0f;
constexpr float LUNG_BLEED = 6.0f;
constexpr float LIVER_BLEED = 22.0f;
constexpr float KIDNEY_BLEED = 12.0f;
constexpr float GUT_BLEED = 5.0f;
// A hit gut adds shock at full pain.
constexpr float GUT_SHOCK = 0.25f;
// Both lungs below this health make a "double lung shot".
constexpr float DOUBLE_LUNG_AT = 0.5f;
// A bone at or below this health is fractured.
constexpr float BONE_BREAKS_AT = 0.3f;
// A broken pelvis keeps this share of both legs; any other broken bone caps its limb here.
constexpr float PELVIS_FRACTURE_LEGS = 0.3f;
constexpr float FRACTURE_CAP = 0.08f;

// Blasts. Health taken at strength 1, the shock added, and the strength every part keeps.
constexpr float BLAST_HEALTH = 170.0f;
constexpr float BLAST_SHOCK = 0.6f;
constexpr float BLAST_LIMP = 0.05f;
// A part's blast harm falls with distance over twice the tearing reach, to no less than this.
constexpr float BLAST_FAR_HARM = 0.5f;
// Tearing falls off as this power of the share of the reach left; each part's varies this much.
constexpr float BLAST_FALLOFF = 2.0f;
constexpr float BLAST_TEAR_LO = 0.8f;
constexpr float BLAST_TEAR_HI = 1.2f;
// This many parts blown apart (or the trunk) read as "blown to pieces".
constexpr size_t BLOWN_TO_PIECES = 6;
// Limb spin: the push away is aimed this far up (m); a limb along the push does not spin; the
// axis wanders this much; each limb's speed varies over this range.
constexpr float SPIN_LIFT = 0.35f;
constexpr float SPIN_AXIS_MIN = 0.1f;
constexpr float SPIN_JITTER = 0.25f;
constexpr float SPIN_LO = 0.6f;
constexpr float SPIN_HI = 1.3f;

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

// The parts whose wound a hand clutches after a round.
bool clutches_after_round(int part) {
  using B = RagdollBody;
  return part == B::CHEST || part == B::ABDOMEN || part == B::PELVIS || part == B::R_THIGH ||
         part == B::L_THIGH;
}

// The side of a limb part (its name starts "r_" or "l_"); the trunk and the head count as right.
Side side_of(int part) {
  return RagdollBody::PART_NAMES[size_t(part)][0] == 'l' ? Side::L : Side::R;
}

// Lends a body's organ list room to a hit for its length, and takes it back after.
struct LentRoom {
  std::vector<Anatomy::Organ*>& room;
  std::vector<Anatomy::Organ*>& met;
  LentRoom(std::vector<Anatomy::Organ*>& lender, std::vector<Anatomy::Organ*>& borrower)
      : room(lender), met(borrower) {
    met = std::move(room);
    met.clear();  // the last hit's organs are not this one's
  }
  ~LentRoom() { room = std::move(met); }
  LentRoom(const LentRoom&) = delete;
  LentRoom& operator=(const LentRoom&) = delete;
};

// Appends the labels to `out`, separated by commas.
std::string& append_joined(std::string& out, const std::vector<std::string>& labels) {
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ", ";
    out += labels[i];
  }
  return out;
}

// The little spray of an entry or a loose piece's hit.
HitEffects& entry_spray(HitEffects& fx, const glm::vec3& point, const glm::vec3& normal,
                        const glm::vec3& dir) {
  return fx.spray(point, normal - ENTRY_SPRAY_BACK * dir, ENTRY_SPRAY, ENTRY_SPRAY_SPEED, ENTRY_SPRAY_SPREAD,
                  ENTRY_SPRAY_SIZE);
}

// The shreds and guts a cut throws out are gibs of the body made during the blade's call; they
// count among the bodies it made, so that the blade does not strike them again.
class NewGibs {
 public:
  NewGibs(const RagdollPhysiology& owner, std::vector<Handle<RigidBody>>& made) : _owner(owner), _made(made) {
    for (const auto& c : _owner.children())
      if (dynamic_cast<const Gib*>(c.get())) _before.push_back(c->id());
  }
  ~NewGibs() {
    for (const auto& c : _owner.children()) {
      auto* g = dynamic_cast<Gib*>(c.get());
      if (!g || std::find(_before.begin(), _before.end(), g->id()) != _before.end()) continue;
      if (std::find(_made.begin(), _made.end(), g) == _made.end()) _made.emplace_back(g);
    }
  }
  NewGibs(const NewGibs&) = delete;
  NewGibs& operator=(const NewGibs&) = delete;

 private:
  const RagdollPhysiology& _owner;
  std::vector<Handle<RigidBody>>& _made;
  std::vector<ObjectId> _before;
};

}  // namespace

// ---------------------------------------------------------------- stages shared by every hit

bool RagdollPhysiology::_own_bit(const RigidBody* body) const {
  return body->has_meta("bit") && body->meta_object<Node>("ragdoll") == this;
}

void RagdollPhysiology::_hurt(int part, float dmg) {
  _vitals.hurt(dmg);
  _part_hurt(part, dmg);
}

void RagdollPhysiology::_shock_by(float dmg, float p) {
  _tissue_state().add_shock(dmg * SHOCK_PER_DMG * p);
}

void RagdollPhysiology::_stun_by(float impulse, float dmg, float p) {
  _daze((impulse * HIT_STUN_IMPULSE + dmg * HIT_STUN_DMG) * p);
}

float RagdollPhysiology::_slice_pitch() {
  return _rng.randf_range(SLICE_PITCH_LO, SLICE_PITCH_HI);
}

Gear::Zone RagdollPhysiology::_armor_zone(const RigidBody* body, int part, const glm::vec3& point,
                                          const glm::vec3& normal) const {
  if (!(outfit().vest || outfit().helmet) || !_attached(part)) return Gear::Zone::NONE;
  const Transform3D xf = body->global_transform();
  const std::string_view pname = PART_NAMES[size_t(part)];
  return Gear::hit_zone(pname, xf.xform_inv(point), xf.basis.xform_inv(normal), Gear::part_center(pname),
                        {outfit().vest, outfit().helmet});
}

void RagdollPhysiology::_bit_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal,
                                 const glm::vec3& dir, float impulse) {
  body->apply_impulse(dir * impulse, point - body->global_position());
  HitEffects fx;
  fx.wound(body, point, normal, ENTRY_WOUND);
  entry_spray(fx, point, normal, dir).play("flesh", point, FLESH_BIT_DB).emit();
}

// ---------------------------------------------------------------- rounds

void RagdollPhysiology::_push_and_flinch(HitRecord& hit) {
  const float impulse = hit.cal.impulse;
  hit.body->apply_impulse(hit.dir * impulse, hit.point - hit.body->global_position());
  _jiggle(hit.part, hit.dir, impulse * JIGGLE_BULLET);
  if (RigidBody* chest = part(CHEST)) {
    _flinch_from(chest->global_transform().basis.xform_inv(hit.dir));
    chest->apply_torque_impulse(glm::vec3(_rng.randfn(), _rng.randfn(), _rng.randfn()) * impulse *
                                FLINCH_TWIST);
  }
  _flinch_by(std::clamp(impulse * FLINCH_PER_IMPULSE + FLINCH_BASE, FLINCH_MIN, FLINCH_MAX));
}

bool RagdollPhysiology::_resolve_armor(HitRecord& hit) {
  hit.zone = _armor_zone(hit.body, hit.part, hit.point, hit.normal);
  if (hit.zone == Gear::Zone::NONE) return false;
  const Gear::ArmorVerdict verdict = _meet_armor(hit.zone, hit.cal);
  if (verdict.stopped) {
    _armor_stopped(hit, verdict.by);
    return true;
  }
  if (verdict.cal) {
    hit.cal = *verdict.cal;
    hit.weakened = true;
  }
  return false;
}

void RagdollPhysiology::_armor_stopped(const HitRecord& hit, const std::string& by) {
  const float p = hit.pain;
  const float dmg = hit.cal.damage * dmg_mult(hit.part) * Gear::BLUNT;
  _hurt(hit.part, dmg);
  _shock_by(dmg, p);
  _stun_by(hit.cal.impulse, dmg, p);
  _sap_strength(STOPPED_WEAKEN * p, STRENGTH_FLOOR);
  _rush(RUSH_STOPPED);
  _on_shot(hit.point, hit.dir);
  HitEffects().sparks(hit.point, hit.normal).play("hit", hit.point, ARMOR_HIT_DB).emit();
  // Pellets of one shot stop together: one line for them all.
  if (_armor_logged < 0.0f || _age - _armor_logged > ARMOR_LOG_GAP) {
    _armor_logged = _age;
    _log_event([&] { return _tagged() + ": " + hit.cal.name + " round stopped by the " + by; });
  }
  _react_to_stopped_hit(hit.part, hit.point, hit.dir);
}

void RagdollPhysiology::_find_exit(HitRecord& hit) const {
  World3D* world = world3d();
  if (!world) return;
  RayQuery ray;
  ray.from = hit.point + EXIT_RAY_FAR * hit.dir;
  ray.to = hit.point + EXIT_RAY_NEAR * hit.dir;
  ray.mask = L_RAGDOLL;
  // Parts lying against this one (an arm across the chest) or bodies behind it would hide its
  // far side from the backward ray: they are skipped until this part's surface is met.
  std::vector<const PhysicsBody*>& others = _exit_skip;
  others.clear();
  ray.exclude = others;
  RayHit found;
  for (int tries = 0; tries < EXIT_RAY_TRIES; ++tries) {
    if (!world->service<PhysicsWorld>().intersect_ray(ray, found)) return;
    if (found.body == hit.body) {
      hit.has_exit = true;
      hit.exit_pos = found.position;
      return;
    }
    others.push_back(found.body);
    ray.exclude = others;
  }
}

void RagdollPhysiology::_trace_path(HitRecord& hit, bool first_of_shot) {
  _find_exit(hit);
  hit.thickness = hit.has_exit ? glm::distance(hit.point, hit.exit_pos) : NO_EXIT_DEPTH;
  hit.exits = hit.has_exit && hit.cal.pen > hit.thickness;
  hit.end = hit.exits ? hit.exit_pos : hit.point + hit.dir * std::min(hit.cal.pen, hit.thickness);
  if (anatomy) {
    anatomy->add_path(hit.body, hit.point, hit.end, first_of_shot);
    anatomy->trace_into(hit.part, hit.xf.xform_inv(hit.point), hit.xf.xform_inv(hit.end), hit.met);
  }
}

void RagdollPhysiology::_tear_by_round(const HitRecord& hit) {
  const float tear = hit.cal.tear ? *hit.cal.tear : TEAR_BASE + TEAR_PER_SPRAY * hit.cal.spray;
  _tear(hit.part, hit.cal.damage * tear, hit.point - hit.dir * TEAR_FROM_BACK);
}

void RagdollPhysiology::_hurt_by_round(const HitRecord& hit) {
  const float p = hit.pain, dmg = hit.dmg;
  _hurt(hit.part, dmg);
  _shock_by(dmg, p);
  _stun_by(hit.cal.impulse, dmg, p);
  const float pc = std::min(p, 1.0f);
  _set_limb_strength(hit.part, glm::mix(PART_STRENGTH_NO_PAIN, PART_STRENGTH_FULL_PAIN, pc));
  const int parent = build_data().parent[size_t(hit.part)];
  if (parent >= 0) _weaken_limb(parent, glm::mix(PARENT_STRENGTH_NO_PAIN, PARENT_STRENGTH_FULL_PAIN, pc));
  _sap_strength(ROUND_WEAKEN * p, STRENGTH_FLOOR);
  _rush(ADRENALINE_HIT);
  _on_shot(hit.point, hit.dir);
  if (is_leg(hit.part)) {
    const Side leg = side_of(hit.part);
    _tissue_state().set_leg_hp(leg, leg_hp()[leg] - dmg / LEG_HP_DMG);
    _daze(LEG_HIT_STUN * p);
  }
}

void RagdollPhysiology::_open_round_wound(HitRecord& hit) {
  hit.rate = WOUND_RATE_BASE + WOUND_RATE_PER_DMG * hit.dmg;
  // The labels are written over the last hit's, in their room.
  size_t labels = 0;
  auto put_label = [&](std::string_view label) {
    if (labels == last_hit.size()) last_hit.emplace_back();
    last_hit[labels++].assign(label);
  };
  // The wound bleeds as its worst organ, or as the flesh when that bleeds more.
  for (Anatomy::Organ* o : hit.met) {
    const auto [bleed, art] = _organ_hit(*o, hit.cal, hit.pain);
    put_label(o->label);
    if (bleed > hit.rate) {
      hit.rate = bleed;
      hit.organ_id = o->id;
    }
    hit.arterial = hit.arterial || art;
  }
  if (hit.met.empty()) put_label(PART_LABELS[size_t(hit.part)]);
  last_hit.resize(labels);
  if (anatomy) anatomy->show_labels(parts(), hit.met);
  // Recorded only while the list is short; `_add_wound` checks it.
  hit.wound = _add_wound(hit.part, hit.body, hit.xf.xform_inv(hit.point), hit.xf.basis.xform_inv(hit.normal),
                         hit.rate, hit.arterial, hit.organ_id);
}

HitEffects RagdollPhysiology::_round_effects(const HitRecord& hit) const {
  const float s = hit.cal.spray;
  HitEffects fx;
  fx.wound(hit.body, hit.point, hit.normal, ENTRY_WOUND);
  fx.mist(hit.point, -ENTRY_MIST_BACK * hit.dir + ENTRY_MIST_OUT * hit.normal, ENTRY_MIST, ENTRY_MIST_SPEED);
  entry_spray(fx, hit.point, hit.normal, hit.dir);
  if (hit.exits) {
    fx.wound(hit.body, hit.end, hit.dir, EXIT_WOUND + EXIT_WOUND_PER_SPRAY * s);
    fx.mist(hit.end, hit.dir, int(EXIT_MIST_PER_SPRAY * s), EXIT_MIST_SPEED + EXIT_MIST_SPEED_PER_SPRAY * s);
    fx.spray(hit.end, hit.dir, int(EXIT_SPRAY_PER_SPRAY * s),
             EXIT_SPRAY_SPEED + EXIT_SPRAY_SPEED_PER_SPRAY * s, EXIT_SPRAY_SPREAD,
             EXIT_SPRAY_SIZE + EXIT_SPRAY_SIZE_PER_SPRAY * s);
  }
  return fx.play("flesh", hit.point, FLESH_DB);
}

void RagdollPhysiology::_react_to_round(const HitRecord& hit) {
  if (is_dead()) return;
  _on_hit_seen(hit.point, hit.dir);
  if (_pending_instant) {
    _die(HEAD);
  } else if (health() <= 0.0f) {
    death_cause = DeathCause::TRAUMA;
    _die(hit.part);
  } else {
    if (clutches_after_round(hit.part)) _start_clutch(hit.body, hit.point);
    if (state() == State::STAND && stun() > STAGGER_STUN) _enter(State::STAGGER);
  }
}

RagdollPhysiology::BulletExit RagdollPhysiology::bullet_hit(RigidBody* body, const glm::vec3& point,
                                                            const glm::vec3& normal, const glm::vec3& dir,
                                                            const CaliberRecord& cal, bool first_of_shot) {
  const BulletExit stopped{false, point, 0.0f};
  if (!body || !finite(point) || !usable_dir(normal) || !usable_dir(dir)) return stopped;
  HitRecord hit;
  const LentRoom lent(_met_room, hit.met);
  hit.body = body;
  hit.part = _part_of(body);
  hit.point = point;
  hit.normal = normal;
  hit.dir = glm::normalize(dir);
  hit.cal = cal;
  if (hit.part < 0) {
    if (_own_bit(body)) _bit_hit(body, point, normal, hit.dir, cal.impulse);
    return stopped;
  }
  _push_and_flinch(hit);
  hit.pain = _pain();
  hit.xf = body->global_transform();
  if (_resolve_armor(hit)) return stopped;
  _trace_path(hit, first_of_shot);
  hit.dmg = hit.cal.damage * dmg_mult(hit.part);
  _tear_by_round(hit);
  // The tear took the part off, or it was off already: no harm, no organ, no wound record.
  if (!_attached(hit.part)) {
    HitEffects fx;
    fx.wound(body, point, normal, ENTRY_WOUND);
    entry_spray(fx, point, normal, hit.dir).play("flesh", point, FLESH_DB).emit();
    return stopped;
  }
  _hurt_by_round(hit);
  _open_round_wound(hit);
  _round_effects(hit).emit();
  if (!hit.met.empty())
    _log_event([&] {
      std::string line = _tagged() + ": ";
      append_joined(line, last_hit) += " (";
      line += hit.cal.name;
      line += ")";
      return line;
    });
  _react_to_round(hit);
  return {hit.exits, hit.end, hit.pen_left()};
}

std::pair<float, bool> RagdollPhysiology::_organ_hit(Anatomy::Organ& o, const CaliberRecord& cal, float p) {
  using K = Anatomy::Kind;
  const bool soft = o.kind == K::LUNG || o.kind == K::LIVER || o.kind == K::GUT;
  o.hp -= cal.organ * (soft ? SOFT_ORGAN_TOUGH : o.kind == K::BONE ? BONE_TOUGH : 1.0f);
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
      _vitals.stop_heart();
      _log_event([&] { return _tagged() + ": heart hit"; });
      return {HEART_BLEED, true};
    case K::LUNG:
      _lung_hit();
      return {LUNG_BLEED, false};
    case K::LIVER:
      return {LIVER_BLEED, false};
    case K::KIDNEY:
      return {KIDNEY_BLEED, false};
    case K::GUT:
      _tissue_state().add_shock(GUT_SHOCK * p);
      return {GUT_BLEED, false};
    case K::ARTERY:
      return {artery_bleed(o.id), true};
    case K::SPINE:
      if (!paralyzed()) {
        _tissue_state().paralyze();
        _log_event([&] { return _tagged() + ": spinal cord injury - legs paralysed"; });
      }
      return {0.0f, false};
    case K::BONE:
      if (o.hp <= BONE_BREAKS_AT) _break_bone(o);
      return {0.0f, false};
  }
  return {0.0f, false};
}

void RagdollPhysiology::_lung_hit() {
  const Anatomy::Organ* r = anatomy ? anatomy->get_organ("lung_r") : nullptr;
  const Anatomy::Organ* l = anatomy ? anatomy->get_organ("lung_l") : nullptr;
  const float hr = r ? r->hp : 1.0f, hl = l ? l->hp : 1.0f;
  _vitals.set_lung_func(0.5f * (std::clamp(hr, 0.0f, 1.0f) + std::clamp(hl, 0.0f, 1.0f)));
  if (hr < DOUBLE_LUNG_AT && hl < DOUBLE_LUNG_AT)
    _log_event([&] { return _tagged() + ": double lung shot"; });
}

void RagdollPhysiology::_break_bone(const Anatomy::Organ& bone) {
  if (bone.part == PELVIS) {
    for (Side side : SIDES) _tissue_state().set_leg_hp(side, leg_hp()[side] * PELVIS_FRACTURE_LEGS);
  } else if (bone.part >= 0 && bone.part < PART_COUNT) {
    for (int i : _piece_parts(bone.part)) _tissue_state().set_limb_cap(i, FRACTURE_CAP);
    if (bone.id.ends_with("femur") || bone.id.ends_with("tibia"))
      _tissue_state().set_leg_hp(side_of(bone.part), 0.0f);
  }
  _log_event([&] { return _tagged() + ": " + bone.label + " fractured"; });
}

// ---------------------------------------------------------------- the katana

void RagdollPhysiology::_blade_stopped(RigidBody* body, int part, const glm::vec3& point,
                                       const glm::vec3& normal, const glm::vec3& dir, Gear::Zone zone) {
  body->apply_impulse(dir * BLADE.impulse, point - body->global_position());
  const float p = _pain();
  const float dmg = BLADE.damage * dmg_mult(part) * Gear::BLUNT;
  _hurt(part, dmg);
  _stun_by(BLADE.impulse, dmg, p);
  _rush(RUSH_STOPPED);
  HitEffects().sparks(point, normal).play("clang", point, CLANG_DB, CLANG_PITCH).emit();
  _log_event([&] {
    return _tagged() + ": katana stopped by the " + (zone == Gear::Zone::HELMET ? "helmet" : "plate carrier");
  });
  _react_to_stopped_hit(part, point, dir);
}

void RagdollPhysiology::_react_to_stopped_hit(int part, const glm::vec3& point, const glm::vec3& dir) {
  if (is_dead()) return;
  _on_hit_seen(point, dir);
  if (health() <= 0.0f) {
    death_cause = DeathCause::TRAUMA;
    _die(part);
  } else if (state() == State::STAND && stun() > STAGGER_STUN) {
    _enter(State::STAGGER);
  }
}

void RagdollPhysiology::_blade_on_bit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal,
                                      const glm::vec3& dir, const glm::vec3* plane) {
  if (plane) {
    const auto* anchor = std::get_if<glm::vec3>(&body->get_meta("anchor"));
    const glm::vec3 keep = anchor ? body->global_transform().xform(*anchor) : body->global_position();
    if (RigidBody* chunk = _split_off(body, point, *plane, keep)) blade_spawned.push_back(chunk);
  }
  _bit_hit(body, point, normal, dir, BLADE.impulse);
  HitEffects().play("slice", point, SLICE_DB, _slice_pitch()).emit();
}

bool RagdollPhysiology::_cut_at_waist(const glm::vec3& dir) {
  // Torn by just what the abdomen has left.
  const bool was_cut = cut(ABDOMEN);
  const float whole = integrity[ABDOMEN] * tissue_row(ABDOMEN).tissue * tissue_mult + WAIST_TEAR_SPARE;
  _tear(ABDOMEN, whole, glm::vec3(NAN));
  const bool cut_now = !was_cut && cut(ABDOMEN);
  if (cut_now) _carry(ABDOMEN, dir * BLADE_KICK);
  return cut_now;
}

bool RagdollPhysiology::_blade_cut(RigidBody* body, int part, const glm::vec3& point, const glm::vec3& plane,
                                   const glm::vec3& dir) {
  const Basis basis = body->global_transform().basis;
  const glm::vec3 axis = glm::normalize(part == R_FOOT || part == L_FOOT ? basis.m[2] : basis.m[1]);
  const bool across = std::abs(glm::dot(axis, plane)) > BLADE_ACROSS;
  const bool torso = is_torso(part);
  if (cut(part) || _blown[part]) {
    // An already loose part: its piece is split, keeping the side of a still-jointed child.
    RigidBody* chunk = _split_off(body, point, plane, _kept_end(part));
    if (chunk) blade_spawned.push_back(chunk);
    return chunk != nullptr;
  }
  if (across && (GameSettings::full_gore() || !torso) && !(torso && _age - _torso_sliced < BLADE_TORSO_T)) {
    const bool cut = part == PELVIS ? _cut_at_waist(dir) : _slice_off(part, point, plane, dir);
    if (torso && cut) _torso_sliced = _age;
    return cut;
  }
  if (!across && std::find(LEAF_PARTS.begin(), LEAF_PARTS.end(), part) != LEAF_PARTS.end()) {
    // Lengthwise on a head, hand or foot: a slab comes off, the joint side stays; not a cut.
    if (RigidBody* slab = _split_off(body, point, plane, body->global_transform().xform(joint_local(part))))
      blade_spawned.push_back(slab);
  }
  return false;
}

bool RagdollPhysiology::blade_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal,
                                  const glm::vec3& dir_in, const glm::vec3& plane_in) {
  blade_spawned.clear();
  const NewGibs new_gibs(*this, blade_spawned);
  if (!body || !finite(point) || !usable_dir(normal) || !usable_dir(dir_in) || !finite(plane_in)) return true;
  const glm::vec3 dir = glm::normalize(dir_in);
  // A plane normal too short to point anywhere cuts nothing: the blade only stabs.
  const bool has_plane = glm::length(plane_in) >= 1e-6f;
  const glm::vec3 plane = has_plane ? glm::normalize(plane_in) : glm::vec3(0.0f, 1.0f, 0.0f);
  const int part = _part_of(body);
  if (part < 0) {
    if (_own_bit(body)) _blade_on_bit(body, point, normal, dir, has_plane ? &plane : nullptr);
    return true;
  }
  // Any worn layer that covers the point stops the blade.
  const Gear::Zone zone = _armor_zone(body, part, point, normal);
  if (zone != Gear::Zone::NONE) {
    _blade_stopped(body, part, point, normal, dir, zone);
    return false;
  }
  if (!has_plane || !_blade_cut(body, part, point, plane, dir)) {
    bullet_hit(body, point, normal, dir, BLADE);
    HitEffects().play("slice", point, SLICE_DB, _slice_pitch()).emit();
    return true;
  }
  // A cut does no harm of its own: severing did it.
  HitEffects()
      .spray(point, dir + CUT_SPRAY_OUT * normal, CUT_SPRAY, CUT_SPRAY_SPEED, CUT_SPRAY_SPREAD,
             CUT_SPRAY_SIZE)
      .mist(point, dir, CUT_MIST, CUT_MIST_SPEED)
      .play("slice", point, SLICE_CUT_DB, _slice_pitch())
      .emit();
  if (!is_dead()) {
    _rush(ADRENALINE_HIT);
    _on_hit_seen(point, dir);
  }
  return true;
}

// ---------------------------------------------------------------- blasts

void RagdollPhysiology::_blast_tear(const glm::vec3& origin, float tear, float reach) {
  std::vector<std::string> burst;
  bool trunk_burst = false;
  for (int i = 0; i < PART_COUNT; ++i) {
    if (!has_tissue(i) || _blown[i] || !part(i) || reach <= 0.0f) continue;
    const float d = glm::distance(part(i)->global_position(), origin);
    const float kp = std::pow(std::clamp(1.0f - d / reach, 0.0f, 1.0f), BLAST_FALLOFF);
    if (kp <= 0.0f) continue;
    const float amount = BLAST_TEAR * tear * kp * _rng.randf_range(BLAST_TEAR_LO, BLAST_TEAR_HI);
    if (GameSettings::full_gore() && amount >= BLOW_APART * tissue_row(i).tissue * tissue_mult) {
      _blow_apart(i, origin);
      if (_blown[i]) {
        burst.push_back(PART_LABELS[size_t(i)]);
        trunk_burst = trunk_burst || i == CHEST || i == ABDOMEN;
      }
    } else if (_attached(i) || cut(i)) {
      _tear(i, amount, origin);
    }
  }
  if (burst.size() >= BLOWN_TO_PIECES || trunk_burst)
    _log_event([&] { return _tagged() + ": blown to pieces"; });
  else if (!burst.empty())
    _log_event([&] {
      std::string line = _tagged() + ": ";
      append_joined(line, burst) += " blown apart";
      return line;
    });
}

void RagdollPhysiology::_blast_harm(const glm::vec3& origin, float k, float reach) {
  _vitals.hurt(BLAST_HEALTH * k);
  for (int i = 0; i < PART_COUNT; ++i) {
    if (!part(i)) continue;
    const float d = glm::distance(part(i)->global_position(), origin);
    const float near =
        reach > 0.0f ? std::clamp(1.0f - d / (2.0f * reach), BLAST_FAR_HARM, 1.0f) : BLAST_FAR_HARM;
    _part_hurt(i, BLAST_PART * k * near);
  }
  _tissue_state().add_shock(BLAST_SHOCK * k);
  _daze_fully();
  _on_blast(k);
  _slacken_limbs(BLAST_LIMP);
  if (state() == State::STAND || state() == State::STAGGER || state() == State::GETUP) _fall();
  if (health() <= 0.0f) {
    death_cause = DeathCause::BLAST;
    _die(-1);
  }
}

void RagdollPhysiology::blast(const glm::vec3& origin, float k, float tear) {
  if (!finite(origin) || !std::isfinite(k) || !std::isfinite(tear) || !built()) return;
  k = std::clamp(k, 0.0f, 1.0f);
  tear = std::max(tear, 0.0f);
  const float reach = BLAST_TEAR_R * std::cbrt(tear);
  for (int i = 0; i < PART_COUNT; ++i)
    if (RigidBody* b = part(i)) _jiggle(i, b->global_position() - origin, JIGGLE_MAX * k);
  _blast_spin(origin, k);
  _blast_tear(origin, tear, reach);
  // The living take the blast itself; a body dead already (or just now) only tears.
  if (!is_dead()) _blast_harm(origin, k, reach);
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
    RigidBody* root = part(limb.root);
    if (!root || !_attached(limb.root)) continue;
    if (limb.leg) {
      RigidBody* foot = part(limb.end);
      if (!foot || !_attached(limb.end) || foot->global_position().y - ground_y() > BLAST_SPIN_FOOT_UP)
        continue;
    }
    const Transform3D xf = root->global_transform();
    const glm::vec3 away =
        safe_normalized(xf.origin - origin + glm::vec3(0.0f, SPIN_LIFT, 0.0f), glm::vec3(0, 1, 0));
    glm::vec3 axis = glm::cross(-glm::normalize(xf.basis.m[1]), away);
    if (glm::length(axis) < SPIN_AXIS_MIN) continue;
    // A planted leg turns the other way: its foot stays and the hip goes.
    if (limb.leg) axis = -axis;
    const glm::vec3 jitter(_rng.randfn(), _rng.randfn(), _rng.randfn());
    const glm::vec3 w = safe_normalized(glm::normalize(axis) + jitter * SPIN_JITTER, glm::normalize(axis)) *
                        (limb.leg ? BLAST_SPIN_LEG : BLAST_SPIN_ARM) * k * _rng.randf_range(SPIN_LO, SPIN_HI);
    // The chain turns about its shoulder or hip as one piece.
    const glm::vec3 pivot = xf.xform(joint_local(limb.root));
    for (int seg : {limb.root, limb.mid, limb.end}) {
      RigidBody* b = part(seg);
      if (!b || !_attached(seg)) continue;
      b->apply_central_impulse(glm::cross(w, b->global_position() - pivot) * b->mass());
    }
  }
}
