// The pose composer: turns the body's state and steering fields into one target rotation per
// joint by stacking layers on a base pose, in a fixed order (late blends override early offsets).
// Each layer is one function below, in the order `_compose_part` runs them; a layer's numbers are
// angles in rad (or weights) tuned by eye on the standing, walking and lying bodies.

#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"

namespace {

using Part = RagdollBody::Part;

bool is_left(int part) {
  return part >= RagdollBody::R_UPPERARM && (part - RagdollBody::R_UPPERARM) % 2 == 1;
}

// None for the trunk and head.
std::optional<Side> side_of(int part) {
  if (part < RagdollBody::R_UPPERARM) return std::nullopt;
  return is_left(part) ? Side::L : Side::R;
}

glm::vec3 lerp3(const glm::vec3& a, const glm::vec3& b, float t) {
  return a + (b - a) * t;
}

// Length of a part's right-side name: the writhing phase offset.
float key_length(int part) {
  const int right = is_left(part) ? part - 1 : part;
  return float(std::char_traits<char>::length(RagdollBody::PART_NAMES[right]));
}

}  // namespace

void RagdollBody::_compose_targets(float dt) {
  constexpr const PoseComposer::Tuning& T = PoseComposer::TUNING;
  const bool walking_state = state_ == State::STAND || state_ == State::STAGGER;
  _flinch = move_toward(_flinch, 0.0f, T.flinch_decay * dt);
  _drag_w = move_toward(_drag_w, _dragging() && walking_state ? 1.0f : 0.0f, T.drag_rate * dt);
  _lean_w = move_toward(_lean_w, state_ == State::STAND ? _lean : 0.0f, T.lean_rate * dt);
  _update_idle(dt);
  _hit_flinch = move_toward(_hit_flinch, 0.0f, T.hit_flinch_decay * dt);
  const bool upright = _upright_state();
  _fw = upright ? smoothstep(0.0f, T.flinch_full, _flinch) : 0.0f;
  _look = glm::mix(_look, _look_target(), clampf(T.look_rate * dt, 0.0f, 1.0f));

  _prepare_frame(walking_state, upright);
  for (int i = 1; i < PART_COUNT; ++i) {
    if (!joints_[i]) continue;
    targets_[i] = PoseComposer::pose_quat(_compose_part(i), is_left(i));
  }
}

void RagdollBody::_prepare_frame(bool walking_state, bool upright) {
  BySide<bool> shove_arm;
  for (Side s : SIDES)
    shove_arm[s] = _shove_arm_mode == ShoveArms::BOTH ||
                   (_shove_arm_mode == ShoveArms::RIGHT && s == Side::R) ||
                   (_shove_arm_mode == ShoveArms::LEFT && s == Side::L);
  const bool shoving = _shoving_t > 0.0f;
  _composer.prepare({.walking = walking_state,
                     .upright = upright,
                     .standing = state_ == State::STAND,
                     .v_des = _v_des,
                     .chest_right = _ps[CHEST].basis.x(),
                     .shock = shock(),
                     .alert = _alert,
                     .fear = fear(),
                     .coward = personality_ == Personality::COWARD,
                     .hands_w = _hands_w,
                     .flinch_w = _fw,
                     .clock = _noise_t,
                     .still_v = STILL_V,
                     .shoving = shoving,
                     .shove_progress = shoving ? _shove_progress() : 0.0f,
                     .shoulder_shove = _shove_arm_mode == ShoveArms::SHOULDER,
                     .shove_arm = shove_arm,
                     .getup = state_ == State::GETUP ? _rise.phase() : GetupPhase::NONE,
                     .lies_on_side = _lie == LieSide::SIDE,
                     .facing = facing_,
                     .slope_normal = _slope_normal},
                    _balancing, _steps);
}

RagdollBody::PosePart RagdollBody::pose_part(int part) {
  assert(valid_part(part));
  const Tissue key = TISSUE_OF[part];
  const bool left = is_left(part);
  return {.part = part,
          .key = key,
          .left = left,
          .side = side_of(part),
          .ph = left ? kPi : 0.0f,
          .arm = key == Tissue::UPPERARM || key == Tissue::FOREARM || key == Tissue::HAND};
}

