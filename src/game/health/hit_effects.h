#pragma once
#include <array>
#include <cstddef>
#include <glm/glm.hpp>
#include <string_view>

class RigidBody;

/// What a hit shows and sounds like: the blood it throws (wound marks, mist, sprays, sparks) in
/// the order it is thrown, and at most one sound. Stages fill it; `emit` hands it to the blood
/// service and the sound effects in one place.
struct HitEffects {
  enum class Kind { WOUND, MIST, SPRAY, SPARKS };
  /// One call of the blood service; the fields a kind does not use stay at their defaults.
  struct Stroke {
    Kind kind = Kind::SPRAY;
    RigidBody* body = nullptr;  ///< the body a wound mark goes on
    glm::vec3 at{0.0f};
    glm::vec3 dir{0.0f, 1.0f, 0.0f};  ///< the direction thrown, or a wound's or sparks' normal
    int count = 0;                    ///< drops or mist particles
    float speed = 0.0f;               ///< m/s
    float spread = 0.0f;
    float size = 0.0f;  ///< m, of a wound mark or a drop
  };
  /// One positional sound effect.
  struct Sound {
    std::string_view name;
    glm::vec3 at{0.0f};
    float db = 0.0f;
    float pitch = 1.0f;
  };
  /// The most blood calls one hit makes.
  static constexpr size_t MAX_STROKES = 8;

  std::array<Stroke, MAX_STROKES> strokes{};
  size_t stroke_count = 0;
  bool has_sound = false;
  Sound sound;

  HitEffects& wound(RigidBody* body, const glm::vec3& at, const glm::vec3& normal, float size);
  HitEffects& mist(const glm::vec3& at, const glm::vec3& dir, int count, float speed);
  HitEffects& spray(const glm::vec3& at, const glm::vec3& dir, int count, float speed, float spread,
                    float size);
  HitEffects& sparks(const glm::vec3& at, const glm::vec3& normal);
  HitEffects& play(std::string_view name, const glm::vec3& at, float db, float pitch = 1.0f);
  /// Throws the blood in its order, then plays the sound.
  void emit() const;

 private:
  HitEffects& _add(const Stroke& s);
};
