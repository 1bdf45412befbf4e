#pragma once
#include "platform/scene/object.h"
#include "platform/scene/signal.h"

/// How a one-shot timer counts.
struct TimerOptions {
  bool process_always = false;     ///< keeps counting while the scene is paused
  bool in_tick = false;            ///< counts in the 120 Hz tick instead of the frame
  bool ignore_time_scale = false;  ///< counts real time (interface timers)
};

/// A one-shot timer owned by the scene; raises `timeout` once and is then freed, or kept by the
/// scene to be started again as a later timer.
class SceneTimer : public Object {
 public:
  SceneTimer(double seconds, TimerOptions opts) : time_left(seconds), options(opts) {}

  /// Done with: every handle to it reads as gone, as if it had been freed, and its connections
  /// are dropped with what they captured.
  void retire() {
    renew_id();
    timeout.disconnect_all();
  }
  /// Starts a retired timer again as a new one.
  void restart(double seconds, TimerOptions opts) {
    time_left = seconds;
    options = opts;
  }

  double time_left;
  TimerOptions options;
  Signal<> timeout;
};
