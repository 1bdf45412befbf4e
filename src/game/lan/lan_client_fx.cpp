// The client's replay of the host's effect stream, the katanas' trails and blade blood, and the
// cut of a piece replayed on the copy of the body it came from.
#include <cmath>
#include <optional>

#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/health/slicer.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_puppet.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/grenade.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"

namespace {

using Json = nlohmann::json;
using Kind = LanFxEntry::Kind;

/// A point a peer sent: three finite numbers within `FAR` of the origin.
std::optional<glm::vec3> place_at(const Json& e, size_t i) {
  // Reading a const Json array past its end is undefined, so the length comes first: an entry that
  // is too short reads as a missing value.
  if (i >= e.size()) return std::nullopt;
  const std::optional<glm::vec3> v = LanFxEntry::vec_of(e[i]);
  // One test covers three numbers: a NaN or an infinity in any of them makes the sum NaN or
  // infinite.
  if (!v || !std::isfinite(v->x + v->y + v->z) || glm::length(*v) > LanClient::FAR) return std::nullopt;
  return v;
}

/// A finite number within lo..hi, or none.
std::optional<float> within(const Json& e, size_t i, float lo, float hi) {
  if (i >= e.size() || !e[i].is_number()) return std::nullopt;
  // The range is tested as a double, before the narrowing: 1e300 is turned down here and never
  // becomes a float.
  const double d = e[i].get<double>();
  if (!std::isfinite(d) || d < double(lo) || d > double(hi)) return std::nullopt;
  return float(d);
}

/// The entry's values from `from` on, as the blood service's announcement of them.
Json tail(const Json& e, size_t from) {
  Json a = Json::array();
  for (size_t i = from; i < e.size(); ++i) a.push_back(e[i]);
  return a;
}

/// A position or direction of the body's frame back in the world, by the copy's transform now.
/// A value that is not three numbers stays as it is: the blood service refuses it.
Json point_back(const SpatialNode* body, const Json& v) {
  const std::optional<glm::vec3> p = LanFxEntry::vec_of(v);
  // Without a body the value is already in world terms and goes on as it came.
  if (!body || !p) return v;
  return LanFxEntry::vec_arg(body->global_transform().xform(*p));
}
// Only the basis is applied, without its scale, so a direction neither moves with the body nor
// grows. For an unturned body at (5, 0, 0) with scale 2, the point (1, 0, 0) becomes (7, 0, 0),
// while the direction (1, 0, 0) stays as it is.
Json dir_back(const SpatialNode* body, const Json& v) {
  const std::optional<glm::vec3> d = LanFxEntry::vec_of(v);
  if (!body || !d) return v;
  return LanFxEntry::vec_arg(body->global_transform().basis.orthonormalized().xform(*d));
}

/// The blood kinds that name no body.
bool is_plain_blood(Kind k) {
  // A kind listed here goes to the blood service with its values untouched. One that carries a
  // body reference must stay out, or that reference would be passed on as a plain argument.
  switch (k) {
    case Kind::SPRAY:
    case Kind::POOL:
    case Kind::MIST:
    case Kind::SPARKS:
    case Kind::PUDDLE:
    case Kind::FOOT:
    case Kind::POUR:
    case Kind::DLEN:
    case Kind::DSIZE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void LanClient::on_fx(const Json& entries) {
  if (!entries.is_array()) return;
  size_t n = 0;
  for (const Json& entry : entries) {
    // The count rises for every entry, so those past the limit are each counted as refused and not
    // looked at, while the ones before them still play.
    if (n++ >= LanCalls::FX_ENTRIES) {
      ++_refused.effects;
      continue;
    }
    // SKIPPED means the target was not found on this client, which can happen to a sound entry;
    // REFUSED means the entry itself was not accepted. One bad entry does not stop the rest.
    switch (_replay(entry)) {
      case FxResult::REPLAYED:
        ++_fx_replayed;
        break;
      case FxResult::SKIPPED:
        ++_fx_skipped;
        break;
      case FxResult::REFUSED:
        ++_refused.effects;
        break;
    }
  }
  Blood::get().forget_vanished_peer_decals(DECALS_KEPT);
}

// Null has two meanings, and `world` tells them apart: true when the reference is empty and means
// the world itself, false when it names something this client does not have.
SpatialNode* LanClient::resolve(const LanEntityRef& ref, bool& world) const {
  world = ref.empty();
  if (world) return nullptr;
  const Entity* e = entity(ref.id);
  Node* node = e ? e->node.get() : nullptr;
  // A node waiting for its deletion counts as gone, so no effect is hung on a body about to
  // vanish.
  if (!node || node->is_queued_for_deletion()) return nullptr;
  if (ref.part.empty()) return dynamic_cast<SpatialNode*>(node);
  // Only a puppet has named parts; a part asked of any other entity gives null.
  auto* puppet = dynamic_cast<LanPuppet*>(node);
  return puppet ? puppet->part(ref.part) : nullptr;
}

LanClient::FxResult LanClient::_replay(const Json& e) {
  if (!e.is_array() || e.empty() || !e[0].is_string()) return FxResult::REFUSED;
  const std::optional<Kind> kind = LanFxEntry::parse(e[0].get_ref<const std::string&>());
  if (!kind) return FxResult::REFUSED;
  if (is_plain_blood(*kind))
    return Blood::get().replay(LanFxEntry::name_of(*kind), tail(e, 1)) ? FxResult::REPLAYED
                                                                       : FxResult::REFUSED;
  switch (*kind) {
    case Kind::WOUND:
    case Kind::HOLE:
    case Kind::SCORCH:
    case Kind::SPLAT:
    case Kind::HAND:
    case Kind::RUN:
    case Kind::SMEAR:
      return _replay_marked(*kind, e);
    default:
      return _replay_other(*kind, e);
  }
}

// The entry is [kind, body reference, values...], with the values in the body's frame except for
// SMEAR. They are mapped back by the copy's transform and put in the order the blood service takes
// for that kind.
LanClient::FxResult LanClient::_replay_marked(Kind kind, const Json& e) {
  const std::optional<LanEntityRef> ref = e.size() > 1 ? LanEntityRef::read(e[1]) : std::nullopt;
  if (!ref) return FxResult::REFUSED;
  bool world = false;
  SpatialNode* body = resolve(*ref, world);
  // A wound, a run or a smear belongs on a body; a mark on a body the client lacks would land
  // at a wrong place in the world.
  const bool needs_body = kind == Kind::WOUND || kind == Kind::RUN || kind == Kind::SMEAR;
  // An empty reference lets a HOLE go on with world values, but skips a WOUND. A reference to a
  // missing body skips both.
  if (!body && (needs_body || !world)) return FxResult::SKIPPED;
  const Json obj = Blood::object_arg(body);
  // A missing value becomes a null Json, which the mapping passes through, so a short entry
  // reaches the blood service and its answer decides the result.
  const auto at = [&](size_t i) { return i < e.size() ? e[i] : Json(); };
  Json args;
  switch (kind) {
    case Kind::WOUND:
      // The place of `obj` differs by kind: first for WOUND, RUN and SMEAR, last for the others.
      // Positions take `point_back` and directions `dir_back`; mixing them up would add the body's
      // origin to a direction.
      args = Json::array({obj, point_back(body, at(2)), dir_back(body, at(3)), at(4)});
      break;
    case Kind::HOLE:
      args = Json::array({point_back(body, at(2)), dir_back(body, at(3)), obj});
      break;
    case Kind::SCORCH:
      args = Json::array({point_back(body, at(2)), dir_back(body, at(3)), at(4), obj});
      break;
    case Kind::SPLAT:
      args = Json::array({point_back(body, at(2)), dir_back(body, at(3)), at(4), dir_back(body, at(5)), obj});
      break;
    case Kind::HAND:
      args = Json::array(
          {point_back(body, at(2)), dir_back(body, at(3)), dir_back(body, at(4)), at(5), at(6), obj});
      break;
    case Kind::RUN:
      args = Json::array(
          {obj, point_back(body, at(2)), dir_back(body, at(3)), dir_back(body, at(4)), at(5), at(6)});
      break;
    default:  // SMEAR, in world terms
      // These values are not mapped: index 0 is the kind and 1 the reference, so the copy starts
      // at 2 and the resolved body goes in front.
      args = tail(e, 2);
      args.insert(args.begin(), obj);
      break;
  }
  return Blood::get().replay(LanFxEntry::name_of(kind), args) ? FxResult::REPLAYED : FxResult::REFUSED;
}

LanClient::FxResult LanClient::_replay_other(Kind kind, const Json& e) {
  switch (kind) {
    case Kind::SFX: {
      const std::optional<glm::vec3> pos = place_at(e, 2);
      const std::optional<float> db = within(e, 3, SFX_DB_MIN, SFX_DB_MAX);
      const std::optional<float> pitch = within(e, 4, SFX_PITCH_MIN, SFX_PITCH_MAX);
      Sfx& sfx = Sfx::get();
      // The order of the tests matters: length and type come before `get<std::string>`, which
      // throws on a value that is not a string. A name without a loaded stream is refused before
      // anything plays.
      if (e.size() < 2 || !e[1].is_string() || !sfx.streams.contains(e[1].get<std::string>()) || !pos ||
          !db || !pitch)
        return FxResult::REFUSED;
      sfx.play_at(e[1].get<std::string>(), *pos, *db, *pitch);
      return FxResult::REPLAYED;
    }
    case Kind::TRACER: {
      const std::optional<glm::vec3> a = place_at(e, 1), b = place_at(e, 2);
      if (!a || !b || !_root()) return FxResult::REFUSED;
      Ballistics::tracer(_root(), *a, *b);
      return FxResult::REPLAYED;
    }
    case Kind::BOOM: {
      const std::optional<glm::vec3> c = place_at(e, 1);
      if (!c || !_root()) return FxResult::REFUSED;
      Grenade::blast_look(_root(), *c);
      return FxResult::REPLAYED;
    }
    case Kind::FLASH: {
      const std::optional<LanEntityRef> ref = e.size() > 1 ? LanEntityRef::read(e[1]) : std::nullopt;
      if (!ref) return FxResult::REFUSED;
      bool world = false;
      // The cast turns a missing body, the world and an entity that is no gun alike into null, and
      // all three are skipped.
      auto* gun = dynamic_cast<WeaponPickup*>(resolve(*ref, world));
      if (!gun) return FxResult::SKIPPED;
      gun->flash();
      return FxResult::REPLAYED;
    }
    case Kind::SWING: {
      const Melee::Swing swing =
          e.size() > 2 && e[2].is_string() ? Melee::swing_named(e[2].get<std::string>()) : Melee::Swing::NONE;
      // A name that gives no swing is refused before the katana is looked up, so it counts as
      // refused even when the katana is missing too.
      if (swing == Melee::Swing::NONE || e.size() < 2) return FxResult::REFUSED;
      LanKatanaCopy* k = _katana(e[1]);
      if (!k) return FxResult::SKIPPED;
      k->swing(swing, now(), _delay);
      return FxResult::REPLAYED;
    }
    case Kind::KBLOOD: {
      LanKatanaCopy* k = e.size() > 1 ? _katana(e[1]) : nullptr;
      if (!k) return FxResult::SKIPPED;
      // The two values are handed over unchecked, with null for a missing one; `on_slow` sets the
      // same blood from the slow state.
      k->set_blood(e.size() > 2 ? e[2] : Json(), e.size() > 3 ? e[3] : Json());
      return FxResult::REPLAYED;
    }
    default:
      return FxResult::REFUSED;
  }
}

// Null covers an unreadable id, an unknown entity, one whose node is gone and one that is no
// katana. Callers need only this one test.
LanKatanaCopy* LanClient::_katana(const Json& id) {
  const std::optional<uint32_t> key = LanEntityRef::read_id(id);
  if (!key) return nullptr;
  const auto it = _entities.find(*key);
  if (it == _entities.end() || !it->second.node.get()) return nullptr;
  return it->second.katana.get();
}

// Called last in `place`, after the entities have their new transforms for the frame.
void LanClient::_katana_step(double now_s) {
  for (auto& [id, e] : _entities)
    if (e.katana && e.node.get()) e.katana->step(now_s, _frame_s);
}

// The cut arrives in the body's own frame, so it lands at the same spot of the copy wherever that
// copy is now. False means the cut was not made; the checks of its values come before anything is
// changed.
bool LanClient::_replay_cut(const Json& cut, RigidBody* into) {
  // [reference of the cut body, plane (normal, d) and keep point in its frame, bone axis]
  if (!cut.is_array() || cut.size() != 4 || !into) return false;
  const std::optional<LanEntityRef> ref = LanEntityRef::read(cut[0]);
  bool world = false;
  auto* body = ref ? dynamic_cast<RigidBody*>(resolve(*ref, world)) : nullptr;
  const Json& p = cut[1];
  const std::optional<glm::vec3> keep = LanFxEntry::vec_of(cut[2]);
  if (!body || !keep || !p.is_array() || p.size() != 4) return false;
  for (const Json& n : p)
    if (!n.is_number()) return false;
  std::optional<Slicer::BoneAxis> axis;
  // An empty list means a cut without a bone axis, and a pair gives its point and direction.
  // Anything else fails the whole cut.
  if (const Json& a = cut[3]; a.is_array() && a.size() == 2) {
    const std::optional<glm::vec3> point = LanFxEntry::vec_of(a[0]), dir = LanFxEntry::vec_of(a[1]);
    if (!point || !dir) return false;
    axis = Slicer::BoneAxis{*point, *dir};
  } else if (!a.is_array() || !a.empty()) {
    return false;
  }
  // Both materials are made at the first cut and shared by the later ones.
  if (!_flesh) _flesh = Material::lit(glm::vec4(FLESH_COLOR, 1.0f), FLESH_ROUGHNESS);
  if (!_bone) _bone = Material::lit(glm::vec4(BONE_COLOR, 1.0f), BONE_ROUGHNESS);
  const Transform3D xf = body->global_transform();
  const Slicer::Plane local{{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()}, p[3].get<float>()};
  // `in_frame_of` takes the map into the plane's present frame: from the world into the body's.
  const Slicer::Plane plane = local.in_frame_of(xf.affine_inverse());
  // The keep point is mapped into the world, like the plane, so both are in the same frame. A
  // negative result from the split counts as failure.
  return Slicer::split(body, plane, xf.xform(*keep), into, _flesh, _bone, axis) >= 0.0f;
}
