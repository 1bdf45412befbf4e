#pragma once
// A small baked arena for the first-aid and arming simulations: a square floor with its top at
// y = 0 and the given boxes (built as cover), both navigation maps baked as it enters the tree,
// and the game's log collected.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/scene/scene.h"
#include "platform/scene/signal.h"
#include "support/arena_session.h"

namespace aid_test {

using Box = ArenaBox;

/// A headless session at 120 Hz in that arena, with TEST_SEED `seed`.
struct Session : ArenaSession {
  explicit Session(std::vector<Box> boxes = {}, int seed = 1) : ArenaSession(std::move(boxes), 40.0f, seed) {}

  /// A standing ragdoll of the group "npc" with a fixed personality, watching nothing.
  template <class T = ActiveRagdoll>
  T* ragdoll(const glm::vec3& at, RagdollBody::Personality p, float yaw = 0.0f) {
    auto body = std::make_unique<T>();
    body->set_position(at);
    body->set_random_personality(false);
    body->set_personality(p);
    body->set_facing(yaw);
    T* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    return b;
  }
  int find(const std::string& text) const {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
};

/// Lays a body down where it stands, legs out: DOWN, conscious unless told, with no will to rise.
inline void lay_down(ActiveRagdoll& b, bool conscious = true) {
  RagdollInspector::leg_hp(b) = {0.0f, 0.0f};
  RagdollInspector::conscious(b) = conscious;
  RagdollInspector::state(b) = RagdollBody::State::DOWN;
  RagdollInspector::state_time(b) = 0.0f;
}

/// Keeps a threat in the body's memory at `at` for `t` s.
inline void remember_threat(ActiveRagdoll& b, const glm::vec3& at, float t = 60.0f) {
  RagdollInspector::last_threat_pos(b) = at;
  RagdollInspector::threat_memory_t(b) = t;
}

}  // namespace aid_test
