#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/layers.h"
#include "game/core/weapon_record.h"
#include "game/player/hidden_look.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/scene/signal.h"

class PhysicsBody;
class WeaponPickup;

/// The ragdoll a player drives: the same simulated person as every other, whose controls the
/// player's controller writes every physics tick instead of a mind. Made with its mind and its
/// level of detail off, AGGRESSIVE. While driven it walks the way the view looks, holds its gun
/// fixed in the eye's frame (between the hip and the sight by the aim weight) pointing at what
/// the eye looks at, pulls its hands to the katana's hilt points and hides its own head from
/// the own camera.
class PlayerBody : public ActiveRagdoll {
 public:
  /// The render layer a body hides from its own eye (bit 12).
  static constexpr uint32_t HIDE_LAYER = Layers::R_OWN_EYE_HIDDEN;
  /// Off its feet (knocked flat, falling, getting up) the eye rests 13 to 14 cm from the own
  /// chest, which then fills half the view as a few flat faces: nearer than this (m) a part is
  /// hidden from the own eye. On its feet the chest comes no nearer than 9 cm, looking down.
  static constexpr float DOWN_CLEARANCE = 0.16f;
  /// m of the eye's aim ray.
  static constexpr float AIM_FAR = 150.0f;
  /// The eye in the head part's frame.
  static constexpr glm::vec3 EYE{0.0f, 0.035f, -0.075f};
  static constexpr float WALK_V = 1.3f;       ///< m/s
  static constexpr float SPRINT_V = 2.4f;     ///< m/s, sprinting forward
  static constexpr float CROUCH_V = 0.6f;     ///< m/s
  static constexpr float BACK_V = 0.9f;       ///< m/s at most backward
  static constexpr float CROUCH_RATE = 4.0f;  ///< crouch weight per second
  /// The crouch weight while walking crouched: a full crouch keeps the feet planted.
  static constexpr float CROUCH_WALK = 0.5f;
  /// Holding a spot: nearer than HOLD_SLACK (m) the body just stands; farther it walks back at
  /// HOLD_RATE times its offset per second, at most HOLD_V (m/s). A katana swing throws the
  /// standing body 3 to 15 cm off its feet's place (the blade's and arms' swing pushes back on it).
  static constexpr float HOLD_SLACK = 0.02f;
  static constexpr float HOLD_RATE = 3.0f;
  static constexpr float HOLD_V = 0.6f;
  /// m of the eye ray that finds a world gun for the left hand.
  static constexpr float PICK_REACH = 2.2f;
  /// The hands' pull to their grip points: N/m, N s/m, N at most.
  static constexpr float GRIP_K = 900.0f;
  static constexpr float GRIP_D = 50.0f;
  static constexpr float GRIP_MAX = 700.0f;
  /// The arms' strength while the hands are pulled to their grip points.
  static constexpr float GRIP_ARM = 0.05f;
  /// The sight eye lies this share of "aim_z" behind the gun's origin.
  static constexpr float SIGHT_BACK = 0.79f;
  /// s the lying aim must be held, or rad the barrel must be within, for the lying aim to be on.
  static constexpr float LYING_AIM_T = 1.0f;
  static constexpr float LYING_AIM_NEAR = 0.35f;
  /// Rounds a driven body's gun holds, so that only the player's magazine counts.
  static constexpr int DRIVEN_ROUNDS = 999;

  PlayerBody();

  /// A body that runs as an ordinary ragdoll of the mind until a player takes it over.
  static std::unique_ptr<PlayerBody> as_zemro();

  /// The reaching left hand found a free world gun.
  Signal<WeaponPickup*> picked_gun;

  // ---- set before entering the scene
  /// Shows the own view: the head is hidden from the own camera on entering (false for a LAN
  /// remote).
  bool own_view = true;

