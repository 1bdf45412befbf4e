// The belly crawl of a body whose legs have failed: roll face down, reach one hand forward, plant
// it, haul the chest and pelvis up to it, and switch hands.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
const glm::vec3 DOWN(0.0f, -1.0f, 0.0f);
const glm::vec3 SHOULDER(0.2f, 0.11f, 0.0f);  // right shoulder in the chest's frame

constexpr float REACH_END = CrawlStroke::REACH_END;
// A hand counts as on the floor when its centre is this close above the ground (m).
constexpr float HAND_LOW = 0.16f;

// The horizontal direction `from` turned toward `to` by at most `max_turn` rad.
glm::vec3 turn_toward(const glm::vec3& from, const glm::vec3& to, float max_turn) {
  const float a = std::atan2(-from.x, -from.z);
  const float b = std::atan2(-to.x, -to.z);
  const float d = clampf(angle_difference(a, b), -max_turn, max_turn);
  const float y = a + d;
  return {-std::sin(y), 0.0f, -std::cos(y)};
}

}  // namespace

void RagdollBody::_crawl(float dt) {
  if (!parts_[CHEST] || !parts_[PELVIS]) return;
  CrawlFrame f;
  if (!_crawl_face_down(f, dt)) return;  // 1-2
  _crawl_heading(f);                     // 3
  _crawl_pick_arm(f);                    // 4
  _crawl_phase(f, dt);                   // 5-6
  if (!f.working) return;
  _relax_add(f.side);  // 7. the working arm goes slack but for the forces below
  if (f.reaching)
    _crawl_reach(f);  // 8
  else
    _crawl_pull(f);      // 9
  _crawl_hand_servo(f);  // 10
  // 11. Bloody hands print on the floor once the pull has begun.
  constexpr float WET = 0.2f, BLOODY = 10.0f, PRINT_FROM = 0.45f;
  const PartState& h = _ps[f.hand];
  if (wet() > WET) _bloody_hand[f.side] = std::max(_bloody_hand[f.side], BLOODY);
  if (f.ph >= PRINT_FROM && h.pos.y - _ground_y < HAND_LOW)
    _try_print(f.side, {h.pos.x, _ground_y, h.pos.z}, UP, f.dir, nullptr);
  // 12. Turn the spine toward the heading.
  constexpr float SPINE_TURN = 0.8f;  // N m per kg and unit of the heading's sine
  if (f.has_sh) _apply_torque(parts_[CHEST], UP * (glm::cross(f.sh, f.dir).y * total_mass_ * SPINE_TURN));
}

bool RagdollBody::_crawl_face_down(CrawlFrame& f, float dt) {
  // The roll starts a crawl face down enough (and keeps one going down to the lower figure); the
  // torques are N m per kg, the keeping ones scaled by how far from face down the chest is.
  constexpr float START_DOWN = 0.6f, KEEP_DOWN = 0.2f, ROLL = 1.6f, KEEP_CHEST = 1.2f, KEEP_PELVIS = 0.8f;
  RigidBody* chest = parts_[CHEST];
  RigidBody* pelvis = parts_[PELVIS];
  const float M = total_mass_;
  const PartState& c = _ps[CHEST];
  f.spine = safe_normalized(c.pos - _ps[PELVIS].pos, glm::vec3(0, 0, -1));
  const glm::vec3 face = -c.basis.z();
  const float down = glm::dot(face, DOWN);
  const float turn_sense = glm::dot(glm::cross(face, DOWN), f.spine);
  const glm::vec3 roll_axis = f.spine * (turn_sense < 0.0f ? -1.0f : 1.0f);
  if (down < (_stroke.crawling() ? KEEP_DOWN : START_DOWN)) {
    _apply_torque(chest, roll_axis * (M * ROLL));
    _apply_torque(pelvis, roll_axis * (M * ROLL));
    _stroke.roll_over();
    return false;
  }
  _apply_torque(chest, roll_axis * (M * KEEP_CHEST * (1.0f - down)));
  _apply_torque(pelvis, roll_axis * (M * KEEP_PELVIS * (1.0f - down)));
  _stroke.go_on(dt);
  return true;
}

