#pragma once
#include <array>
#include <glm/glm.hpp>
#include <optional>
#include <string>

/// The score-keeping of a point battle, apart from the bodies it counts: who holds the capture
/// point, how long each side has had nobody fit to fight, and which of the end tests holds. The
/// battle counts its fighters every tick and hands the counts in.
class BattleRules {
 public:
  /// s: one fighter alone takes a neutral point in this time.
  static constexpr float CAPTURE_T = 40.0f;
  /// Extra capture rate for each further fighter on the point, up to CAPTURE_COUNTED counted.
  static constexpr float CAPTURE_MORE = 0.25f;
  static constexpr int CAPTURE_COUNTED = 4;
  /// s: the length of a point battle.
  static constexpr float TIME_LIMIT = 420.0f;
  /// s: a side without a fit fighter for longer than this is out.
  static constexpr float OUT_T = 3.0f;
  /// How far `control` must lean from 0 at the time limit to count as held.
  static constexpr float HELD_LEAN = 0.05f;
  /// m: the capture radius across, and the height window above the point (both ends open).
  static constexpr float OBJ_RADIUS = 4.0f;
  static constexpr float ON_POINT_LOW = -0.5f;
  static constexpr float ON_POINT_HIGH = 1.6f;

  static constexpr const char* TOOK = "took the point";
  static constexpr const char* NOBODY = "nobody left standing";
  static constexpr const char* PUT_OUT = "put the other side out of action";
  static constexpr const char* HELD_MORE = "held more of the point when time ran out";
  static constexpr const char* MORE_LEFT = "had more left standing when time ran out";
  static constexpr const char* TIME_RAN_OUT = "time ran out";

  /// How a battle ended: the winning team (-1 for a draw) and the reason in lower case.
  struct Outcome {
    int team = -1;
    std::string reason;
  };
  /// One tick's counts of fit fighters per side, on the point and in all.
  struct Counts {
    std::array<int, 2> on_point{0, 0};
    std::array<int, 2> fit{0, 0};
  };

  /// Whether a pelvis at `pelvis` stands on the point at `point`.
  static bool on_point(const glm::vec3& pelvis, const glm::vec3& point);
  /// `control`'s change per second with `n` fighters of one side alone on the point.
  static float capture_rate(int n);

  /// Back to a fresh fight: a neutral point, both sides in.
  void start();
  /// One tick of capture, out timers and end tests, `fight_t` s into the fight; the first end
  /// test that holds, if any.
  std::optional<Outcome> step(float delta, float fight_t, const Counts& counts);

  float control() const { return _control; }
  const std::array<float, 2>& out_t() const { return _out_t; }
  /// Sets who holds the point (tests, the probe); held within -1..1.
  void set_control(float c);

 private:
  void _capture(float delta, const Counts& counts);
  std::optional<Outcome> _end_test(float fight_t, const Counts& counts) const;

  float _control = 0.0f;
  std::array<float, 2> _out_t{0.0f, 0.0f};

};