glm::vec3 RagdollBody::_compose_part(int part) {
  assert(valid_part(part));
  const PosePart p = pose_part(part);
  glm::vec3 e = _layer_base(p);
  _layer_replacements(p, e);
  _layer_state_motion(p, e);
  _layer_breathing(p, e);
  _layer_idle_stance(p, e);
  _layer_speed_lean(p, e);
  _layer_tremor(p, e);
  _layer_hit_flinch(p, e);
  _layer_crouch(p, e);
  _layer_peek(p, e);
  _layer_limp(p, e);
  _layer_hands_up(p, e);
  _layer_cover_flinch(p, e);
  _layer_alert_arms(p, e);
  _layer_look(p, e);
  _layer_wall_touch(p, e);
  _layer_shove(p, e);
  _layer_gait(p, e);
  _layer_slope_feet(p, e);
  _layer_torso_twist(p, e);
  _layer_lean_out(p, e);
  _layer_drag(p, e);
  if (_clutch.active()) e = _clutch_reach(part, e);  // the clutching arm reaches for the wound
  return _arm_pose(part, e);
}

glm::vec3 RagdollBody::_layer_base(const PosePart& p) const {
  return _base_pose ? _base_pose->at(p.key) : glm::vec3(0.0f);
}

void RagdollBody::_layer_replacements(const PosePart& p, glm::vec3& e) const {
  // The rolling arms: the top arm reaches over, the other stays tucked under the body.
  constexpr glm::vec3 TOP_UPPERARM{1.4f, 0.35f, 0.3f}, TOP_FOREARM{1.1f, 0, 0}, TOP_HAND{-0.2f, 0, 0};
  constexpr glm::vec3 UNDER_UPPERARM{0.4f, -0.1f, 0.15f}, UNDER_FOREARM{1.3f, 0, 0}, UNDER_HAND{0.1f, 0, 0};
  constexpr float RISE_T = 0.8f;  // s from the lunge to standing
  const Tissue key = p.key;
  auto lunge_value = [&] {
    return p.left && POSE_LUNGE_BACK.has(key) ? POSE_LUNGE_BACK.at(key) : POSE_LUNGE.at(key);
  };
  if (_composer.frame().getup == GetupMotion::LUNGE) {
    e = lunge_value();
  } else if (_composer.frame().getup == GetupMotion::RISE) {
    e = lerp3(lunge_value(), POSE_STAND.at(key), smoothstep(0.0f, RISE_T, _rise.time()));
  } else if (_composer.frame().getup == GetupMotion::ROLL && p.arm) {
    const bool top = (_rise.roll_dir() > 0.0f) == p.left;
    if (key == Tissue::UPPERARM) e = top ? TOP_UPPERARM : UNDER_UPPERARM;
    if (key == Tissue::FOREARM) e = top ? TOP_FOREARM : UNDER_FOREARM;
    if (key == Tissue::HAND) e = top ? TOP_HAND : UNDER_HAND;
  } else if (state_ == State::GETUP && _rise.arms().has(key)) {
    e = _rise.arms().at(key);
  } else if (p.left && _base_pose == &POSE_LIE_BACK && POSE_LIE_BACK_LEFT.has(key)) {
    e = POSE_LIE_BACK_LEFT.at(key);
  } else if (p.left && _base_pose == &POSE_SIT_FIRE && POSE_SIT_FIRE_LEFT.has(key)) {
    e = POSE_SIT_FIRE_LEFT.at(key);
  }
}

void RagdollBody::_layer_state_motion(const PosePart& p, glm::vec3& e) const {
  if (state_ == State::STAGGER)
    _stagger_flail(p, e);
  else if (state_ == State::DOWN && _stroke.crawling())
    _crawl_arms(p, e);
  else if (state_ == State::DOWN && conscious() && !_stroke.crawling() && !_sit_fire)
    _writhe(p, e);
}

