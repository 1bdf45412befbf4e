/*
 * Collects what one hit should show and sound like, then replays it on demand. The builder calls
 * queue blood strokes in call order and return the object for chaining; emit walks that queue,
 * passes each stroke to the blood service and plays the sound last. It clears nothing, so a second
 * emit repeats everything.
 */
#include "game/health/hit_effects.h"

#include <cassert>
#include <string>

#include "game/core/sfx.h"
#include "game/health/blood.h"

HitEffects& HitEffects::_add(const Stroke& s) {
  assert(stroke_count < MAX_STROKES);
  // Where assert is compiled out, a stroke beyond the eighth is dropped instead of written past
  // the array.
  if (stroke_count < MAX_STROKES) strokes[stroke_count++] = s;
  return *this;
}

HitEffects& HitEffects::wound(RigidBody* body, const glm::vec3& at, const glm::vec3& normal, float size) {
  return _add({Kind::WOUND, body, at, normal, 0, 0.0f, 0.0f, size});
}

HitEffects& HitEffects::mist(const glm::vec3& at, const glm::vec3& dir, int count, float speed) {
  return _add({Kind::MIST, nullptr, at, dir, count, speed, 0.0f, 0.0f});
}

HitEffects& HitEffects::spray(const glm::vec3& at, const glm::vec3& dir, int count, float speed, float spread,
                              float size) {
  return _add({Kind::SPRAY, nullptr, at, dir, count, speed, spread, size});
}

HitEffects& HitEffects::sparks(const glm::vec3& at, const glm::vec3& normal) {
  return _add({Kind::SPARKS, nullptr, at, normal, 0, 0.0f, 0.0f, 0.0f});
}

HitEffects& HitEffects::play(std::string_view name, const glm::vec3& at, float db, float pitch) {
  has_sound = true;
  // A later call replaces the earlier sound. Only a view of the name is kept, so its characters
  // must outlive emit.
  sound = {name, at, db, pitch};
  return *this;
}

void HitEffects::emit() const {
  Blood& service = Blood::get();
  for (size_t i = 0; i < stroke_count; ++i) {
    const Stroke& s = strokes[i];
    switch (s.kind) {
      case Kind::WOUND:
        service.wound(s.body, s.at, s.dir, s.size);
        break;
      case Kind::MIST:
        service.mist(s.at, s.dir, s.count, s.speed);
        break;
      case Kind::SPRAY:
        service.spray(s.at, s.dir, s.count, s.speed, s.spread, s.size);
        break;
      case Kind::SPARKS:
        service.sparks(s.at, s.dir);
        break;
    }
  }
  if (has_sound) Sfx::get().play_at(std::string(sound.name), sound.at, sound.db, sound.pitch);
}
