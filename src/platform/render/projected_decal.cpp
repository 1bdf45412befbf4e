/*
 * Keeps a decal's look settings and creation number, and lists the node in its world's RenderWorld
 * while it is in the tree.
 */
#include "platform/render/projected_decal.h"

#include <atomic>
#include <cmath>

#include "platform/render/image.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

namespace {
// Shared by all decals; being atomic, it gives distinct numbers even across threads.
std::atomic<uint64_t> next_serial{0};
}  // namespace

ProjectedDecal::ProjectedDecal(std::string name) : SpatialNode(std::move(name)), serial_(next_serial++) {}

// Must match the header's initial values; the serial and transform stay.
void ProjectedDecal::reset_look() {
  size = glm::vec3(1.0f);
  texture.reset();
  modulate = glm::vec4(1.0f);
  albedo_mix = 1.0f;
  normal_fade = 0.0f;
  upper_fade = 0.3f;
  lower_fade = 0.3f;
  cull_mask = 0xFFFFFFFFu;
  sort_order = 0;
}

void ProjectedDecal::take_new_serial() {
  serial_ = next_serial++;
}

bool ProjectedDecal::is_drawable() const {
  // Comparisons with NaN are false, hence the separate finiteness test.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(size[i]) || !(size[i] > 0.0f)) return false;
  return texture && texture->format() == ImageFormat::RGBA8 && texture->width() > 0 && texture->height() > 0;
}

void ProjectedDecal::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_decal(this);
}

void ProjectedDecal::on_exit_tree() {
  if (world_) world_->remove_decal(this);
  world_ = nullptr;
}