  // ---- the drive record, read every tick while driven
  /// A player drives the body (its mind is off).
  bool driven = false;
  /// Walking input: x right, y back, length at most 1.
  glm::vec2 move{0.0f};
  bool sprint = false;
  bool crouch = false;
  float view_yaw = 0.0f;    ///< rad
  float view_pitch = 0.0f;  ///< rad
  /// The hands that reach for and hold what the eye looks at.
  struct Hands {
    bool l = false;
    bool r = false;
  };
  Hands want_hand;
  /// World points the hands are pulled to: right, then left (empty: none).
  std::vector<glm::vec3> melee_grip;
  /// While set and no walking is asked, the body steps back toward this spot (world; x and z
  /// count): what its own swing throws it off by, it takes back.
  std::optional<glm::vec3> hold_at;
  /// Aim while lying; raise the gun while lying.
  bool aim_down = false;
  bool raise_lying = false;
  /// The gun is lowered for a reload: it aims at nothing.
  bool lowered = false;
  /// Aim-down-sights weight 0..1.
  float ads = 0.0f;
  /// Rounds in the player's magazine, given to the gun when the body drops it.
  int gun_rounds = 0;

  /// Into (true) or out of the player's hands.
  virtual void take_over(bool on);
  /// The eye: the head part's transform applied to `EYE`.
  glm::vec3 eye_point() const;
  /// The eye behind the sight of a gun, in the gun's space.
  static glm::vec3 sight_eye(const WeaponRecord& w);
  /// A jump standing (not made yet: nothing), a request to get up lying down; the reason when
  /// the body cannot, else "".
  std::string jump();
  /// The lying aim is on: held over `LYING_AIM_T`, or the barrel near the aim point.
  bool lying_aimed() const;
  /// The point the eye looks at while driven (none while `lowered`), or the aim ray's end.
  std::optional<glm::vec3> _gun_target() override;
  /// Every part of the body and its held gun: a list the body keeps, refilled on each call.
  const std::vector<const PhysicsBody*>& _own_rids() const;
  /// The gun's transform of the fixed hold this tick (world).
  Transform3D hold_transform();

  /// Hides every visual under `root` from the own camera, remembering what it had in `kept`;
  /// visuals already in `kept` are left alone.
  static void hide_looks(Node* root, std::vector<HiddenLook>& kept);
  /// Gives every remembered visual that still exists back what it had, and empties `kept`.
  static void show_looks(std::vector<HiddenLook>& kept);
  /// Makes the own head visible to the own camera again.
  void show_head();
  /// Hides from the own eye each part but the head (hidden already) that holds the eye at `eye`
  /// or has a look nearer to it than `near_reach` (m: where the camera's near plane would cut
  /// the look open and show its inside), or than `DOWN_CLEARANCE` while the body is off its
  /// feet; shows again what it hid once the eye is clear. Called every frame with the camera as
  /// it is drawn, `fraction` of a tick on.
  void hide_parts_at_eye(const glm::vec3& eye, float near_reach, double fraction);
  /// The part is hidden from the own eye for being at it.
  bool part_at_eye(int part) const { return !_eye_looks[size_t(part)].empty(); }
  /// The own head is hidden from the own camera.
  bool head_hidden() const { return !_head_looks.empty(); }

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  void _drive(float dt) override;
  void _gun_tick(float step) override;
  bool _wants_up(bool waited) override;
  glm::vec2 _look_target() override;
  bool _hand_busy(int hand) const override;

 private:
  void _hide_head();
  void _hold_fixed();
  /// The walk back to `hold_at` (m/s, horizontal), zero within HOLD_SLACK or without a spot.
  glm::vec3 _hold_velocity() const;

 public:
  /// Moves every part (and the held gun) by the same offset, keeping the pose.
  void shift_by(const glm::vec3& offset);

 private:
  void _pull_hands();
  void _look_for_gun();
  /// The eye's frame: at the eye, turned by the view's yaw and pitch.
  Transform3D _eye_frame() const;
  /// The first thing a ray from the eye along the view meets within `reach`, against `mask`.
  std::optional<glm::vec3> _eye_ray(float reach, uint32_t mask, PhysicsBody** met = nullptr) const;

  std::vector<HiddenLook> _head_looks;
  /// Per part, its looks hidden for being at the eye.
  std::array<std::vector<HiddenLook>, PART_COUNT> _eye_looks;
  bool _up_asked = false;
  float _aim_held_t = 0.0f;
  mutable std::vector<const PhysicsBody*> _exclude;
  // What `_own_rids` last returned, kept to reuse its storage.
  mutable std::vector<const PhysicsBody*> _own_list;
};
