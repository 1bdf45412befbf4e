#include "game/ai/ragdoll_cover.h"

bool RagdollCover::_being_helped() const {
  const RagdollSenses* helper = aided_by.get();
  return helper && helper->_aid.get() == this && helper->_aid_phase == "kneel";
}

glm::vec3 RagdollCover::_body_next(const glm::vec3& from, const glm::vec3& to, float ahead) {
  (void)from;
  (void)ahead;
  return to;
}

std::optional<RagdollCover::CoverSpot> RagdollCover::_cover_spot(const glm::vec3& threat, float max_distance,
                                                                 bool fire) {
  (void)threat;
  (void)max_distance;
  (void)fire;
  return std::nullopt;
}
