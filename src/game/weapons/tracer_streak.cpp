/*
 * A streak alternates between shown and retired, and reviving it undoes both the hiding and the
 * fade.
 */
#include "game/weapons/tracer_streak.h"

#include "platform/render/material.h"

TracerStreak::TracerStreak(std::shared_ptr<Mesh> unit_streak, const glm::vec4& color)
    : MeshInstance3D("Tracer", std::move(unit_streak)), material_(Material::unshaded(color)), color_(color) {
  material_->transparency = Transparency::ALPHA;
  set_cast_shadow(false);
  set_material_override(material_);
}

void TracerStreak::set_alpha(float alpha) {
  material_->albedo.w = alpha;
}

void TracerStreak::revive() {
  // Restores the alpha that set_alpha lowered, since the material outlives each path.
  material_->albedo = color_;
  retired_ = false;
  show();
}

void TracerStreak::retire() {
  hide();
  renew_id();
  retired_ = true;
}
