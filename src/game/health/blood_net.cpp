// Replaying a host's announced effects on a LAN client, with the peer's numbers checked.
#include <algorithm>
#include <cmath>

#include "game/health/blood.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/projected_decal.h"

namespace {
// One announcement's arguments read one by one; any bad value spoils the whole effect.
class Args {
 public:
  explicit Args(const nlohmann::json& a) : a_(a) { ok_ = a.is_array(); }
  bool ok() const { return ok_; }

  // Returns the number at index i, or 0 with the effect spoiled when it is missing, not a number
  // or not finite. Once ok_ is false the later reads fail as well, so a caller can read its whole
  // argument list and test ok() once at the end.
  float num(size_t i) {
    if (!ok_ || i >= a_.size() || !a_[i].is_number()) return fail();
    const float v = a_[i].get<float>();
    if (!std::isfinite(v)) return fail();
    return v;
  }
  // Rounds to the nearest whole number, so 2.6 gives 3. The clamp to a billion either way comes
  // before llround so the rounding cannot overflow; a bad argument gives 0 with ok() false.
  int64_t integer(size_t i) {
    const float v = num(i);
    return ok_ ? int64_t(std::llround(std::clamp(double(v), -1.0e9, 1.0e9))) : 0;
  }
  bool flag(size_t i) {
    // fail() returns 0, so comparing it with 0 spoils the effect and yields false in one
    // expression. The entry must be a JSON boolean; a number such as 1 is refused.
    if (!ok_ || i >= a_.size() || !a_[i].is_boolean()) return fail() != 0.0f;
    return a_[i].get<bool>();
  }
  glm::vec3 vec(size_t i) {
    if (!ok_ || i >= a_.size() || !a_[i].is_array() || a_[i].size() != 3) return glm::vec3(fail());
    glm::vec3 v(0.0f);
    for (int k = 0; k < 3; ++k) {
      const nlohmann::json& e = a_[i][size_t(k)];
      if (!e.is_number()) return glm::vec3(fail());
      v[k] = e.get<float>();
      if (!std::isfinite(v[k])) return glm::vec3(fail());
    }
    return v;
  }
  /// An object argument: null stays null when `required` is false; one that no longer
  /// resolves spoils the effect.
  Object* object(size_t i, bool required) {
    if (!ok_ || i >= a_.size()) return fail(), nullptr;
    const nlohmann::json& e = a_[i];
    if (e.is_null()) {
      if (required) fail();
      return nullptr;
    }
    // The tests run left to right and stop at the first failure, so the id is looked up only once
    // it is known to exist, and its two halves only once it is an array of two. A negative or
    // fractional half is refused here, before the conversion to uint32_t.
    if (!e.is_object() || !e.contains("id") || !e["id"].is_array() || e["id"].size() != 2 ||
        !e["id"][0].is_number_unsigned() || !e["id"][1].is_number_unsigned())
      return fail(), nullptr;
    Object* o = Object::from_id(ObjectId{e["id"][0].get<uint32_t>(), e["id"][1].get<uint32_t>()});
    if (!o) fail();
    return o;
  }

 private:
  float fail() {
    ok_ = false;
    return 0.0f;
  }
  // Held by reference: the JSON array has to outlive this reader, which replay keeps on its stack
  // for one call.
  const nlohmann::json& a_;
  bool ok_;
};

// Sizes, radii, widths and lengths from the peer pass through here: a negative one becomes 0, an
// oversized one REPLAY_SIZE_MAX.
float size_bound(float s) {
  return std::clamp(s, 0.0f, Blood::REPLAY_SIZE_MAX);
}
}  // namespace

// An unknown kind leaves the optional empty and returns false before the arguments are looked at.
bool Blood::replay(std::string_view kind, const nlohmann::json& args) {
  const std::optional<Effect> effect = parse_effect(kind);
  return effect && replay(*effect, args);
}