void RagdollBody::_stagger_flail(const PosePart& p, glm::vec3& e) const {
  // The arms windmill out to the side, the trunk doubles over and sways, the head drops.
  constexpr float ARM_SWING = 1.1f, ARM_SWING_RATE = 11.0f, ARM_OUT = 0.9f, ARM_OUT_SWAY = 0.5f,
                  ARM_OUT_RATE = 8.0f;
  constexpr float FOREARM_BEND = 0.5f, HEAD_DROP = 0.18f;
  constexpr float TRUNK_BEND = 0.22f, TRUNK_SWAY = 0.1f, TRUNK_SWAY_RATE = 6.0f, TRUNK_ROLL = 0.12f,
                  TRUNK_ROLL_RATE = 5.0f;
  const float t = _noise_t;
  if (p.key == Tissue::UPPERARM)
    e += glm::vec3(ARM_SWING * std::sin(ARM_SWING_RATE * t + p.ph), 0.0f,
                   ARM_OUT + ARM_OUT_SWAY * std::sin(ARM_OUT_RATE * t + p.ph));
  if (p.key == Tissue::FOREARM) e.x += FOREARM_BEND;
  if (p.key == Tissue::ABDOMEN) {
    e.x += TRUNK_BEND + TRUNK_SWAY * std::sin(TRUNK_SWAY_RATE * t);
    e.z += TRUNK_ROLL * std::sin(TRUNK_ROLL_RATE * t);
  }
  if (p.key == Tissue::HEAD) e.x -= HEAD_DROP;
}

void RagdollBody::_crawl_arms(const PosePart& p, glm::vec3& e) const {
  // Upper-arm and forearm pitch reaching out (at the start of the stroke) and pulled in (its end),
  // and the sweep that swings the working arm out of the way of the floor.
  constexpr float UPPERARM_REACH = 2.3f, UPPERARM_PULLED = 0.9f, FOREARM_REACH = 0.9f, FOREARM_PULLED = 1.7f;
  constexpr float PULL_FROM = 0.4f;  // stroke phase at which the pull starts
  constexpr glm::vec3 SWEEP_UPPERARM{0.4f, 0, 0.5f}, SWEEP_FOREARM{2.3f, 0, 0};
  if (p.key != Tissue::UPPERARM && p.key != Tissue::FOREARM) return;
  const bool working = p.side == _stroke.side();
  const float pk = working ? smoothstep(PULL_FROM, 1.0f, _stroke.phase()) : 1.0f;
  if (p.key == Tissue::UPPERARM) e.x = lerpf(UPPERARM_REACH, UPPERARM_PULLED, pk);
  if (p.key == Tissue::FOREARM) e.x = lerpf(FOREARM_REACH, FOREARM_PULLED, pk);
  if (working && _stroke.sweep() > 0.0f) {
    const glm::vec3 sweep = p.key == Tissue::UPPERARM ? SWEEP_UPPERARM : SWEEP_FOREARM;
    e = lerp3(e, sweep, _stroke.sweep());
  }
}

void RagdollBody::_writhe(const PosePart& p, glm::vec3& e) const {
  constexpr float ROLL_RATE = 0.7f;  // the roll wave runs slower than the pitch wave
  const int right = p.left ? p.part - 1 : p.part;
  bool writhes = false;
  for (Part w : WRITHE_PARTS) writhes = writhes || w == right;
  if (!writhes) return;
  const float t = _noise_t;
  const float n = key_length(p.part);
  e += _composer.frame().writhe_a *
       glm::vec3(std::sin(t + n + p.ph), 0.0f, std::cos(ROLL_RATE * t + 2.0f * n + p.ph));
}

void RagdollBody::_layer_breathing(const PosePart& p, glm::vec3& e) const {
  // The chest lifts against the belly, the shoulders rise; the head bobs slowly (rad, rad/s).
  constexpr float CHEST_X = 0.05f, ABDOMEN_X = 0.03f, UPPERARM_Z = 0.03f;
  constexpr float HEAD_NOD = 0.02f, HEAD_NOD_RATE = 1.4f, HEAD_TURN = 0.025f, HEAD_TURN_RATE = 0.9f;
  constexpr float IDLE_LOOK_HEAD = 0.75f;  // share of the idle look turned by the head
  if (!_composer.frame().breathing) return;
  const float b = _composer.frame().breath;
  const float t = _noise_t;
  if (p.key == Tissue::CHEST) e.x += CHEST_X * b;
  if (p.key == Tissue::ABDOMEN) e.x -= ABDOMEN_X * b;
  if (p.key == Tissue::HEAD) {
    e.x += HEAD_NOD * std::sin(HEAD_NOD_RATE * t) + _idle_look.y;
    e.y += HEAD_TURN * std::cos(HEAD_TURN_RATE * t) + IDLE_LOOK_HEAD * _idle_look.x;
  }
  if (p.key == Tissue::UPPERARM) e.z += UPPERARM_Z * b;
}

