/*
 * Each call makes a new material. Settings not passed keep their defaults, so a colour with alpha
 * 0.5 still starts OPAQUE.
 */
#include "platform/render/material.h"

std::shared_ptr<Material> Material::lit(const glm::vec4& color, float roughness, float metallic) {
  auto m = std::make_shared<Material>();
  m->albedo = color;
  m->roughness = roughness;
  m->metallic = metallic;
  return m;
}

std::shared_ptr<Material> Material::unshaded(const glm::vec4& color) {
  auto m = std::make_shared<Material>();
  m->shading = ShadingMode::UNSHADED;
  m->albedo = color;
  return m;
}