// Each case reads its arguments, tests ok() and only then starts the effect, so a bad announcement
// changes nothing. True means the arguments were accepted and the effect was called, not that a
// decal came of it.
bool Blood::replay(Effect effect, const nlohmann::json& args) {
  Args a(args);
  if (!a.ok()) return false;
  switch (effect) {
    case Effect::SPRAY: {
      const glm::vec3 origin = a.vec(0), dir = a.vec(1);
      const int64_t count = a.integer(2);
      const float speed = a.num(3), spread = a.num(4), size = a.num(5);
      const bool real = a.flag(6);
      const float jitter = a.num(7);
      if (!a.ok()) return false;
      // Clamped while still 64 bits wide, so the narrowing to int cannot change the value; -5
      // becomes 0 drops.
      spray(origin, dir, int(std::clamp<int64_t>(count, 0, MAX_DROPS)), speed, spread, size_bound(size), real,
            jitter);
      break;
    }
    case Effect::POUR: {
      const glm::vec3 pos = a.vec(0);
      const float ml = a.num(1), radius = a.num(2);
      if (!a.ok()) return false;
      pour(pos, std::min(ml, REPLAY_POUR_MAX_ML), size_bound(radius));
      break;
    }
    case Effect::SMEAR: {
      auto* body = dynamic_cast<RigidBody*>(a.object(0, true));
      const glm::vec3 p = a.vec(1), e = a.vec(2);
      const float r = a.num(3);
      const glm::vec3 vel = a.vec(4);
      const float feed = a.num(5), dt = a.num(6);
      // The cast gives null for an object that resolved but is no rigid body, a case ok() does not
      // catch, hence the second test.
      if (!a.ok() || !body) return false;
      smear(body, p, e, size_bound(r), vel, std::clamp(feed, 0.0f, REPLAY_POUR_MAX_ML),
            std::clamp(dt, 0.0f, REPLAY_DT_MAX));
      break;
    }
    case Effect::SPLAT: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1);
      const float size = a.num(2);
      const glm::vec3 dir = a.vec(3);
      // Null is a valid collider here, but an id that no longer resolves still makes ok() false
      // and drops the splat.
      Object* collider = a.object(4, false);
      if (!a.ok()) return false;
      splat(pos, normal, size_bound(size), dir, collider);
      break;
    }
    case Effect::POOL: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1);
      const float size = a.num(2), time = a.num(3);
      if (!a.ok()) return false;
      pool(pos, normal, size_bound(size), std::max(time, 0.0f));
      break;
    }
    case Effect::PUDDLE: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1);
      const float size = a.num(2);
      const int64_t id = a.integer(3);
      if (!a.ok()) return false;
      // Files the new decal under the peer's id so that later DSIZE and DLEN announcements can
      // find it; an id announced again replaces its former entry.
      if (auto* d = dynamic_cast<ProjectedDecal*>(puddle(pos, normal, size_bound(size))))
        _peer_decals[id] = d;
      break;
    }
    case Effect::DSIZE:
    case Effect::DLEN: {
      const int64_t id = a.integer(0);
      const float v = a.num(1);
      if (!a.ok()) return false;
      auto it = _peer_decals.find(id);
      // An id never announced and a decal freed since both end as null, and the announcement is
      // refused.
      ProjectedDecal* d = it == _peer_decals.end() ? nullptr : it->second.get();
      if (!d) return false;
      if (effect == Effect::DSIZE)
        grow_puddle(d, size_bound(v));
      else
        set_run_length(d, size_bound(v));
      break;
    }
    case Effect::WOUND: {
      auto* body = dynamic_cast<RigidBody*>(a.object(0, true));
      const glm::vec3 pos = a.vec(1), normal = a.vec(2);
      const float size = a.num(3);
      if (!a.ok() || !body) return false;
      wound(body, pos, normal, size_bound(size));
      break;
    }
    case Effect::RUN: {
      Object* parent = a.object(0, true);
      const glm::vec3 pos = a.vec(1), normal = a.vec(2), down = a.vec(3);
      const float width = a.num(4);
      const int64_t id = a.integer(5);
      if (!a.ok()) return false;
      if (auto* d = dynamic_cast<ProjectedDecal*>(run(parent, pos, normal, down, size_bound(width), 2)))
        _peer_decals[id] = d;
      break;
    }
    case Effect::HAND: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1), up = a.vec(2);
      const bool left = a.flag(3);
      const float alpha = a.num(4);
      Object* collider = a.object(5, false);
      if (!a.ok()) return false;
      hand_print(pos, normal, up, left, std::clamp(alpha, 0.0f, 1.0f), collider);
      break;
    }
    case Effect::FOOT: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1), forward = a.vec(2);
      const bool left = a.flag(3);
      const float wet = a.num(4);
      if (!a.ok()) return false;
      foot_print(pos, normal, forward, left, wet);
      break;
    }
    case Effect::HOLE: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1);
      Object* collider = a.object(2, false);
      if (!a.ok()) return false;
      bullet_hole(pos, normal, collider);
      break;
    }
    case Effect::SCORCH: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1);
      const float size = a.num(2);
      Object* collider = a.object(3, false);
      if (!a.ok()) return false;
      scorch(pos, normal, size_bound(size), collider);
      break;
    }
    case Effect::MIST: {
      const glm::vec3 pos = a.vec(0), dir = a.vec(1);
      const int64_t amount = a.integer(2);
      const float speed = a.num(3);
      if (!a.ok()) return false;
      mist(pos, dir, int(std::clamp<int64_t>(amount, 0, REPLAY_MIST_MAX)), speed);
      break;
    }
    case Effect::SPARKS: {
      const glm::vec3 pos = a.vec(0), normal = a.vec(1);
      if (!a.ok()) return false;
      sparks(pos, normal);
      break;
    }
  }
  // Entries of decals freed since are dropped now and then, so a long session stays small.
  if (_peer_decals.size() > 4096) std::erase_if(_peer_decals, [](const auto& e) { return !e.second; });
  return true;
}

// Drops the entries whose decal is gone once the map holds more than `above`; with 0 every
// non-empty map is swept. Entries of living decals stay, so the map can remain larger than the
// limit.
void Blood::forget_vanished_peer_decals(size_t above) {
  if (_peer_decals.size() > above) std::erase_if(_peer_decals, [](const auto& e) { return !e.second; });
}
