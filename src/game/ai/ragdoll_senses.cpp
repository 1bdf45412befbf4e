#include "game/ai/ragdoll_senses.h"

#include "platform/scene/scene.h"

bool RagdollSenses::_exposed(bool whole) {
  (void)whole;
  return false;
}

void RagdollSenses::_refresh_neighbors(float delta) {
  _neighbors_t -= delta;
  if (_neighbors_t > 0.0f) return;
  _neighbors_t = NEIGHBOR_REFRESH;
  _forget_neighbors();
  if (!scene()) return;
  const glm::vec3 me = ps(CHEST).pos;
  for (Node* n : scene()->nodes_in_group("npc")) {
    auto* other = dynamic_cast<RagdollBody*>(n);
    if (!other || other == this || other->is_dead()) continue;
    if (glm::distance(other->ps(CHEST).pos, me) <= NEIGHBOR_RADIUS) _add_neighbor(other);
  }
}
