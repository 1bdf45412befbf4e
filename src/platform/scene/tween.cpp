/*
 * Plays a list of timed steps in groups, a group being one step and the ones after it flagged
 * with_previous. The builder calls fill steps_, and set_trans(), set_ease() and set_delay() also
 * adjust the step added last. advance() moves the group at group_start_ on by dt, passes each
 * step's eased share to apply(), and hands unused time to the next group. Drawn-once tweens take
 * the same path, with dt worked out from the game clock.
 */
#include "platform/scene/tween.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/scene/node.h"

namespace {
// A drawn-once tween is held at this share of its run until its first frame: half way through,
// a linear fade still shows half its opacity or energy, whatever the frame rate.
constexpr double FIRST_FRAME_SHARE = 0.5;

// Each curve as an ease-in of t in [0, 1]; the other easings are built from it.
double ease_in(double t, TransitionType trans) {
  switch (trans) {
    case TransitionType::LINEAR:
      return t;
    case TransitionType::SINE:
      return 1.0 - std::cos(t * glm::half_pi<double>());
    case TransitionType::QUAD:
      return t * t;
    case TransitionType::CUBIC:
      return t * t * t;
    case TransitionType::QUART:
      return t * t * t * t;
    case TransitionType::QUINT:
      return t * t * t * t * t;
    case TransitionType::EXPO:
      // The power gives about 0.001 at t = 0, not 0, hence the special case.
      return t <= 0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0));
    case TransitionType::CIRC:
      return 1.0 - std::sqrt(std::max(0.0, 1.0 - t * t));
    case TransitionType::BACK: {
      const double s = 1.70158;
      // Dips below zero before rising: t = 0.5 gives about -0.088, so setters can receive values
      // outside from..to.
      return t * t * ((s + 1.0) * t - s);
    }
  }
  return t;
}
}  // namespace

double Tween::ease(double t, TransitionType trans, EaseType e) {
  if (t <= 0) return 0.0;
  if (t >= 1) return 1.0;  // exact ends, whatever rounding the curve has
  // QUAD at t = 0.25 gives 0.0625 for IN, 0.4375 for OUT, 0.125 for IN_OUT and 0.375 for OUT_IN.
  switch (e) {
    case EaseType::IN:
      return ease_in(t, trans);
    case EaseType::OUT:
      return 1.0 - ease_in(1.0 - t, trans);
    case EaseType::IN_OUT:
      return t < 0.5 ? 0.5 * ease_in(2.0 * t, trans) : 1.0 - 0.5 * ease_in(2.0 - 2.0 * t, trans);
    case EaseType::OUT_IN:
      return t < 0.5 ? 0.5 * (1.0 - ease_in(1.0 - 2.0 * t, trans))
                     : 0.5 + 0.5 * ease_in(2.0 * t - 1.0, trans);
  }
  return t;
}

Tween& Tween::add_step(Step step, double duration) {
  step.duration = duration < 0 ? 0 : duration;
  step.trans = default_trans_;
  step.ease = default_ease_;
  // The first step has nothing to join, so it starts a group even after parallel(), and the
  // request is used up.
  step.with_previous = !steps_.empty() && (parallel_next_ || all_parallel_);
  parallel_next_ = false;
  steps_.push_back(std::move(step));
  return *this;
}

Tween& Tween::add(Setter set, glm::vec4 from, glm::vec4 to, double duration, bool scalar) {
  Step s;
  s.set = std::move(set);
  s.from = from;
  s.to = to;
  s.scalar = scalar;
  return add_step(std::move(s), duration);
}

Tween& Tween::tween_interval(double duration) {
  return add_step(Step{}, duration);
}

Tween& Tween::tween_callback(InlineFunction<void()> fn) {
  Step s;
  s.call = std::move(fn);
  return add_step(std::move(s), 0.0);
}

void Tween::apply(Step& s, double k) {
  if (s.set) {
    if (s.scalar) {
      s.set(glm::vec4(float(s.from.x + (s.to.x - s.from.x) * k)));
    } else {
      s.set(s.from + (s.to - s.from) * float(k));
    }
  }
  // A callback step has zero duration, so k is 1 at its first update past the delay; advance()
  // then marks it done, which keeps the call to one run.
  if (k >= 1.0 && s.call) s.call();
}

// Each setting and counter goes back to its initial value here; a member left out would leak into
// the next use. Clearing steps_ keeps its capacity.
void Tween::retire() {
  renew_id();
  steps_.clear();
  finished.disconnect_all();
  group_start_ = 0;
  default_trans_ = TransitionType::LINEAR;
  default_ease_ = EaseType::IN_OUT;
  parallel_next_ = false;
  all_parallel_ = false;
  ignore_time_scale_ = false;
  process_always_ = false;
  in_tick_ = false;
  drawn_once_ = false;
  made_at_ = 0;
  ran_ = 0;
  frames_seen_ = 0;
  bound_ = false;
  bound_node_.reset();
  killed_ = false;
  finished_ = false;
}