void RagdollBody::_crawl_heading(CrawlFrame& f) {
  constexpr float SPINE_FLAT = 0.1f;  // m of horizontal spine below which the heading is taken as is
  f.dir = _crawl_dir(f.spine);
  f.sh = horizontal(f.spine);
  f.has_sh = glm::length(f.sh) > SPINE_FLAT;
  f.way = f.has_sh ? turn_toward(f.sh, f.dir, CrawlStroke::TUNING.turn) : f.dir;
  f.right = glm::cross(f.way, UP);
}

bool RagdollBody::_crawl_arm_works(Side side) const {
  const int hand = side == Side::L ? L_HAND : R_HAND;
  return parts_[hand] && _usable(hand) && !_hand_busy(hand);
}

glm::vec3 RagdollBody::_crawl_shoulder(Side side) const {
  const PartState& c = _ps[CHEST];
  const glm::vec3 local(side == Side::L ? -SHOULDER.x : SHOULDER.x, SHOULDER.y, SHOULDER.z);
  return c.pos + c.basis.xform(local);
}

void RagdollBody::_crawl_pick_arm(CrawlFrame& f) {
  f.side = _stroke.side();
  f.working = _crawl_arm_works(f.side);
  f.hand = f.side == Side::L ? L_HAND : R_HAND;
  f.hand_pos = _ps[f.hand].pos;
  f.shoulder = _crawl_shoulder(f.side);
}

void RagdollBody::_crawl_phase(CrawlFrame& f, float dt) {
  // The reach goes on until the hand is far enough ahead, for a while at most; then the hand is
  // planted and the haul measured, and at the stroke's end the arms change.
  CrawlStroke::Arm arm;
  arm.working = f.working;
  arm.hand = f.hand_pos;
  arm.shoulder = f.shoulder;
  arm.way = f.way;
  arm.ground_y = _ground_y;
  arm.ahead = arm.hand.y - _ground_y < HAND_LOW ? glm::dot(arm.hand - f.shoulder, f.way) : 0.0f;
  arm.other_works = _crawl_arm_works(opposite(f.side));
  if (_stroke.advance(dt, arm)) {
    f.side = _stroke.side();
    f.working = _crawl_arm_works(f.side);
    f.hand = f.side == Side::L ? L_HAND : R_HAND;
    f.hand_pos = _ps[f.hand].pos;
    f.shoulder = _crawl_shoulder(f.side);
  }
  f.ph = _stroke.phase();
  f.reaching = _stroke.reaching();
}

void RagdollBody::_crawl_reach(CrawlFrame& f) {
  // Reach forward and out to the side (m), the hand lifted in an arc over the first part of the
  // reach; a hand caught under the body is swept out sideways first, the chest lifted and rolled
  // off it (N per kg, N m per kg).
  constexpr float REACH = 0.6f, REACH_OUT = 0.22f, HAND_UP = 0.05f, ARC = 0.2f, ARC_END = 0.32f;
  constexpr float SWEEP_FROM = -0.15f, BESIDE_OUT = 0.3f, BESIDE_AHEAD = 0.05f, BESIDE_UP = 0.08f;
  constexpr float BESIDE_FROM = -0.05f, BESIDE_BY = 0.1f;  // m the shoulder is ahead of the hand
  constexpr float SWEEP_LIFT = 3.5f, LIFT_LOW = 0.2f, LIFT_HIGH = 0.3f;  // chest heights (m)
  constexpr float UNDER_FROM = -0.05f, UNDER_BY = 0.1f;  // m the hand is out from the body's side
  constexpr float ROLL_OFF = 1.5f, ROLL_OFF_PELVIS = 0.8f, FREE_ARM = 0.5f;
  constexpr float CARRY_FADE_FROM = 0.2f, CARRY_FADE_BY = 0.3f;  // stroke phases
  constexpr float CHEST_LIFT = 2.5f, ARM_CARRY = 0.7f;           // share of the arm's weight carried
  RigidBody* chest = parts_[CHEST];
  RigidBody* pelvis = parts_[PELVIS];
  const float M = total_mass_;
  const PartState& c = _ps[CHEST];
  const float s = f.side == Side::R ? 1.0f : -1.0f;
  const glm::vec3 hand_pos = f.hand_pos;
  glm::vec3 goal = c.pos + f.way * REACH + f.right * (REACH_OUT * s);
  goal.y = _ground_y + HAND_UP + ARC * std::sin(kPi * std::min(f.ph / ARC_END, 1.0f));
  const float behind = glm::dot(f.shoulder - hand_pos, f.way);
  _stroke.set_sweep(smoothstep(SWEEP_FROM, 0.0f, behind));
  const float sweep = _stroke.sweep();
  glm::vec3 beside = f.shoulder + f.right * (BESIDE_OUT * s) + f.way * BESIDE_AHEAD;
  beside.y = _ground_y + BESIDE_UP;
  f.goal = glm::mix(goal, beside, smoothstep(BESIDE_FROM, BESIDE_BY, behind));
  if (sweep > 0.0f) {
    const float chest_h = c.pos.y - _ground_y;
    _apply_force(chest, UP * (M * SWEEP_LIFT * sweep * (1.0f - smoothstep(LIFT_LOW, LIFT_HIGH, chest_h))));
    const float x = c.basis.xform_inv(hand_pos - c.pos).x * s;  // outward from the body's side
    const float under = (1.0f - smoothstep(UNDER_FROM, UNDER_BY, x)) * sweep;
    const glm::vec3 off_arm = -c.basis.y() * (s * M * ROLL_OFF * under);
    _apply_torque(chest, off_arm);
    _apply_torque(pelvis, off_arm * ROLL_OFF_PELVIS);
    if (sweep > FREE_ARM) _relax &= uint8_t(~relax_bit(f.side));  // full tone to free the arm
  }
  _apply_force(chest, UP * (M * CHEST_LIFT));
  f.lift = CrawlStroke::TUNING.arm_mass * PhysicsWorld::GRAVITY * ARM_CARRY *
           (1.0f - smoothstep(CARRY_FADE_FROM, CARRY_FADE_BY, f.ph));
}

