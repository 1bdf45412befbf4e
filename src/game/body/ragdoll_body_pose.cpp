// The pose composer: turns the body's state and steering fields into one target rotation per
// joint by stacking layers on a base pose, in a fixed order (late blends override early offsets).

#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"

namespace {

using Part = RagdollBody::Part;

bool is_left(int part) {
  return part >= RagdollBody::R_UPPERARM && (part - RagdollBody::R_UPPERARM) % 2 == 1;
}

// 'r', 'l', or 0 for the trunk and head.
char side_of(int part) {
  if (part < RagdollBody::R_UPPERARM) return 0;
  return is_left(part) ? 'l' : 'r';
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

std::array<float, 6> RagdollBody::shove_curve(float sp) {
  static constexpr std::array<float, 6> WIND = {-0.15f, 0.3f, -0.35f, 0.22f, 1.35f, -0.3f};
  static constexpr std::array<float, 6> PUSH = {0.3f, -0.25f, 1.55f, 0.08f, 0.25f, -0.45f};
  std::array<float, 6> out{};
  if (sp < 0.35f) {
    const float w = smoothstep(0.0f, 1.0f, sp / 0.35f);
    for (size_t i = 0; i < 6; ++i) out[i] = WIND[i] * w;
  } else if (sp < 0.6f) {
    const float s = smoothstep(0.0f, 1.0f, (sp - 0.35f) / 0.25f);
    for (size_t i = 0; i < 6; ++i) out[i] = lerpf(WIND[i], PUSH[i], s);
  } else {
    const float w = smoothstep(0.0f, 1.0f, (sp - 0.6f) / 0.4f);
    for (size_t i = 0; i < 6; ++i) out[i] = lerpf(PUSH[i], 0.0f, w);
  }
  return out;
}

glm::quat RagdollBody::pose_quat(const glm::vec3& ein, bool left) {
  const glm::vec3 e = left ? glm::vec3(ein.x, -ein.y, -ein.z) : ein;
  return glm::angleAxis(e.y, glm::vec3(0, 1, 0)) * glm::angleAxis(e.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(e.z, glm::vec3(0, 0, 1));
}

void RagdollBody::_compose_targets(float dt) {
  const bool walking_state = state == State::STAND || state == State::STAGGER;
  _flinch = move_toward(_flinch, 0.0f, 0.9f * dt);
  _drag_w = move_toward(_drag_w, _dragging() && walking_state ? 1.0f : 0.0f, 2.5f * dt);
  _lean_w = move_toward(_lean_w, state == State::STAND ? _lean : 0.0f, LEAN_RATE * dt);
  _update_idle(dt);
  _hit_flinch = move_toward(_hit_flinch, 0.0f, 4.5f * dt);
  const bool upright = _upright_state();
  _fw = upright ? smoothstep(0.0f, 0.5f, _flinch) : 0.0f;
  _look = glm::mix(_look, _look_target(), clampf(5.0f * dt, 0.0f, 1.0f));

  ComposeFrame& f = _cf;
  f = ComposeFrame{};
  const float t = _noise_t;
  const float vd = glm::length(_v_des);
  if (upright && vd > 0.1f) {
    f.p = 0.07f * clampf(vd / 2.5f, 0.0f, 1.0f);
    const float vx = glm::dot(_v_des, _ps[CHEST].basis.x());
    f.k = clampf(-0.045f * vx, -0.06f, 0.06f);
  }
  if (upright) {
    if (shock > 0.1f)
      f.tremor = clampf(0.06f * shock, 0.0f, 0.06f);
    else if (personality_ == Personality::COWARD && _alert > 2.5f)
      f.tremor = clampf(0.008f * (_alert - 2.5f), 0.0f, 0.04f);
    if (fear > 0.4f) f.tremor = std::max(f.tremor, 0.07f * (fear - 0.4f));
  }
  f.breathing = state == State::STAND && _hands_w < 0.1f && _fw < 0.1f && vd < 0.1f;
  f.breath = std::sin(t * lerpf(1.9f, 4.2f, clampf(_alert / 10.0f, 0.0f, 1.0f)));
  f.limp = _limp_amt > 0.05f && upright && _limp_side != 0;
  if (f.limp) {
    const float s = _limp_side == 'r' ? -1.0f : 1.0f;
    f.lurch = s * LIMP_LURCH * _limp_amt * (0.35f + 0.65f * _on_bad_leg);
  }
  f.shoving = _shoving_t > 0.0f;
  f.alert_arms = _alert > 0.5f && upright && _fw < 0.1f && _hands_w < 0.1f && !f.shoving;
  f.ak = clampf((_alert - 0.5f) / 3.5f, 0.0f, 1.0f);
  if (f.shoving) {
    f.shove = shove_curve(1.0f - _shoving_t / SHOVE_DUR);
    if (_shove_arm_mode != "shoulder") f.shove[1] = 0.0f;
  }
  f.gait = walking_state && _hands_w < 0.1f && _fw < 0.1f && !f.shoving;
  if (f.gait) {
    for (char s : {'r', 'l'}) f.sw[s] = _feet[s].stepping ? std::sin(kPi * _feet[s].t) : 0.0f;
    if (vd > 0.1f) f.pt = _feet.r.stepping ? f.sw.r : (_feet.l.stepping ? -f.sw.l : 0.0f);
  }
  f.upright = upright;
  if (state == State::GETUP) {
    if (_getup_phase == "lunge")
      f.getup = GetupMotion::LUNGE;
    else if (_getup_phase == "rise")
      f.getup = GetupMotion::RISE;
    else if (_getup_phase == "roll")
      f.getup = GetupMotion::ROLL;
  }
  f.writhe_a = _lie == "side" ? 0.35f : 0.12f;
  for (char s : {'r', 'l'})
    f.shove_arm[s] = _shove_arm_mode == "both" || (_shove_arm_mode.size() == 1 && _shove_arm_mode[0] == s);
  if (upright) {
    const glm::vec3 fwd(-std::sin(facing), 0.0f, -std::cos(facing));
    const glm::vec3 right(std::cos(facing), 0.0f, -std::sin(facing));
    f.foot_slope = {glm::dot(_slope_normal, fwd), glm::dot(_slope_normal, right)};
  }

  for (int i = 1; i < PART_COUNT; ++i) {
    if (!joints[i]) continue;
    targets[i] = pose_quat(_compose_part(i), is_left(i));
  }
}

glm::vec3 RagdollBody::_compose_part(int part) {
  const ComposeFrame& f = _cf;
  const Tissue key = TISSUE_OF[part];
  const bool left = is_left(part);
  const char side = side_of(part);
  const float ph = left ? kPi : 0.0f;
  const float t = _noise_t;
  const bool upright = f.upright;
  const bool getup = state == State::GETUP;
  const bool arm = key == Tissue::UPPERARM || key == Tissue::FOREARM || key == Tissue::HAND;

  // 1. Base.
  glm::vec3 e = _base_pose ? _base_pose->at(key) : glm::vec3(0.0f);

  // 2. Replacements, the first that applies.
  auto lunge_value = [&] {
    return left && POSE_LUNGE_BACK.has(key) ? POSE_LUNGE_BACK.at(key) : POSE_LUNGE.at(key);
  };
  if (f.getup == GetupMotion::LUNGE) {
    e = lunge_value();
  } else if (f.getup == GetupMotion::RISE) {
    e = lerp3(lunge_value(), POSE_STAND.at(key), smoothstep(0.0f, 0.8f, _getup_t));
  } else if (f.getup == GetupMotion::ROLL && arm) {
    const bool top = (_roll_dir > 0.0f) == left;
    if (key == Tissue::UPPERARM) e = top ? glm::vec3(1.4f, 0.35f, 0.3f) : glm::vec3(0.4f, -0.1f, 0.15f);
    if (key == Tissue::FOREARM) e = top ? glm::vec3(1.1f, 0, 0) : glm::vec3(1.3f, 0, 0);
    if (key == Tissue::HAND) e = top ? glm::vec3(-0.2f, 0, 0) : glm::vec3(0.1f, 0, 0);
  } else if (getup && _getup_arms.has(key)) {
    e = _getup_arms.at(key);
  } else if (left && _base_pose == &POSE_LIE_BACK && POSE_LIE_BACK_LEFT.has(key)) {
    e = POSE_LIE_BACK_LEFT.at(key);
  } else if (left && _base_pose == &POSE_SIT_FIRE && POSE_SIT_FIRE_LEFT.has(key)) {
    e = POSE_SIT_FIRE_LEFT.at(key);
  }

  // 3. State motion, the first that applies.
  if (state == State::STAGGER) {
    if (key == Tissue::UPPERARM)
      e += glm::vec3(1.1f * std::sin(11.0f * t + ph), 0.0f, 0.9f + 0.5f * std::sin(8.0f * t + ph));
    if (key == Tissue::FOREARM) e.x += 0.5f;
    if (key == Tissue::ABDOMEN) {
      e.x += 0.22f + 0.1f * std::sin(6.0f * t);
      e.z += 0.12f * std::sin(5.0f * t);
    }
    if (key == Tissue::HEAD) e.x -= 0.18f;
  } else if (state == State::DOWN && _crawling) {
    if (key == Tissue::UPPERARM || key == Tissue::FOREARM) {
      const bool working = side == _crawl_side;
      const float pk = working ? smoothstep(0.4f, 1.0f, _crawl_ph) : 1.0f;
      if (key == Tissue::UPPERARM) e.x = lerpf(2.3f, 0.9f, pk);
      if (key == Tissue::FOREARM) e.x = lerpf(0.9f, 1.7f, pk);
      if (working && _crawl_sweep > 0.0f) {
        const glm::vec3 sweep = key == Tissue::UPPERARM ? glm::vec3(0.4f, 0, 0.5f) : glm::vec3(2.3f, 0, 0);
        e = lerp3(e, sweep, _crawl_sweep);
      }
    }
  } else if (state == State::DOWN && conscious && !_crawling && !_sit_fire) {
    const int right = left ? part - 1 : part;
    bool writhes = false;
    for (Part w : WRITHE_PARTS) writhes = writhes || w == right;
    if (writhes) {
      const float n = key_length(part);
      e += f.writhe_a * glm::vec3(std::sin(t + n + ph), 0.0f, std::cos(0.7f * t + 2.0f * n + ph));
    }
  }

  // 4. Breathing.
  if (f.breathing) {
    const float b = f.breath;
    if (key == Tissue::CHEST) e.x += 0.05f * b;
    if (key == Tissue::ABDOMEN) e.x -= 0.03f * b;
    if (key == Tissue::HEAD) {
      e.x += 0.02f * std::sin(1.4f * t) + _idle_look.y;
      e.y += 0.025f * std::cos(0.9f * t) + 0.75f * _idle_look.x;
    }
    if (key == Tissue::UPPERARM) e.z += 0.03f * b;
  }

  // 5. Idle stance: the weight rests on one leg.
  if (_idle_w > 0.01f) {
    const float i = std::fabs(_idle_shift);
    const bool relaxed = (_idle_shift > 0.0f) == left;
    if (key == Tissue::THIGH) e.x += relaxed ? 0.12f * i : -0.04f * i;
    if (key == Tissue::SHIN) e.x += relaxed ? -0.28f * i : 0.12f * i;
    if (key == Tissue::FOOT && relaxed) e.x += 0.2f * i;
    if (key == Tissue::ABDOMEN) e.y += 0.2f * _idle_look.x * _idle_w;
    if (key == Tissue::FOREARM) e.x += 0.1f * _idle_w;
  }

  // 6. Speed lean.
  if (f.p > 0.0f) {
    if (key == Tissue::CHEST) {
      e.x += f.p;
      e.z += f.k;
    }
    if (key == Tissue::ABDOMEN) {
      e.x += 0.7f * f.p;
      e.z += 0.6f * f.k;
    }
  }

  // 7. Tremor.
  if (f.tremor > 0.001f && arm) {
    const float r = f.tremor * std::sin(26.0f * t + 2.0f * ph);
    e += glm::vec3(r, 0.5f * r, 1.1f * r);
  }

  // 8. Hit flinch, in the hit's direction in the chest's frame.
  if (_hit_flinch > 0.01f && upright) {
    const float fl = _hit_flinch;
    const glm::vec3& h = _hit_dir_local;
    if (key == Tissue::CHEST) e += glm::vec3(-0.22f * h.z * fl, 0.18f * h.x * fl, -0.12f * h.x * fl);
    if (key == Tissue::ABDOMEN) e += glm::vec3(-0.15f * h.z * fl, 0.1f * h.x * fl, 0.0f);
    if (key == Tissue::HEAD) e += glm::vec3(0.35f * h.z * fl, -0.25f * h.x * fl, 0.0f);
    if (key == Tissue::UPPERARM) {
      const bool pushed_side = (left && h.x < 0.0f) || (!left && h.x > 0.0f);
      const float m = pushed_side ? 1.2f : 0.6f;
      e.x -= 0.2f * h.z * fl * m;
      e.z += 0.25f * fl * m;
    }
  }

  // 9. Crouch.
  const float c = _crouch_w;
  if (c > 0.0f && POSE_CROUCH.has(key)) {
    e = lerp3(e, POSE_CROUCH.at(key), c);
    if (c > 0.4f && key == Tissue::UPPERARM) e.z -= 0.1f * c;
  }

  // 10. Peeking: even specimens tip to the left, odd ones to the right.
  if (_peeking && c > 0.1f) {
    const float q = (specimen_id % 2 == 0 ? 0.15f : -0.15f) * (1.0f - c);
    if (key == Tissue::CHEST) e.z += q;
    if (key == Tissue::HEAD) {
      e.y += 1.2f * q;
      e.z += 0.7f * q;
    }
  }

  // 11. Limp.
  if (f.limp) {
    const float bad = _limp_amt * _on_bad_leg;
    if (key == Tissue::CHEST) e.z += 0.6f * f.lurch;
    if (key == Tissue::ABDOMEN) e.z += 0.4f * f.lurch;
    if (key == Tissue::HEAD) {
      e.x -= 0.12f * bad;
      e.z -= 0.3f * f.lurch;
    }
    if (side == _limp_side) {
      if (key == Tissue::THIGH) e.x += 0.2f * bad;
      if (key == Tissue::SHIN) e.x -= 0.45f * bad;
    }
  }

  // 12. Hands up.
  if (_hands_w > 0.0f && POSE_HANDSUP.has(key)) e = lerp3(e, POSE_HANDSUP.at(key), _hands_w);

  // 13. Cover flinch: the arms come up faster than the trunk bends.
  if (_fw > 0.0f) {
    float w = _fw;
    if (key == Tissue::UPPERARM) w = smoothstep(0.0f, 0.55f, _flinch);
    if (key == Tissue::FOREARM) w = smoothstep(0.0f, 0.35f, _flinch);
    if (key == Tissue::HAND) w = smoothstep(0.0f, 0.45f, _flinch);
    e = lerp3(e, POSE_COVER.at(key), w);
  }

  // 14. Alert arms.
  if (f.alert_arms) {
    if (key == Tissue::UPPERARM) {
      e.x += 0.1f * f.ak;
      e.z += 0.05f * f.ak;
    }
    if (key == Tissue::FOREARM) e.x += 0.32f * f.ak;
    if (key == Tissue::HAND) e.x += 0.08f * f.ak;
  }

  // 15. Look.
  const float unflinched = 1.0f - _fw;
  if (key == Tissue::HEAD) e += glm::vec3(_look.y, 0.75f * _look.x, -0.12f * _look.x) * unflinched;
  if (key == Tissue::ABDOMEN) e.y += 0.25f * _look.x * unflinched;

  // 16. Wall touch.
  if (side != 0 && _wall_touch[side]) {
    if (key == Tissue::UPPERARM) e += glm::vec3(0.25f, 0.0f, 0.35f);
    if (key == Tissue::FOREARM) e.x += 0.2f;
  }

  // 17. Shove.
  if (f.shoving) {
    const float lean = f.shove[0], twist = f.shove[1];
    if (key == Tissue::CHEST) {
      e.x -= lean;
      e.y += twist;
    }
    if (key == Tissue::ABDOMEN) {
      e.x -= 0.7f * lean;
      e.y += 0.6f * twist;
    }
    if (arm && f.shove_arm[side]) {
      if (key == Tissue::UPPERARM) {
        e.x += f.shove[2];
        e.z += f.shove[3];
      }
      if (key == Tissue::FOREARM) e.x += f.shove[4];
      if (key == Tissue::HAND) e.x += f.shove[5];
    }
  }

  // 18. Gait: legs swing on a stepping side, arms swing against them.
  if (f.gait) {
    if (_running) {
      if (key == Tissue::FOREARM) e.x += 1.2f;
      if (key == Tissue::UPPERARM) e.x -= RUN_ARM_BACK;
    }
    if (side != 0) {
      const char other = side == 'r' ? 'l' : 'r';
      if (_feet[side].stepping) {
        const float sw = f.sw[side];
        const float u = _feet[side].t;
        const float d = side == _limp_side ? 0.6f * _limp_amt : 0.0f;
        if (key == Tissue::THIGH)
          e.x += _running ? 0.9f * sw + 0.45f * smoothstep(0.3f, 1.0f, u) : 0.32f * sw;
        if (key == Tissue::SHIN) e.x -= (_running ? 1.5f : 0.65f) * sw * (1.0f - d);
        if (key == Tissue::FOOT) e.x += (_running ? 0.3f : 0.18f) * sw;
        if (key == Tissue::UPPERARM) e.x -= (_running ? RUN_ARM_SWING : 0.28f) * sw;
      } else {
        if (_running && key == Tissue::SHIN) e.x -= 0.35f;
        if (_feet[other].stepping && key == Tissue::UPPERARM) e.x += (_running ? 0.75f : 0.32f) * f.sw[other];
      }
    }
    if (f.pt != 0.0f) {
      if (key == Tissue::ABDOMEN) {
        e.y -= 0.1f * f.pt;
        e.z -= 0.05f * f.pt;
      }
      if (key == Tissue::CHEST) {
        e.y += 0.08f * f.pt;
        e.z += 0.04f * f.pt;
      }
    }
  }

  // 19. Feet on slopes.
  if (key == Tissue::FOOT && upright) {
    e.x -= 1.6f * f.foot_slope.x;
    e.z -= 0.5f * f.foot_slope.y;
  }

  // 20. Torso twist.
  if (_twist != 0.0f && (key == Tissue::ABDOMEN || key == Tissue::CHEST)) e.y += 0.5f * _twist;

  // 21. Lean out of cover.
  if (_lean_w != 0.0f) {
    if (key == Tissue::ABDOMEN) e.z -= LEAN_ABDOMEN * _lean_w;
    if (key == Tissue::CHEST) e.z -= LEAN_CHEST * _lean_w;
    if (key == Tissue::HEAD) e.z += LEAN_HEAD * _lean_w;
  }

  // 22. Drag.
  if (_drag_w > 0.01f && POSE_DRAG.has(key)) e = lerp3(e, POSE_DRAG.at(key), _drag_w);

  // The arm that clutches a wound reaches for it.
  if (_clutch.active()) e = _clutch_reach(part, e);

  // 23. Hook.
  return _arm_pose(part, e);
}

glm::vec2 RagdollBody::_look_target() {
  if (state == State::DEAD || state == State::FALLING || _crawling) return glm::vec2(0.0f);
  const bool glancing = _glance_t > 0.0f && _glance_at != glm::vec3(0.0f);
  std::optional<glm::vec3> point;
  if (glancing)
    point = _glance_at;
  else
    point = _threat_pos();
  if (!point) return glm::vec2(0.0f);
  const glm::vec3 head = _ps[HEAD].pos;
  if (!glancing && _alert <= 0.0f && glm::distance(*point, head) > 7.0f) return glm::vec2(0.0f);
  const glm::vec3 d = _ps[CHEST].basis.xform_inv(*point - head);
  const float yaw = std::atan2(-d.x, -d.z);
  if (std::fabs(yaw) > 2.2f) return glm::vec2(0.0f);
  const float pitch = std::atan2(d.y, glm::length(glm::vec2(d.x, d.z)));
  return {clampf(yaw, -1.1f, 1.1f), clampf(pitch, -0.6f, 0.6f)};
}
