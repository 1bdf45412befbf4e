/*
 * Keeps a light registered with its world's render service from entering the tree until leaving
 * it.
 */
#include "platform/render/light_3d.h"

#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

void Light3D::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_light(this);
}

void Light3D::on_exit_tree() {
  if (world_) world_->remove_light(this);
  world_ = nullptr;
}