Tween& Tween::set_trans(TransitionType t) {
  default_trans_ = t;
  if (!steps_.empty()) steps_.back().trans = t;
  return *this;
}

Tween& Tween::set_ease(EaseType e) {
  default_ease_ = e;
  if (!steps_.empty()) steps_.back().ease = e;
  return *this;
}

Tween& Tween::set_delay(double seconds) {
  // Unlike the curve and easing, a delay sets no default for later steps, and before the first
  // step it does nothing.
  if (!steps_.empty()) steps_.back().delay = seconds < 0 ? 0 : seconds;
  return *this;
}

Tween& Tween::parallel() {
  parallel_next_ = true;
  return *this;
}

Tween& Tween::set_parallel(bool on) {
  all_parallel_ = on;
  return *this;
}

Tween& Tween::set_ignore_time_scale(bool on) {
  ignore_time_scale_ = on;
  return *this;
}

Tween& Tween::set_process_always(bool on) {
  process_always_ = on;
  return *this;
}

Tween& Tween::set_in_tick(bool on) {
  in_tick_ = on;
  return *this;
}

Tween& Tween::set_drawn_once(bool on) {
  drawn_once_ = on;
  return *this;
}

Tween& Tween::bind_node(const Node* node) {
  // Kept beside the handle because an empty handle alone cannot tell a tween that was never bound
  // from one whose node was freed.
  bound_ = node != nullptr;
  bound_node_ = Handle<Node>(node);
  return *this;
}

void Tween::kill() {
  // Only sets the flag: `finished` is not raised, and advance() stops once the setter or callback
  // now running returns.
  killed_ = true;
}

double Tween::length() const {
  double total = 0;
  for (size_t i = 0; i < steps_.size();) {
    double group = 0;
    size_t end = i + 1;
    while (end < steps_.size() && steps_[end].with_previous) ++end;
    // A 1 s step joined by one of 1 s with a 0.5 s delay makes a 1.5 s group; a 2 s step after
    // them brings the total to 3.5 s.
    for (size_t j = i; j < end; ++j) group = std::max(group, steps_[j].delay + steps_[j].duration);
    total += group;
    i = end;
  }
  return total;
}

bool Tween::advance_drawn_once(double now) {
  double age = std::max(0.0, now - made_at_);
  // With a length of 0.1 s and a first update at age 0.08, the tween is held at 0.05; an update at
  // age 0.12 then advances it by the remaining 0.07.
  if (frames_seen_ == 0) age = std::min(age, length() * FIRST_FRAME_SHARE);
  ++frames_seen_;
  const double dt = std::max(0.0, age - ran_);
  ran_ += dt;
  return advance(dt);
}

bool Tween::can_run(bool paused) const {
  // For a bound tween the node alone decides, and both `paused` and process_always_ are ignored.
  if (bound_) {
    const Node* n = bound_node_.get();
    return n && n->can_process();
  }
  return process_always_ || !paused;
}

bool Tween::advance(double dt) {
  if (killed_ || finished_) return false;
  if (bound_ && !bound_node_) {
    killed_ = true;
    return false;
  }
  while (group_start_ < steps_.size()) {
    size_t end = group_start_ + 1;
    while (end < steps_.size() && steps_[end].with_previous) ++end;
    bool all_done = true;
    double leftover = dt;
    for (size_t i = group_start_; i < end; ++i) {
      Step& s = steps_[i];
      if (s.done) continue;
      s.elapsed += dt;
      // Negative while the delay still runs: the setter is not called yet, but the group stays
      // open.
      const double active = s.elapsed - s.delay;
      if (active < 0) {
        all_done = false;
        continue;
      }
      // A zero duration goes straight to 1 instead of dividing by zero.
      const double frac = s.duration > 0 ? std::min(1.0, active / s.duration) : 1.0;
      apply(s, ease(frac, s.trans, s.ease));
      // The setter or callback may have killed the tween, so the other steps of the group must not
      // run.
      if (killed_) return false;
      if (frac >= 1.0) {
        s.done = true;
        // The step that ends last leaves the least time: with dt = 0.5, steps of 0.3 and 0.4 s
        // leave 0.2 and 0.1, and the next group gets 0.1.
        leftover = std::min(leftover, active - s.duration);
      } else {
        all_done = false;
      }
    }
    if (!all_done) return true;
    group_start_ = end;
    dt = std::max(0.0, leftover);  // time past the end of this group goes to the next one
  }
  // Set before the signal, so listeners already see is_running() as false and a nested advance()
  // returns at once. A tween without steps gets here on its first advance.
  finished_ = true;
  finished.emit();
  return false;
}
