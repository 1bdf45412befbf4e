#pragma once
#include <optional>

#include "game/ai/ragdoll_senses.h"

/// Stand-in for hiding behind cover: it holds the mind's switch and answers the driver's crawl
/// decision's cover and path queries with "no cover" and "straight there".
class RagdollCover : public RagdollSenses {
 public:
  /// The best hiding spot behind a body of the group "cover".
  struct CoverSpot {
    glm::vec3 spot{0.0f};
    glm::vec3 cover{0.0f};
    float d = 0.0f;
    glm::vec3 out{0.0f};
  };

  /// Whether a friend aids this body now.
  bool _being_helped() const;
  /// The first point of the navigation path from `from` to `to` more than `ahead` away.
  glm::vec3 _body_next(const glm::vec3& from, const glm::vec3& to, float ahead = 0.5f);
  std::optional<CoverSpot> _cover_spot(const glm::vec3& threat, float max_distance, bool fire = false);

  /// False switches the ragdoll's mind off.
  bool ai_enabled = true;
  bool _mind_on() const override { return ai_enabled; }
};
