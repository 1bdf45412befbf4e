#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// Small numeric helpers shared by every subsystem.

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTau = 2.0f * kPi;
inline constexpr float kHalfPi = 0.5f * kPi;

/// `v` scaled to unit length, or `fallback` when `v` is too short (or not finite) to have a direction.
glm::vec3 safe_normalized(const glm::vec3& v, const glm::vec3& fallback);
glm::vec2 safe_normalized(const glm::vec2& v, const glm::vec2& fallback);
/// `v` shortened to at most `most` long, its direction kept.
glm::vec3 clamp_length(const glm::vec3& v, float most);
/// Angle wrapped into [-pi, pi).
float wrap_angle(float angle_rad);
/// Shortest signed difference to - from, in [-pi, pi).
float angle_difference(float from_rad, float to_rad);
/// Interpolates angles along the shortest arc.
float lerp_angle(float from_rad, float to_rad, float t);
float deg_to_rad(float deg);
float rad_to_deg(float rad);
/// Moves `from` toward `to` by at most `delta`.
float move_toward(float from, float to, float delta);
float clampf(float v, float lo, float hi);
float lerpf(float a, float b, float t);
/// Inverse lerp: where `v` lies between a and b (0 at a, 1 at b); 0 when a == b.
float inverse_lerp(float a, float b, float v);
/// Smooth Hermite step of `v` from edge0 to edge1, clamped to [0, 1].
float smoothstep(float edge0, float edge1, float v);
/// The rotation vector (axis times angle, rad) of a quaternion, taking the short way round.
glm::vec3 rotation_vector(const glm::quat& q);
bool is_finite(const glm::vec3& v);
/// Component of `v` in the horizontal (XZ) plane.
inline glm::vec3 horizontal(const glm::vec3& v) { return {v.x, 0.0f, v.z}; }
/// Decibels to linear gain; -80 dB and below is silence.
float db_to_linear(float db);
float linear_to_db(float gain);
