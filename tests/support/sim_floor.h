#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"
#include "platform/scene/scene.h"
#include "platform/scene/signal.h"

/// A headless session for body simulations: `Game` reset with test seed 1, the blood level set
/// (restored to 1 and the gore level restored afterwards), a 40 m floor slab with its top at
/// y = 0, and every log line of the game collected in `log`.
class Floor {
 public:
  explicit Floor(int blood_level = 1);
  virtual ~Floor();
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;

  Scene scene;
  std::vector<std::string> log;

  /// A standing body at `at`, dressed by `dress` before it enters the scene, then stepped for
  /// `settle_s` seconds (0: not stepped).
  ActiveRagdoll* spawn(const std::function<void(ActiveRagdoll&)>& dress = {}, double settle_s = 0.25,
                       const glm::vec3& at = {0, 0, 0});
  /// Adds a body built by the test (of any layer of the chain) to the scene root.
  template <class T>
  T* add(std::unique_ptr<T> body) {
    return scene.root()->add_child(std::move(body));
  }
  /// Steps `s` seconds of whole 120 Hz ticks.
  void step(double s);
  /// Index of the first log line holding `text` at or after `from`, -1 for none.
  int find(const std::string& text, size_t from = 0) const;
  bool has(const std::string& text) const { return find(text) >= 0; }

 private:
  Signal<const std::string&>::Connection _conn = 0;
  int _gore;
};
