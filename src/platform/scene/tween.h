#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/inline_function.h"
#include "platform/scene/object.h"
#include "platform/scene/signal.h"

class Node;

/// Shapes of easing curves.
enum class TransitionType { LINEAR, SINE, QUAD, CUBIC, QUART, QUINT, EXPO, CIRC, BACK };
enum class EaseType { IN, OUT, IN_OUT, OUT_IN };

/// A sequence of timed steps that animate values through setters. Steps run one after another;
/// steps added after `parallel()` (or all steps while `set_parallel(true)`) run together with
/// the step before. A tween bound to a node stops when the node is freed and pauses with it.
/// The scene keeps finished tweens to make the next ones from, so a step's setter lives in place
/// (a capture of up to `InlineFunction`'s size allocates nothing) and the steps keep their room.
class Tween : public Object {
 public:
  using Setter = InlineFunction<void(glm::vec4)>;
  /// Steps a tween has room for from the start, so that a kept tween serves the next fade or
  /// short sequence whatever it ran before.
  static constexpr size_t STEP_ROOM = 4;

  Tween() { steps_.reserve(STEP_ROOM); }

  /// Eased value of t in [0, 1].
  static double ease(double t, TransitionType trans, EaseType ease);

  /// Animates a value from `from` to `to` over `duration` seconds, calling `set` each update.
  template <class F>
  Tween& tween_float(F&& set, float from, float to, double duration) {
    return add(Setter([set = std::forward<F>(set)](glm::vec4 v) mutable { set(v.x); }), glm::vec4(from),
               glm::vec4(to), duration, true);
  }
  template <class F>
  Tween& tween_vec3(F&& set, glm::vec3 from, glm::vec3 to, double duration) {
    return add(Setter([set = std::forward<F>(set)](glm::vec4 v) mutable { set(glm::vec3(v)); }),
               glm::vec4(from, 0.0f), glm::vec4(to, 0.0f), duration, false);
  }
  template <class F>
  Tween& tween_vec4(F&& set, glm::vec4 from, glm::vec4 to, double duration) {
    return add(Setter(std::forward<F>(set)), from, to, duration, false);
  }
  Tween& tween_interval(double duration);
  Tween& tween_callback(InlineFunction<void()> fn);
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

  /// Done with, to be made again by the scene: every handle to it reads as gone, its steps and
  /// connections are dropped (with what they captured), and it reads as a new tween.
  void retire();

 private:
  struct Step {
    Setter set;                   // given from + (to - from) * eased fraction
    InlineFunction<void()> call;  // run once the step is through
    glm::vec4 from{0.0f};
    glm::vec4 to{0.0f};
    bool scalar = false;  // a float tween: its value worked out in double, as one number
    double duration = 0;
    double delay = 0;
    double elapsed = 0;
    TransitionType trans = TransitionType::LINEAR;
    EaseType ease = EaseType::IN_OUT;
    bool with_previous = false;
    bool done = false;
  };
  Tween& add(Setter set, glm::vec4 from, glm::vec4 to, double duration, bool scalar);
  Tween& add_step(Step step, double duration);
  static void apply(Step& s, double k);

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
