#pragma once
#include <glm/glm.hpp>
#include <limits>

#include "game/body/side.h"

/// The arm stroke of a belly crawl: which arm works, where in its reach-and-pull cycle it is, and
/// where the hand was planted. The body's crawl step measures the arms and drives the forces; the
/// stroke keeps the cycle, and the pose composer and the muscles read it.
class CrawlStroke {
 public:
  /// How the stroke goes and how hard it pulls.
  struct Tuning {
    float
        pull;  ///< `CRAWL_PULL`: m/s^2 the planted hand hauls the chest along the heading (per unit of pull)
    float rate;      ///< `CRAWL_RATE`: strokes per second
    float hold;      ///< `CRAWL_HOLD`: s a reach may wait for its hand to get far enough ahead
    float arm_mass;  ///< `CRAWL_ARM_MASS`: kg of the arm the reaching force carries
    float reach_f;   ///< `CRAWL_REACH_F`: N: cap of the reaching hand's spring
    float turn;      ///< `CRAWL_TURN`: rad the heading may turn from the spine
    float ahead;     ///< `CRAWL_AHEAD`: m ahead of the shoulder a hand must reach before it plants
    float gain;      ///< `CRAWL_GAIN`: m the hand must have moved along the heading before it plants
  };
  static constexpr Tuning TUNING{8.0f, 1.2f, 0.7f, 4.0f, 120.0f, 0.6f, 0.25f, 0.15f};
  /// Stroke phase at which the reach turns into the pull.
  static constexpr float REACH_END = 0.4f;
  static constexpr glm::vec3 UNSET{std::numeric_limits<float>::infinity()};

  /// What the crawl step measured of the working arm this tick.
  struct Arm {
    bool working = false;      ///< the arm can crawl
    bool other_works = false;  ///< the other arm could take over
    glm::vec3 hand{0.0f};      ///< the hand's position
    glm::vec3 shoulder{0.0f};
    glm::vec3 way{0.0f};  ///< the heading (horizontal unit)
    float ahead = 0.0f;   ///< m the hand lies ahead of the shoulder on the floor, 0 when it is lifted
    float ground_y = 0.0f;
  };

  bool crawling() const { return _crawling; }
  /// s the crawl has lasted.
  float time() const { return _crawl_t; }
  /// The working arm.
  Side side() const { return _crawl_side; }
  /// The phase 0..1: reaching below `REACH_END`, pulling from it.
  float phase() const { return _crawl_ph; }
  bool reaching() const { return _crawl_ph < REACH_END; }
  /// How far the reaching hand sweeps out from under the body, 0..1.
  float sweep() const { return _crawl_sweep; }
  /// Where the hand was planted, the shoulder at the plant, and the m the pull may haul.
  const glm::vec3& plant() const { return _plant; }
  const glm::vec3& haul_from() const { return _haul_from; }
  float haul() const { return _haul; }

  /// The body lies face down and crawls on for `dt` s.
  void go_on(float dt) {
    _crawling = true;
    _crawl_t += dt;
  }
  /// Not face down (yet or any more): the body rolls over, and a reach starts afresh.
  void roll_over() {
    _crawling = false;
    _reach_from = UNSET;
  }
  /// The crawl stops (the driver's call: fainted, sitting up, helped, rising).
  void stop() { _crawling = false; }
  /// Runs the cycle one tick: a reach waits for its hand to get ahead, the hand is planted at the
  /// turn to the pull, and at the stroke's end the arms change. True when they changed.
  bool advance(float dt, const Arm& arm);
  void set_sweep(float sweep) { _crawl_sweep = sweep; }

 private:
  bool _crawling = false;
  float _crawl_t = 0.0f;
  Side _crawl_side = Side::R;
  float _crawl_ph = 0.0f, _crawl_hold = 0.0f, _crawl_sweep = 0.0f, _haul = 0.0f;
  /// Where the reaching hand started, where the shoulder stood at the plant, the planted hand.
  glm::vec3 _reach_from = UNSET, _haul_from{0.0f}, _plant{0.0f};
};
