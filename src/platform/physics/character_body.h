#pragma once
#include <vector>

#include "platform/physics/physics_body.h"

class Shape;

/// A kinematic body moved by code with move-and-slide over Bullet's convex sweeps: it moves by
/// its velocity, slides along what it meets (up to `max_slides` times a move), tells floor,
/// wall and ceiling apart by `floor_max_angle`, snaps down onto the floor it walked on, and keeps
/// the list of this move's collisions. It sweeps the shape of its first collider (a capsule for
/// the player). Rigid bodies meet it as an immovable kinematic body.
class CharacterBody : public PhysicsBody {
 public:
  /// The gap kept between the shape and what it touches (m): a sweep that starts touching
  /// would report a hit at once.
  static constexpr float SAFE_MARGIN = 0.004f;
  static constexpr int MAX_RECOVERY_PASSES = 4;

  /// One surface met during the last move.
  struct SlideCollision {
    PhysicsBody* body = nullptr;  ///< borrowed: valid until the next physics change
    ObjectId body_id;
    int shape = -1;
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};     ///< facing this body
    glm::vec3 travel{0.0f};     ///< the motion done before this contact
    glm::vec3 remainder{0.0f};  ///< the motion left at this contact, before sliding
  };

  explicit CharacterBody(std::string name = "CharacterBody");

  Kind body_kind() const override { return CHARACTER; }

  /// m/s; move_and_slide moves by it and slides it along what it meets.
  const glm::vec3& velocity() const { return velocity_; }
  void set_velocity(const glm::vec3& v) { velocity_ = v; }
  const glm::vec3& up_direction() const { return up_; }
  void set_up_direction(const glm::vec3& up);
  /// Surfaces at most this steep (rad from level) are floors; the rest walls or ceilings.
  float floor_max_angle() const { return floor_max_angle_; }
  void set_floor_max_angle(float rad) { floor_max_angle_ = rad; }
  /// How far down the body looks for the floor to stay on after each move (m; with 0 it only
  /// keeps a floor it already stands on).
  float floor_snap_length() const { return floor_snap_length_; }
  void set_floor_snap_length(float m) { floor_snap_length_ = m; }
  int max_slides() const { return max_slides_; }
  void set_max_slides(int n) { max_slides_ = n < 1 ? 1 : n; }
  /// Standing on a slope with no sideways motion, gravity does not slide the body down.
  bool floor_stop_on_slope() const { return floor_stop_on_slope_; }
  void set_floor_stop_on_slope(bool on) { floor_stop_on_slope_ = on; }

  /// Moves by velocity * dt with sliding and snapping; true when it met something.
  bool move_and_slide(double dt = 1.0 / 120.0);

  bool is_on_floor() const { return on_floor_; }
  bool is_on_wall() const { return on_wall_; }
  bool is_on_ceiling() const { return on_ceiling_; }
  const glm::vec3& floor_normal() const { return floor_normal_; }
  const glm::vec3& wall_normal() const { return wall_normal_; }
  /// The velocity the last move really had (m/s).
  const glm::vec3& real_velocity() const { return real_velocity_; }
  int slide_collision_count() const { return int(collisions_.size()); }
  const SlideCollision& slide_collision(int index) const { return collisions_[size_t(index)]; }
  const std::vector<SlideCollision>& slide_collisions() const { return collisions_; }

 private:
  enum class Surface { FLOOR, WALL, CEILING };
  Surface classify(const glm::vec3& normal) const;
  /// Moves down onto the floor within the snap length; true when it found one.
  bool snap_to_floor(Transform3D& body_xf, const Transform3D& local, const Shape& shape);

  glm::vec3 velocity_{0.0f};
  glm::vec3 up_{0.0f, 1.0f, 0.0f};
  float floor_max_angle_ = glm::radians(45.0f);
  float floor_snap_length_ = 0.1f;
  int max_slides_ = 4;
  bool floor_stop_on_slope_ = true;
  bool on_floor_ = false;
  bool on_wall_ = false;
  bool on_ceiling_ = false;
  glm::vec3 floor_normal_{0.0f};
  glm::vec3 wall_normal_{0.0f};
  glm::vec3 real_velocity_{0.0f};
  std::vector<SlideCollision> collisions_;
};