void RagdollBody::_layer_idle_stance(const PosePart& p, glm::vec3& e) const {
  // Per unit of weight shift: the relaxed leg bends at hip, knee and ankle, the standing leg
  // straightens a little; the belly follows the idle look and the forearms hang bent.
  constexpr float RELAXED_THIGH = 0.12f, STANDING_THIGH = -0.04f, RELAXED_SHIN = -0.28f,
                  STANDING_SHIN = 0.12f;
  constexpr float RELAXED_FOOT = 0.2f, ABDOMEN_LOOK = 0.2f, FOREARM_BEND = 0.1f;
  constexpr float FROM = 0.01f;  // below this weight the body stands square
  if (_idle_w <= FROM) return;
  const float i = std::fabs(_idle_shift);
  const bool relaxed = (_idle_shift > 0.0f) == p.left;
  if (p.key == Tissue::THIGH) e.x += relaxed ? RELAXED_THIGH * i : STANDING_THIGH * i;
  if (p.key == Tissue::SHIN) e.x += relaxed ? RELAXED_SHIN * i : STANDING_SHIN * i;
  if (p.key == Tissue::FOOT && relaxed) e.x += RELAXED_FOOT * i;
  if (p.key == Tissue::ABDOMEN) e.y += ABDOMEN_LOOK * _idle_look.x * _idle_w;
  if (p.key == Tissue::FOREARM) e.x += FOREARM_BEND * _idle_w;
}

void RagdollBody::_layer_speed_lean(const PosePart& p, glm::vec3& e) const {
  constexpr float ABDOMEN_PITCH = 0.7f, ABDOMEN_BANK = 0.6f;  // the belly's share of the chest's lean
  const ComposeFrame& f = _composer.frame();
  if (f.lean_pitch <= 0.0f) return;
  if (p.key == Tissue::CHEST) {
    e.x += f.lean_pitch;
    e.z += f.lean_bank;
  }
  if (p.key == Tissue::ABDOMEN) {
    e.x += ABDOMEN_PITCH * f.lean_pitch;
    e.z += ABDOMEN_BANK * f.lean_bank;
  }
}

void RagdollBody::_layer_tremor(const PosePart& p, glm::vec3& e) const {
  constexpr float RATE = 26.0f;                         // rad/s of the clock: a fast shake
  constexpr float YAW_SHARE = 0.5f, ROLL_SHARE = 1.1f;  // of the pitch shake
  constexpr float FROM = 0.001f;                        // below this amplitude the arms are still
  if (_composer.frame().tremor <= FROM || !p.arm) return;
  const float r =
      _composer.frame().tremor * std::sin(RATE * _noise_t + 2.0f * p.ph);  // the sides shake in phase
  e += glm::vec3(r, YAW_SHARE * r, ROLL_SHARE * r);
}

void RagdollBody::_layer_hit_flinch(const PosePart& p, glm::vec3& e) const {
  // The trunk and head recoil from the hit's direction in the chest's frame; the arm on the side
  // the hit pushes toward flinches twice as hard as the other.
  constexpr float CHEST_X = 0.22f, CHEST_Y = 0.18f, CHEST_Z = 0.12f, ABDOMEN_X = 0.15f, ABDOMEN_Y = 0.1f;
  constexpr float HEAD_X = 0.35f, HEAD_Y = 0.25f, UPPERARM_X = 0.2f, UPPERARM_Z = 0.25f;
  constexpr float PUSHED_ARM = 1.2f, OTHER_ARM = 0.6f;
  constexpr float FROM = 0.01f;  // a weaker flinch is spent
  if (_hit_flinch <= FROM || !_composer.frame().upright) return;
  const float fl = _hit_flinch;
  const glm::vec3& h = _hit_dir_local;
  if (p.key == Tissue::CHEST) e += glm::vec3(-CHEST_X * h.z * fl, CHEST_Y * h.x * fl, -CHEST_Z * h.x * fl);
  if (p.key == Tissue::ABDOMEN) e += glm::vec3(-ABDOMEN_X * h.z * fl, ABDOMEN_Y * h.x * fl, 0.0f);
  if (p.key == Tissue::HEAD) e += glm::vec3(HEAD_X * h.z * fl, -HEAD_Y * h.x * fl, 0.0f);
  if (p.key == Tissue::UPPERARM) {
    const bool pushed_side = (p.left && h.x < 0.0f) || (!p.left && h.x > 0.0f);
    const float m = pushed_side ? PUSHED_ARM : OTHER_ARM;
    e.x -= UPPERARM_X * h.z * fl * m;
    e.z += UPPERARM_Z * fl * m;
  }
}