void RagdollBody::_crawl_pull(CrawlFrame& f) {
  // Pull the shoulder up to the planted hand: the pull rises over the start of the stroke, fades
  // at its end, as the haul runs out and as the planted hand slips (m); lifts in m/s^2 per unit.
  constexpr float HAND_DOWN = 0.02f, PULL_FROM = 0.4f, PULL_FULL = 0.55f, PULL_FADE = 0.9f;
  constexpr float HAUL_FADE = 0.1f, SLIP_FROM = 0.08f, SLIP_BY = 0.15f;
  constexpr float CHEST_UP = 4.5f, PELVIS_PULL = 0.75f, PELVIS_UP = 1.0f, MASS_SHARE = 0.5f;
  const float M = total_mass_;
  const glm::vec3& plant = _stroke.plant();
  f.goal = plant + UP * HAND_DOWN;
  _stroke.set_sweep(0.0f);
  const float left = std::min(glm::dot(plant - f.shoulder, f.way),
                              _stroke.haul() - glm::dot(f.shoulder - _stroke.haul_from(), f.way));
  const float drift = glm::length(horizontal(f.hand_pos - plant));
  const float pull = smoothstep(PULL_FROM, PULL_FULL, f.ph) * (1.0f - smoothstep(PULL_FADE, 1.0f, f.ph)) *
                     smoothstep(0.0f, HAUL_FADE, left) * (1.0f - smoothstep(SLIP_FROM, SLIP_BY, drift));
  _apply_force(parts_[CHEST], (f.way * CrawlStroke::TUNING.pull + UP * CHEST_UP) * (M * MASS_SHARE * pull));
  _apply_force(parts_[PELVIS],
               (f.way * (PELVIS_PULL * CrawlStroke::TUNING.pull) + UP * PELVIS_UP) * (M * MASS_SHARE * pull));
}

void RagdollBody::_crawl_hand_servo(const CrawlFrame& f) {
  // A spring of the hand toward its goal (1/s^2, 1/s, per kg of a 2 kg arm), capped (N).
  constexpr float K = 70.0f, D = 9.0f, ARM_MASS = 2.0f, PULL_CAP = 250.0f;
  const PartState& h = _ps[f.hand];
  glm::vec3 force = ((f.goal - h.pos) * K - h.vel * D) * ARM_MASS;
  const float cap = f.reaching ? CrawlStroke::TUNING.reach_f : PULL_CAP;
  const float len = glm::length(force);
  if (len > cap) force *= cap / len;
  _apply_force(parts_[f.hand], force + UP * f.lift);
  if (f.reaching) _apply_force(parts_[CHEST], -horizontal(force));
}
