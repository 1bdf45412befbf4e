#pragma once
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

#include "game/body/by_side.h"
#include "game/body/side.h"

/// What wounds, blood and the vital signs leave in a body's flesh, as the motor control feels
/// it: the muscle tone the blood still gives (`vital`), the shock, each part's cap on its motor
/// strength (`limb_cap`), the legs' hit points, a cut spine, consciousness, the parts cut off or
/// hanging by tissue, and the blood soaked into the body.
///
/// Who writes it: the physiology layer alone (its vital-sign step, the hits, the tissue and the
/// blood steps), through the private calls below, which only it and `RagdollInspector` reach.
/// The body holds it because its motor control reads it every tick; every layer reads it through
/// the body's const calls of the same names.
class TissueState {
 public:
  static constexpr int PARTS = 16;  ///< one entry per body part, in the body's part order

  /// The values themselves, under the names the rest of the game knows them by.
  struct Levels {
    float vital = 1.0f;  ///< muscle tone the oxygen and blood volume still give, 0..1
    float shock = 0.0f;  ///< 0..1
    std::array<float, PARTS> limb_cap = filled(1.0f);  ///< cap on each part's motor strength, 0..1
    BySide<float> leg_hp{1.0f, 1.0f};                  ///< each leg's hit points, 0..1
    bool paralyzed = false;                            ///< a cut spine: the legs are off
    bool conscious = true;
    std::array<bool, PARTS> _cut{};      ///< parts severed from the body
    std::array<bool, PARTS> _hanging{};  ///< parts hanging by tissue
    float _wet = 0.0f;                   ///< blood soaked into the body (0..1)
  };

  float vital() const { return now_.vital; }
  float shock() const { return now_.shock; }
  float limb_cap(int part) const { return now_.limb_cap[checked(part)]; }
  const BySide<float>& leg_hp() const { return now_.leg_hp; }
  bool paralyzed() const { return now_.paralyzed; }
  bool conscious() const { return now_.conscious; }
  bool cut(int part) const { return now_._cut[checked(part)]; }
  /// Whether any part is severed.
  bool any_cut() const { return std::find(now_._cut.begin(), now_._cut.end(), true) != now_._cut.end(); }
  bool hanging(int part) const { return now_._hanging[checked(part)]; }
  float wet() const { return now_._wet; }

 private:
  static constexpr std::array<float, PARTS> filled(float v) {
    std::array<float, PARTS> a{};
    for (float& x : a) x = v;
    return a;
  }
  static size_t checked(int part) {
    assert(part >= 0 && part < PARTS && "part index out of range");
    return size_t(part);
  }

  void set_vital(float v) { now_.vital = v; }
  void set_shock(float v) { now_.shock = v; }
  /// Adds shock, at most up to 1.
  void add_shock(float amount) { now_.shock = std::min(now_.shock + amount, 1.0f); }
  void set_limb_cap(int part, float cap) { now_.limb_cap[checked(part)] = cap; }
  /// Lowers a part's cap to at most `cap`.
  void cap_limb(int part, float cap) {
    float& c = now_.limb_cap[checked(part)];
    c = std::min(c, cap);
  }
  /// Every part's cap back to full strength.
  void restore_limbs() { now_.limb_cap = filled(1.0f); }
  void set_leg_hp(Side side, float hp) { now_.leg_hp[side] = hp; }
  void paralyze() { now_.paralyzed = true; }
  void set_conscious(bool awake) { now_.conscious = awake; }
  /// A part severed: no longer hanging either.
  void mark_cut(int part) {
    now_._cut[checked(part)] = true;
    now_._hanging[checked(part)] = false;
  }
  void mark_hanging(int part) { now_._hanging[checked(part)] = true; }
  void set_wet(float wet) { now_._wet = wet; }

  Levels now_;

  friend class RagdollPhysiology;
  friend class RagdollInspector;
};