void RagdollBody::_layer_crouch(const PosePart& p, glm::vec3& e) const {
  constexpr float ARMS_IN_FROM = 0.4f, ARMS_IN = 0.1f;  // a deep crouch tucks the elbows in
  const float c = _crouch_w;
  if (c <= 0.0f || !POSE_CROUCH.has(p.key)) return;
  e = lerp3(e, POSE_CROUCH.at(p.key), c);
  if (c > ARMS_IN_FROM && p.key == Tissue::UPPERARM) e.z -= ARMS_IN * c;
}

void RagdollBody::_layer_peek(const PosePart& p, glm::vec3& e) const {
  // Even specimens tip to the left, odd ones to the right; the head turns and tips further.
  constexpr float TIP = 0.15f, HEAD_TURN = 1.2f, HEAD_TIP = 0.7f, FROM_CROUCH = 0.1f;
  const float c = _crouch_w;
  if (!_peeking || c <= FROM_CROUCH) return;
  const float q = (specimen_id_ % 2 == 0 ? TIP : -TIP) * (1.0f - c);
  if (p.key == Tissue::CHEST) e.z += q;
  if (p.key == Tissue::HEAD) {
    e.y += HEAD_TURN * q;
    e.z += HEAD_TIP * q;
  }
}

void RagdollBody::_layer_limp(const PosePart& p, glm::vec3& e) const {
  // Shares of the lurch the trunk and head roll by, and the bad leg's stiff knee and hip.
  constexpr float CHEST_ROLL = 0.6f, ABDOMEN_ROLL = 0.4f, HEAD_ROLL = 0.3f, HEAD_DROP = 0.12f;
  constexpr float BAD_THIGH = 0.2f, BAD_SHIN = 0.45f;
  const ComposeFrame& f = _composer.frame();
  if (!f.limp) return;
  const float bad = _balancing.limp_amount() * _balancing.on_bad_leg();
  if (p.key == Tissue::CHEST) e.z += CHEST_ROLL * f.lurch;
  if (p.key == Tissue::ABDOMEN) e.z += ABDOMEN_ROLL * f.lurch;
  if (p.key == Tissue::HEAD) {
    e.x -= HEAD_DROP * bad;
    e.z -= HEAD_ROLL * f.lurch;
  }
  if (p.side == _balancing.limp_side()) {
    if (p.key == Tissue::THIGH) e.x += BAD_THIGH * bad;
    if (p.key == Tissue::SHIN) e.x -= BAD_SHIN * bad;
  }
}

void RagdollBody::_layer_hands_up(const PosePart& p, glm::vec3& e) const {
  if (_hands_w > 0.0f && POSE_HANDSUP.has(p.key)) e = lerp3(e, POSE_HANDSUP.at(p.key), _hands_w);
}

void RagdollBody::_layer_cover_flinch(const PosePart& p, glm::vec3& e) const {
  // The flinch values at which the arms are fully up: they come up faster than the trunk bends.
  constexpr float UPPERARM_FULL = 0.55f, FOREARM_FULL = 0.35f, HAND_FULL = 0.45f;
  if (_fw <= 0.0f) return;
  float w = _fw;
  if (p.key == Tissue::UPPERARM) w = smoothstep(0.0f, UPPERARM_FULL, _flinch);
  if (p.key == Tissue::FOREARM) w = smoothstep(0.0f, FOREARM_FULL, _flinch);
  if (p.key == Tissue::HAND) w = smoothstep(0.0f, HAND_FULL, _flinch);
  e = lerp3(e, POSE_COVER.at(p.key), w);
}

void RagdollBody::_layer_alert_arms(const PosePart& p, glm::vec3& e) const {
  // The arms come half up and the elbows bend, ready.
  constexpr float UPPERARM_X = 0.1f, UPPERARM_Z = 0.05f, FOREARM_X = 0.32f, HAND_X = 0.08f;
  const ComposeFrame& f = _composer.frame();
  if (!f.alert_arms) return;
  if (p.key == Tissue::UPPERARM) {
    e.x += UPPERARM_X * f.alert_w;
    e.z += UPPERARM_Z * f.alert_w;
  }
  if (p.key == Tissue::FOREARM) e.x += FOREARM_X * f.alert_w;
  if (p.key == Tissue::HAND) e.x += HAND_X * f.alert_w;
}

