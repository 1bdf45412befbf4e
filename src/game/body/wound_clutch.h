#pragma once
#include <glm/glm.hpp>

#include "platform/scene/handle.h"

class RigidBody;

/// A hand pressed on a wound for a few seconds: which hand, on which part and where, and for how
/// long. The body that owns it starts and ends it; everyone else reads it.
class WoundClutch {
 public:
  /// How a clutch holds: how long it lasts and the spring that pulls the hand onto the wound.
  struct Tuning {
    float hold_min_s, hold_max_s;  ///< a clutch lasts a random time between these
    float pull_k;                  ///< 1/s^2 toward the wound
    float pull_d;                  ///< 1/s on the hand's speed relative to the wounded part
    float pull_mass;               ///< kg turning the spring's acceleration into a force
    float pull_max;                ///< N: a cap, so a clutch never flings the body about
    float palm_out;                ///< m the palm stays out from the part's centre: on the skin
    /// Where a clutching arm's elbow goes, in the chest's frame of a right arm: out, down, back.
    glm::vec3 elbow_pole;
  };
  static constexpr Tuning TUNING{2.5f, 5.0f, 120.0f, 18.0f, 2.5f, 160.0f, 0.06f, {0.7f, -0.3f, 0.65f}};

  bool active() const { return hand_ >= 0; }
  /// Part index of the clutching hand, -1 when none clutches.
  int hand() const { return hand_; }
  /// The wounded part.
  const Handle<RigidBody>& body() const { return body_; }
  /// The wound point in the wounded part's frame.
  const glm::vec3& local() const { return local_; }
  /// s left.
  float time() const { return time_; }

  /// Presses `hand` on the point `local` of `body` for `time` s.
  void start(int hand, Handle<RigidBody> body, const glm::vec3& local, float time) {
    hand_ = hand;
    body_ = body;
    local_ = local;
    time_ = time;
  }
  void count_down(float dt) { time_ -= dt; }
  void clear() { *this = WoundClutch{}; }

 private:
  int hand_ = -1;
  Handle<RigidBody> body_;
  glm::vec3 local_{0.0f};
  float time_ = 0.0f;
};
