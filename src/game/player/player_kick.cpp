// The kick: a blow of the foot at whatever stands just ahead of the player, in either
// embodiment. Ragdolls share one kick's strength among the parts it met; props take it by mass.
#include <algorithm>
#include <vector>

#include "game/health/ragdoll_physiology.h"
#include "game/player/player.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"

namespace {

// The ragdoll whose part this body is, or null (a loose piece of a ragdoll is no part).
RagdollPhysiology* part_owner(const RigidBody* rb) {
  auto* owner = rb->has_meta("ragdoll") ? rb->meta_object<RagdollPhysiology>("ragdoll") : nullptr;
  if (!owner) return nullptr;
  const auto& parts = owner->parts();
  return std::find(parts.begin(), parts.end(), rb) != parts.end() ? owner : nullptr;
}

}  // namespace

void Player::_kick() {
  // 1.
  if (!_loadout.start_kick()) return;
  HandReport report;
  report.kind = HandReport::Kind::KICK;
  // 2. The foot's reach: a sphere ahead of the feet along the view's yaw, at shin height.
  if (PhysicsWorld* world = physics_world()) {
    const Transform3D xf = global_transform();
    glm::vec3 fwd = -xf.basis.z();
    fwd.y = 0.0f;
    fwd = safe_normalized(fwd, flat_forward());
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const glm::vec3 push = glm::normalize(fwd + up * KICK_LIFT);
    const SphereShape foot(KICK_RADIUS);
    const std::vector<const PhysicsBody*>& own = own_rids();
    ShapeQuery q;
    q.shape = &foot;
    q.transform = Transform3D(xf.origin + fwd * KICK_AHEAD + up * KICK_UP);
    q.mask = KICK_MASK;
    q.exclude = own;
    q.max_results = KICK_MOST;
    std::vector<ShapeHit> hits;
    world->intersect_shape(q, hits);
    // 3. Each rigid body once; the parts found of each ragdoll counted.
    std::vector<RigidBody*> met;
    std::vector<std::pair<RagdollPhysiology*, int>> counts;
    for (const ShapeHit& h : hits) {
      auto* rb = dynamic_cast<RigidBody*>(h.body);
      if (!rb || std::find(met.begin(), met.end(), rb) != met.end()) continue;
      met.push_back(rb);
      if (RagdollPhysiology* owner = part_owner(rb)) {
        auto it =
            std::find_if(counts.begin(), counts.end(), [owner](const auto& c) { return c.first == owner; });
        if (it == counts.end())
          counts.emplace_back(owner, 1);
        else
          ++it->second;
      }
    }
    // 4. A ragdoll takes at most `KICK_ZEMRO` in all, a part at most `KICK_PART`.
    for (RigidBody* rb : met) {
      float impulse = 0.0f;
      if (RagdollPhysiology* owner = part_owner(rb)) {
        const int n = std::find_if(counts.begin(), counts.end(), [owner](const auto& c) {
                        return c.first == owner;
                      })->second;
        impulse = std::min(KICK_PART, KICK_ZEMRO / float(n));
        owner->blunt_hit(rb, push * impulse, rb->global_position());
      } else {
        impulse = std::min(rb->mass(), KICK_PROP_KG) * KICK_PROP;
        rb->apply_central_impulse(push * impulse);
      }
      report.bodies.emplace_back(rb, impulse);
    }
  }
  // 5. The view dips with the blow.
  _sound("kick", -3.0f);
  _look.knock({-KICK_DIP, 0.0f});
  handled.emit(report);
}