void RagdollBody::_layer_look(const PosePart& p, glm::vec3& e) const {
  // Shares of the look's yaw taken by the head (turn and tip) and by the belly.
  constexpr float HEAD_TURN = 0.75f, HEAD_TIP = 0.12f, ABDOMEN_TURN = 0.25f;
  const float unflinched = 1.0f - _fw;
  if (p.key == Tissue::HEAD) e += glm::vec3(_look.y, HEAD_TURN * _look.x, -HEAD_TIP * _look.x) * unflinched;
  if (p.key == Tissue::ABDOMEN) e.y += ABDOMEN_TURN * _look.x * unflinched;
}

void RagdollBody::_layer_wall_touch(const PosePart& p, glm::vec3& e) const {
  constexpr glm::vec3 UPPERARM_OUT{0.25f, 0.0f, 0.35f};  // the arm reaches out to the wall
  constexpr float FOREARM_X = 0.2f;
  if (!p.side || !_wall_touch[*p.side]) return;
  if (p.key == Tissue::UPPERARM) e += UPPERARM_OUT;
  if (p.key == Tissue::FOREARM) e.x += FOREARM_X;
}

void RagdollBody::_layer_shove(const PosePart& p, glm::vec3& e) const {
  constexpr float ABDOMEN_LEAN = 0.7f, ABDOMEN_TWIST = 0.6f;  // the belly's share of the chest's
  const ComposeFrame& f = _composer.frame();
  if (!f.shoving) return;
  const float lean = f.shove[0], twist = f.shove[1];
  if (p.key == Tissue::CHEST) {
    e.x -= lean;
    e.y += twist;
  }
  if (p.key == Tissue::ABDOMEN) {
    e.x -= ABDOMEN_LEAN * lean;
    e.y += ABDOMEN_TWIST * twist;
  }
  if (p.arm && f.shove_arm[*p.side]) {
    if (p.key == Tissue::UPPERARM) {
      e.x += f.shove[2];
      e.z += f.shove[3];
    }
    if (p.key == Tissue::FOREARM) e.x += f.shove[4];
    if (p.key == Tissue::HAND) e.x += f.shove[5];
  }
}

void RagdollBody::_layer_gait(const PosePart& p, glm::vec3& e) const {
  // Swing of the stepping leg per unit of swing, running and walking; the run's late knee drive.
  constexpr float RUN_THIGH = 0.9f, RUN_THIGH_DRIVE = 0.45f, WALK_THIGH = 0.32f;
  constexpr float RUN_SHIN = 1.5f, WALK_SHIN = 0.65f, RUN_FOOT = 0.3f, WALK_FOOT = 0.18f;
  constexpr float WALK_ARM_SWING = 0.28f, RUN_ARM_COUNTER = 0.75f, WALK_ARM_COUNTER = 0.32f;
  constexpr float RUN_FOREARM = 1.2f, RUN_STANCE_SHIN = 0.35f;  // a runner's bent elbows and knees
  constexpr float LIMP_STIFF = 0.6f;                            // the bad knee bends less
  constexpr float KNEE_DRIVE_FROM = 0.3f;                       // step phase where the knee drive starts
  // The pelvic twist: the belly turns against the stepping leg, the chest against the belly.
  constexpr float ABDOMEN_TWIST = 0.1f, ABDOMEN_TIP = 0.05f, CHEST_TWIST = 0.08f, CHEST_TIP = 0.04f;
  const ComposeFrame& f = _composer.frame();
  if (!f.gait) return;
  const Tissue key = p.key;
  if (_balancing.running()) {
    if (key == Tissue::FOREARM) e.x += RUN_FOREARM;
    if (key == Tissue::UPPERARM) e.x -= PoseComposer::TUNING.run_arm_back;
  }
  if (p.side) {
    const Side side = *p.side;
    const Side other = opposite(side);
    if (_steps.foot(side).stepping) {
      const float sw = f.swing[side];
      const float u = _steps.foot(side).t;
      const float d = side == _balancing.limp_side() ? LIMP_STIFF * _balancing.limp_amount() : 0.0f;
      if (key == Tissue::THIGH)
        e.x += _balancing.running() ? RUN_THIGH * sw + RUN_THIGH_DRIVE * smoothstep(KNEE_DRIVE_FROM, 1.0f, u)
                                    : WALK_THIGH * sw;
      if (key == Tissue::SHIN) e.x -= (_balancing.running() ? RUN_SHIN : WALK_SHIN) * sw * (1.0f - d);
      if (key == Tissue::FOOT) e.x += (_balancing.running() ? RUN_FOOT : WALK_FOOT) * sw;
      if (key == Tissue::UPPERARM)
        e.x -= (_balancing.running() ? PoseComposer::TUNING.run_arm_swing : WALK_ARM_SWING) * sw;
    } else {
      if (_balancing.running() && key == Tissue::SHIN) e.x -= RUN_STANCE_SHIN;
      if (_steps.foot(other).stepping && key == Tissue::UPPERARM)
        e.x += (_balancing.running() ? RUN_ARM_COUNTER : WALK_ARM_COUNTER) * f.swing[other];
    }
  }
  if (f.pelvic_twist != 0.0f) {
    if (key == Tissue::ABDOMEN) {
      e.y -= ABDOMEN_TWIST * f.pelvic_twist;
      e.z -= ABDOMEN_TIP * f.pelvic_twist;
    }
    if (key == Tissue::CHEST) {
      e.y += CHEST_TWIST * f.pelvic_twist;
      e.z += CHEST_TIP * f.pelvic_twist;
    }
  }
}

