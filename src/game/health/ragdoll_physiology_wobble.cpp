// The soft wobble of a hit part's meshes: a squash along the hit axis with a bulge across it,
// ringing at JIGGLE_HZ and dying out with JIGGLE_DAMP.

#include <cmath>

#include "game/health/ragdoll_physiology.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"

void RagdollPhysiology::_jiggle(int part, const glm::vec3& dir, float amp) {
  if (part < 0 || part >= PART_COUNT || !parts()[part]) return;
  // Written as a negated >= so that a NaN amplitude is turned away too.
  if (!(amp >= JIGGLE_MIN) || _blown[part]) return;
  RigidBody* body = parts()[part];
  std::optional<JiggleRecord>& rec = _jiggles[part];
  // Only the first hit stores the rest transforms. A hit during a running wobble must not, since
  // the meshes are deformed then and would settle into that shape.
  if (!rec) {
    rec.emplace();
    rec->base = std::move(_jiggle_room[part]);  // the room of this part's last wobble
    for (const std::unique_ptr<Node>& child : body->children()) {
      auto* mesh = dynamic_cast<MeshInstance3D*>(child.get());
      if (!mesh || !(mesh->layers() & BODY_RENDER_LAYER)) continue;
      rec->base.emplace_back(Handle<MeshInstance3D>(mesh), mesh->transform());
      // Slicer cuts a mesh in this transform while it is deformed.
      mesh->set_meta("rest", mesh->transform());
    }
  }
  const glm::vec3 local = body->global_transform().basis.xform_inv(dir);
  // The axis is kept in the body's frame, so it turns with the body; a near-zero direction falls
  // back to local up.
  rec->axis = glm::length(local) < 0.001f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(local);
  // What is left of the running wobble is added to the new hit before the clock restarts, up to
  // the cap.
  rec->amp = std::min(rec->amp * std::exp(-JIGGLE_DAMP * rec->t) + amp, JIGGLE_MAX);
  rec->t = 0.0f;
}

void RagdollPhysiology::_jiggle_tick(float delta) {
  for (int part = 0; part < PART_COUNT; ++part) {
    std::optional<JiggleRecord>& rec = _jiggles[part];
    if (!rec) continue;
    rec->t += delta;
    const float envelope = rec->amp * std::exp(-JIGGLE_DAMP * rec->t);
    const bool done = envelope < JIGGLE_DONE || _blown[part];
    const float s = done ? 0.0f : envelope * std::cos(kTau * JIGGLE_HZ * rec->t);
    const float w = JIGGLE_BULGE * s;
    const glm::vec3& a = rec->axis;
    // Along the axis this scales by 1 + w - (s + w) = 1 - s, across it by 1 + w. With s = 0.1 and
    // JIGGLE_BULGE at 0.5, that would be 0.9 and 1.05.
    const glm::mat3 squash = glm::mat3(1.0f + w) - (s + w) * glm::outerProduct(a, a);
    for (auto& [handle, base] : rec->base) {
      MeshInstance3D* mesh = handle.get();
      // A mesh that was freed or moved to another body is left alone.
      if (!mesh || mesh->parent() != parts()[part]) continue;
      if (done) {
        mesh->set_transform(base);
        mesh->remove_meta("rest");
      } else {
        mesh->set_transform({Basis(squash * base.basis.m), squash * base.origin});
      }
    }
    if (done) {
      // Clearing keeps the capacity, so the part's next wobble can reuse the storage.
      _jiggle_room[part] = std::move(rec->base);
      _jiggle_room[part].clear();
      rec.reset();
    }
  }
}
