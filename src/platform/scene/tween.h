#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/object.h"
#include "platform/scene/signal.h"

class Node;

/// Shapes of easing curves.
enum class TransitionType { LINEAR, SINE, QUAD, CUBIC, QUART, QUINT, EXPO, CIRC, BACK };
enum class EaseType { IN, OUT, IN_OUT, OUT_IN };

/// A sequence of timed steps that animate values through setters. Steps run one after another;
/// steps added after `parallel()` (or all steps while `set_parallel(true)`) run together with
/// the step before. A tween bound to a node stops when the node is freed and pauses with it.
class Tween : public Object {
 public:
  /// Eased value of t in [0, 1].
  static double ease(double t, TransitionType trans, EaseType ease);

  /// Animates a value from `from` to `to` over `duration` seconds, calling `set` each update.
  Tween& tween_float(std::function<void(float)> set, float from, float to, double duration);
  Tween& tween_vec3(std::function<void(glm::vec3)> set, glm::vec3 from, glm::vec3 to, double duration);
  Tween& tween_vec4(std::function<void(glm::vec4)> set, glm::vec4 from, glm::vec4 to, double duration);
  Tween& tween_interval(double duration);
  Tween& tween_callback(std::function<void()> fn);
  /// Transition and easing of the step added last (and the default for later ones).
  Tween& set_trans(TransitionType t);
  Tween& set_ease(EaseType e);
  Tween& set_delay(double seconds);
  /// The next step runs together with the previous one.
  Tween& parallel();
  Tween& set_parallel(bool on);
  Tween& set_ignore_time_scale(bool on);
  Tween& set_process_always(bool on);
  Tween& set_in_tick(bool on);
  Tween& bind_node(const Node* node);
  /// For a look that may live less than a frame (a tracer, a muzzle flash): the tween runs on
  /// its age in game time since it was made, not on whole frames, and stays short of the middle
  /// of its run until one frame update has passed with it, so the frame drawn after it was made
  /// always shows it. It never runs longer than its length in game time past that frame.
  Tween& set_drawn_once(bool on);

  void kill();
  bool is_running() const { return !killed_ && !finished_; }
  bool ignores_time_scale() const { return ignore_time_scale_; }
  bool in_tick() const { return in_tick_; }
  bool drawn_once() const { return drawn_once_; }
  /// Game time (s) the tween was made at; set by the scene that makes it.
  void set_made_at(double game_time) { made_at_ = game_time; }
  /// Length of the whole run (s): the groups one after another, each as long as its longest step.
  double length() const;
  /// Whether the tween counts now, given the pause state.
  bool can_run(bool paused) const;
  /// Advances by dt seconds; returns false once finished or killed.
  bool advance(double dt);
  /// One frame update of a drawn-once tween at game time `now`: runs it to its age, held short
  /// of the middle of its run in its first frame. Returns false once finished or killed.
  bool advance_drawn_once(double now);

  Signal<> finished;

 private:
  struct Step {
    std::function<void(double)> apply;  // eased fraction in [0, 1]
    double duration = 0;
    double delay = 0;
    double elapsed = 0;
    TransitionType trans = TransitionType::LINEAR;
    EaseType ease = EaseType::IN_OUT;
    bool with_previous = false;
    bool done = false;
  };
  Tween& add(std::function<void(double)> apply, double duration);

  std::vector<Step> steps_;
  size_t group_start_ = 0;  // first step of the group now running
  TransitionType default_trans_ = TransitionType::LINEAR;
  EaseType default_ease_ = EaseType::IN_OUT;
  bool parallel_next_ = false;
  bool all_parallel_ = false;
  bool ignore_time_scale_ = false;
  bool process_always_ = false;
  bool in_tick_ = false;
  bool drawn_once_ = false;
  double made_at_ = 0;   ///< game time at creation (s)
  double ran_ = 0;       ///< time a drawn-once tween has been advanced by (s)
  int frames_seen_ = 0;  ///< frame updates a drawn-once tween has had
  bool bound_ = false;
  Handle<Node> bound_node_;
  bool killed_ = false;
  bool finished_ = false;
};
