/*
 * Stateless scalar, angle, vector and decibel helpers that settle their edge cases, such as zero
 * lengths and equal edges, with fixed results.
 */
#include "platform/math/math_util.h"

#include <cmath>

glm::vec3 safe_normalized(const glm::vec3& v, const glm::vec3& fallback) {
  const float len2 = glm::dot(v, v);
  // Written as a negated comparison so that NaN also takes the fallback; an overflowing squared
  // length fails the second test.
  if (!(len2 > 1e-20f) || !std::isfinite(len2)) return fallback;
  return v / std::sqrt(len2);
}

glm::vec2 safe_normalized(const glm::vec2& v, const glm::vec2& fallback) {
  const float len2 = glm::dot(v, v);
  if (!(len2 > 1e-20f) || !std::isfinite(len2)) return fallback;
  return v / std::sqrt(len2);
}

glm::vec3 clamp_length(const glm::vec3& v, float most) {
  const float len = glm::length(v);
  return len > most ? v * (most / len) : v;
}

float wrap_angle(float a) {
  if (!std::isfinite(a)) return 0.0f;
  float r = std::fmod(a + kPi, kTau);
  // fmod keeps the dividend's sign: -1.5 pi becomes -0.5 pi, then 1.5 pi here, and 0.5 pi is
  // returned.
  if (r < 0) r += kTau;
  return r - kPi;
}

float angle_difference(float from, float to) { return wrap_angle(to - from); }

// The result is not wrapped: halfway from 170 to -170 degrees is 180, and the end is 190.
float lerp_angle(float from, float to, float t) { return from + angle_difference(from, to) * t; }

float deg_to_rad(float deg) { return deg * (kPi / 180.0f); }
float rad_to_deg(float rad) { return rad * (180.0f / kPi); }

float move_toward(float from, float to, float delta) {
  if (std::fabs(to - from) <= delta) return to;
  return from + (to > from ? delta : -delta);
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float lerpf(float a, float b, float t) { return a + (b - a) * t; }

float inverse_lerp(float a, float b, float v) { return a == b ? 0.0f : (v - a) / (b - a); }

float smoothstep(float e0, float e1, float v) {
  // Equal edges would divide by zero, so the ramp becomes a hard step at the edge.
  if (e0 == e1) return v < e0 ? 0.0f : 1.0f;
  const float t = clampf((v - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

glm::vec3 rotation_vector(const glm::quat& qin) {
  glm::quat q = glm::normalize(qin);
  // q and -q are the same rotation; a non-negative w keeps the angle within pi.
  if (q.w < 0) q = -q;
  const glm::vec3 v(q.x, q.y, q.z);
  const float s = glm::length(v);
  // For tiny angles sin(angle / 2) is about angle / 2, so doubling the vector avoids dividing by a
  // length near zero.
  if (s < 1e-7f) return v * 2.0f;
  const float angle = 2.0f * std::atan2(s, q.w);
  return v * (angle / s);
}

bool is_finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float db_to_linear(float db) {
  if (db <= -80.0f) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

float linear_to_db(float gain) {
  // Matches the cutoff in `db_to_linear` (a gain of 0.0001 is -80 dB) and keeps zero and negative
  // gains out of the logarithm.
  if (gain <= 1e-4f) return -80.0f;
  return 20.0f * std::log10(gain);
}
