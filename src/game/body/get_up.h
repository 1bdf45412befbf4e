#pragma once
#include <glm/glm.hpp>

#include "game/body/pose_table.h"

/// Where a get-up is: its phase and how long that has lasted, the heights it rises from, the way
/// it rolls over and the arms it pushes with. The body's get-up step works the holds and moves the
/// phases on; the pose composer, the muscles and the balance read it.
class GetUp {
 public:
  /// The phases of the get-up machine. The AID_ phases kneel the body beside a casualty or a gun
  /// on the floor (down, hold the kneel, turn to rise); NONE outside a get-up.
  enum class Phase { NONE, ROLL, ALL_FOURS, KNEEL, LUNGE, RISE, AID_DOWN, AID_KNEEL, AID_TURN };

  Phase phase() const { return _getup_phase; }
  /// s in the phase.
  float time() const { return _getup_t; }
  /// The pelvis and chest heights (m above the ground) the phase rises from.
  float from() const { return _getup_from; }
  float from_chest() const { return _getup_from_chest; }
  /// +1 rolling over the right side, -1 over the left.
  float roll_dir() const { return _roll_dir; }
  /// The pushing arms' pose (empty when the arms are free).
  const PoseTable& arms() const { return _getup_arms; }

  /// Starts a phase: its clock from 0, the arms free.
  void start(Phase phase) {
    _getup_phase = phase;
    _getup_t = 0.0f;
    _getup_arms.clear();
  }
  void count(float dt) { _getup_t += dt; }
  /// The heights the phase rises from (the chest's is kept when only the pelvis is given).
  void rise_from(float pelvis_h) { _getup_from = pelvis_h; }
  void rise_from(float pelvis_h, float chest_h) {
    _getup_from = pelvis_h;
    _getup_from_chest = chest_h;
  }
  void roll_over(float dir) { _roll_dir = dir; }
  /// Pushes up with the arms at these angles (upper arm, forearm, hand; right-side sense).
  void push_with_arms(const glm::vec3& upperarm, const glm::vec3& forearm, const glm::vec3& hand) {
    _getup_arms.set(Tissue::UPPERARM, upperarm);
    _getup_arms.set(Tissue::FOREARM, forearm);
    _getup_arms.set(Tissue::HAND, hand);
  }
  void free_arms() { _getup_arms.clear(); }

 private:
  Phase _getup_phase = Phase::NONE;
  float _getup_t = 0.0f;
  float _getup_from = 0.0f, _getup_from_chest = 0.0f;
  float _roll_dir = 1.0f;
  PoseTable _getup_arms;

  friend class RagdollInspector;
};
