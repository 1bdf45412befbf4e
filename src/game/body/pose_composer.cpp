/*
 * Turns what the body reports for one composition into a shared frame of angles, weights and
 * flags, from which the pose of each part is stacked. `prepare` starts from a blank frame and
 * fills it step by step; a running shove goes through `shove_curve`, which takes its stage and
 * eased weight from `shove_stage`. That frame is the only state kept between calls, while the
 * static helpers depend on their arguments and the constant tuning alone.
 */
#include "game/body/pose_composer.h"

#include <algorithm>
#include <cmath>

#include "game/body/balance.h"
#include "game/body/stepping.h"
#include "platform/math/math_util.h"

namespace {
constexpr const PoseComposer::Tuning& T = PoseComposer::TUNING;
}  // namespace

// A boundary belongs to the later stage, whose w restarts at 0. Progress 0.475 is halfway through
// the push (0.125 / 0.25), so w is 0.5.
PoseComposer::ShoveStage PoseComposer::shove_stage(float sp) {
  if (sp < T.shove_wind_end) return {ShoveStage::WIND_UP, smoothstep(0.0f, 1.0f, sp / T.shove_wind_end)};
  if (sp < T.shove_push_end)
    return {ShoveStage::PUSH, smoothstep(0.0f, 1.0f, (sp - T.shove_wind_end) / T.shove_push_len)};
  return {ShoveStage::RECOVER, smoothstep(0.0f, 1.0f, (sp - T.shove_push_end) / T.shove_recover_len)};
}

std::array<float, 6> PoseComposer::shove_curve(float sp) {
  std::array<float, 6> out{};
  const ShoveStage st = shove_stage(sp);
  for (size_t i = 0; i < 6; ++i) {
    if (st.stage == ShoveStage::WIND_UP)
      out[i] = T.shove_wind[i] * st.w;
    else if (st.stage == ShoveStage::PUSH)
      out[i] = lerpf(T.shove_wind[i], T.shove_push[i], st.w);
    else
      out[i] = lerpf(T.shove_push[i], 0.0f, st.w);
  }
  return out;
}

glm::quat PoseComposer::pose_quat(const glm::vec3& ein, bool left) {
  // Mirroring left to right keeps the turn about x and reverses those about y and z: (0.05, 0,
  // 0.12) becomes (0.05, 0, -0.12).
  const glm::vec3 e = left ? glm::vec3(ein.x, -ein.y, -ein.z) : ein;
  return glm::angleAxis(e.y, glm::vec3(0, 1, 0)) * glm::angleAxis(e.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(e.z, glm::vec3(0, 0, 1));
}

void PoseComposer::prepare(const Ask& a, const Balance& balance, const Stepping& steps) {
  Frame& f = _frame;
  // Many fields below are set only under a condition, so without this reset a value from the last
  // composition would linger.
  f = Frame{};
  const float t = a.clock;
  const float vd = glm::length(a.v_des);
  if (a.upright && vd > a.still_v) {
    f.lean_pitch = T.lean_pitch * clampf(vd / T.lean_full_v, 0.0f, 1.0f);
    const float vx = glm::dot(a.v_des, a.chest_right);
    f.lean_bank = clampf(-T.lean_bank_k * vx, -T.lean_bank_max, T.lean_bank_max);
  }
  if (a.upright) {
    // Shock takes precedence over a coward's alarm; fear can afterwards raise the result but not
    // lower it.
    if (a.shock > T.shock_from)
      f.tremor = clampf(T.shock_tremor * a.shock, 0.0f, T.shock_tremor_max);
    else if (a.coward && a.alert > T.coward_alert)
      f.tremor = clampf(T.coward_tremor * (a.alert - T.coward_alert), 0.0f, T.coward_tremor_max);
    if (a.fear > T.fear_from) f.tremor = std::max(f.tremor, T.fear_tremor * (a.fear - T.fear_from));
  }
  f.breathing = a.standing && a.hands_w < T.free_w && a.flinch_w < T.free_w && vd < a.still_v;
  f.breath =
      std::sin(t * lerpf(T.breath_calm, T.breath_alarmed, clampf(a.alert / T.breath_alert, 0.0f, 1.0f)));
  f.limp = balance.limp_amount() > T.limp_from && a.upright && balance.limp_side();
  if (f.limp) {
    const float s = balance.limp_side() == Side::R ? -1.0f : 1.0f;
    // At a full limp the lurch is 0.091 rad with the weight off the bad leg (0.26 * 0.35) and 0.26
    // rad with it fully on.
    f.lurch =
        s * T.limp_lurch * balance.limp_amount() * (T.lurch_off_leg + T.lurch_on_leg * balance.on_bad_leg());
  }
  // Must be settled before the ready arms and the gait, which both give way to a shove.
  f.shoving = a.shoving;
  f.alert_arms =
      a.alert > T.alert_from && a.upright && a.flinch_w < T.free_w && a.hands_w < T.free_w && !f.shoving;
  f.alert_w = clampf((a.alert - T.alert_from) / T.alert_span, 0.0f, 1.0f);
  if (f.shoving) {
    f.shove = shove_curve(a.shove_progress);
    if (!a.shoulder_shove) f.shove[1] = 0.0f;
  }
  f.gait = a.walking && a.hands_w < T.free_w && a.flinch_w < T.free_w && !f.shoving;
  if (f.gait) {
    for (Side s : SIDES) f.swing[s] = steps.foot(s).stepping ? std::sin(kPi * steps.foot(s).t) : 0.0f;
    if (vd > a.still_v)
      f.pelvic_twist =
          steps.foot(Side::R).stepping ? f.swing.r : (steps.foot(Side::L).stepping ? -f.swing.l : 0.0f);
  }
  f.upright = a.upright;
  if (a.getup == GetUp::Phase::LUNGE)
    f.getup = GetupMotion::LUNGE;
  else if (a.getup == GetUp::Phase::RISE)
    f.getup = GetupMotion::RISE;
  else if (a.getup == GetUp::Phase::ROLL)
    f.getup = GetupMotion::ROLL;
  f.writhe_a = a.lies_on_side ? T.writhe_side : T.writhe;
  f.shove_arm = a.shove_arm;
  if (a.upright) {
    const glm::vec3 fwd(-std::sin(a.facing), 0.0f, -std::cos(a.facing));
    const glm::vec3 right(std::cos(a.facing), 0.0f, -std::sin(a.facing));
    // Both axes are horizontal, so level ground gives (0, 0).
    f.foot_slope = {glm::dot(a.slope_normal, fwd), glm::dot(a.slope_normal, right)};
  }
}