void RagdollBody::_layer_slope_feet(const PosePart& p, glm::vec3& e) const {
  // rad of foot pitch and roll per unit of the slope normal's lean along and across the facing
  constexpr float FOOT_PITCH = 1.6f, FOOT_ROLL = 0.5f;
  if (p.key != Tissue::FOOT || !_composer.frame().upright) return;
  e.x -= FOOT_PITCH * _composer.frame().foot_slope.x;
  e.z -= FOOT_ROLL * _composer.frame().foot_slope.y;
}

void RagdollBody::_layer_torso_twist(const PosePart& p, glm::vec3& e) const {
  constexpr float SHARE = 0.5f;  // the twist is split between belly and chest
  if (_balancing.twist() != 0.0f && (p.key == Tissue::ABDOMEN || p.key == Tissue::CHEST))
    e.y += SHARE * _balancing.twist();
}

void RagdollBody::_layer_lean_out(const PosePart& p, glm::vec3& e) const {
  if (_lean_w == 0.0f) return;
  if (p.key == Tissue::ABDOMEN) e.z -= PoseComposer::TUNING.lean_abdomen * _lean_w;
  if (p.key == Tissue::CHEST) e.z -= PoseComposer::TUNING.lean_chest * _lean_w;
  if (p.key == Tissue::HEAD) e.z += PoseComposer::TUNING.lean_head * _lean_w;
}

void RagdollBody::_layer_drag(const PosePart& p, glm::vec3& e) const {
  constexpr float FROM = 0.01f;  // below this weight the drag is let go
  if (_drag_w > FROM && POSE_DRAG.has(p.key)) e = lerp3(e, POSE_DRAG.at(p.key), _drag_w);
}

glm::vec2 RagdollBody::_look_target() {
  // The look ignores a threat this far away (m) from an unalarmed body, and anything behind it.
  constexpr float UNALARMED_RANGE = 7.0f, BEHIND_YAW = 2.2f, MAX_YAW = 1.1f, MAX_PITCH = 0.6f;
  if (state_ == State::DEAD || state_ == State::FALLING || _stroke.crawling()) return glm::vec2(0.0f);
  const bool glancing = _glance_t > 0.0f && _glance_at != glm::vec3(0.0f);
  std::optional<glm::vec3> point;
  if (glancing)
    point = _glance_at;
  else
    point = _threat_pos();
  if (!point) return glm::vec2(0.0f);
  const glm::vec3 head = _ps[HEAD].pos;
  if (!glancing && _alert <= 0.0f && glm::distance(*point, head) > UNALARMED_RANGE) return glm::vec2(0.0f);
  const glm::vec3 d = _ps[CHEST].basis.xform_inv(*point - head);
  const float yaw = std::atan2(-d.x, -d.z);
  if (std::fabs(yaw) > BEHIND_YAW) return glm::vec2(0.0f);
  const float pitch = std::atan2(d.y, glm::length(glm::vec2(d.x, d.z)));
  return {clampf(yaw, -MAX_YAW, MAX_YAW), clampf(pitch, -MAX_PITCH, MAX_PITCH)};
}
