#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/transform3d.h"
#include "platform/scene/handle.h"

class Joint;
class Melee;
class Node;
class RagdollBody;
class RigidBody;

/// The physical katana held in a body's two hands, the same for the player's body and for a
/// katana fighter: frozen at its wanted place (the eye's frame times the swing model's pose)
/// until both hands reach the hilt, then joined to the hands and turned toward that place by a
/// torque the right hand takes back. Its owner makes the body, calls `tick` every physics tick
/// and puts it away or drops it.
class KatanaHold {
 public:
  static constexpr float KATANA_KG = 1.2f;
  /// m: both hands this near their hilt points take the katana.
  static constexpr float KATANA_TAKE = 0.07f;
  /// Orientation gain and damping of the held katana, and its torque limit (N m).
  static constexpr float KATANA_TURN_K = 400.0f;
  static constexpr float KATANA_TURN_D = 40.0f;
  static constexpr float KATANA_TURN_T = 60.0f;
  /// Inertia scales across and about the blade's axis.
  static constexpr float KATANA_I = 0.1f;
  static constexpr float KATANA_I_ROLL = 0.0004f;
  /// m, the box across the blade.
  static constexpr float KATANA_W = 0.03f;
  static constexpr float KATANA_H = 0.045f;
  /// The name of the two hand joints.
  static constexpr const char* JOINT_NAME = "J_katana";

  /// Where the katana is: none, frozen waiting for the hands, in the hands, lying loose.
  enum class Grip { NONE, FROZEN, GRIPPED, LOOSE };
  /// "none", "frozen", "gripped", "loose".
  static std::string_view grip_name(Grip g);

  /// A new katana body named `name`: frozen, on the held layer meeting only the world, with the
  /// metadata "melee" and one box spanning the model from the blade's tip to the hilt's end.
  static std::unique_ptr<RigidBody> make_body(const std::string& name, int melee_index);
  /// The two hilt points of a katana at `wanted` (world): the right hand's, then the left's.
  static std::vector<glm::vec3> grip_points(const Transform3D& wanted);

  /// Takes `k`, in the tree, as the katana of `body`: placed at `wanted`, free of collisions
  /// with every part, the swing model's model moved under it (shown) and `held` by the model.
  void take(RigidBody& k, Melee& melee, const Transform3D& wanted, const RagdollBody& body);
  /// One physics tick of `delta` s; `eye` is the frame of the swing model's poses (world).
  void tick(const Transform3D& eye, Melee& melee, RagdollBody& body, float delta);
  /// Frees the katana and its joints; the swing model's model goes back under `home` (when
  /// given) at the identity and the model holds nothing.
  void put_away(Melee* melee, Node* home);
  /// Lets go: the joints go and the katana falls as a loose prop. Nothing without a katana,
  /// outside the tree, or already loose.
  void drop();
  /// Forgets a katana freed by someone else, freeing what joints are left.
  void forget();

  /// The katana body, or null.
  RigidBody* body() const;
  Grip grip() const;
  const std::vector<Handle<Joint>>& joints() const { return _joints; }

 private:
  /// Both hands at their hilt points: the katana is laid along them and joined to each, the
  /// joints kept under the body (they go with it, and the solver takes them in the order the
  /// body's own joints were tuned with).
  bool _take_in_hands(const Transform3D& wanted, RigidBody& k, RigidBody& right, RigidBody& left,
                      RagdollBody& body);
  /// The torque toward the wanted rotation, the right hand taking it back.
  void _turn(const Transform3D& eye, Melee& melee, RigidBody& k, RigidBody* right, float delta);

  Handle<RigidBody> _katana;
  std::vector<Handle<Joint>> _joints;
};
