#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/scene/handle.h"

class Object;
class RigidBody;

/// One bleeding wound of a body. Shared by pointer: the first-aid layer recognises the wound it
/// presses by identity, so a record is never copied into the list.
struct WoundRecord {
  /// How bad the wound looks, as telemetry shows it.
  enum class Severity { LIGHT, MODERATE, HEAVY, ARTERIAL, SEVERED };
  static const char* severity_word(Severity s);

  Handle<RigidBody> body;  ///< the body that carries the wound: a part, a stump or a severed piece
  glm::vec3 local{0.0f};   ///< wound point in that body's frame
  glm::vec3 normal{0.0f};  ///< outward surface normal in that body's frame
  float rate = 0.0f;       ///< nominal ml/s, already times the body's `bleed_mult`; decays
  bool arterial = false;   ///< a spurting wound
  Severity severity = Severity::LIGHT;
  int part = -1;          ///< part index the wound counts for
  std::string organ;      ///< id of the organ that set the rate, or ""
  float t = 0.0f;         ///< s since the last arterial spurt
  bool detached = false;  ///< the body belongs to a severed piece
  int piece = -1;         ///< part index of the severed part whose blood store feeds a detached wound
  float flow = 0.0f;      ///< ml/s actually leaving this tick (kept only while bleeding out is on)
  // Blood output on the skin.
  float jet = -1.0f;        ///< s into the current arterial jet; negative: no jet
  float wet = 0.0f;         ///< 0..1, how wet the skin around the wound is
  Handle<Object> streak;    ///< the run decal on the skin
  float streak_len = 0.0f;  ///< its length (m)
};

inline const char* WoundRecord::severity_word(Severity s) {
  switch (s) {
    case Severity::LIGHT:
      return "LIGHT";
    case Severity::MODERATE:
      return "MODERATE";
    case Severity::HEAVY:
      return "HEAVY";
    case Severity::ARTERIAL:
      return "ARTERIAL";
    case Severity::SEVERED:
      return "SEVERED";
  }
  return "";
}
