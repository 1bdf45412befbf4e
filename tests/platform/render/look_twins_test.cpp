#include "platform/render/look_twins.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "platform/render/material.h"

// Copies of a material that look the same draw under the first one seen; any setting, texture
// or uniform that differs keeps a copy apart.
TEST(LookTwins, EqualCopiesShareOneTwinAndAnyDifferenceKeepsThemApart) {
  const std::shared_ptr<Image> texture = std::make_shared<Image>(2, 2, ImageFormat::RGBA8);
  auto base = [&] {
    auto m = Material::lit({0.5f, 0.4f, 0.3f, 1.0f}, 0.55f);
    m->albedo_texture = texture;
    m->set_uniform("u_wet", 0.25f);
    return m;
  };
  struct Case {
    const char* what;
    std::function<void(Material&)> change;
  };
  const Case cases[] = {
      {"albedo", [](Material& m) { m.albedo.w = 0.99f; }},
      {"roughness", [](Material& m) { m.roughness = 0.6f; }},
      {"culling", [](Material& m) { m.cull = CullMode::NONE; }},
      {"texture", [](Material& m) { m.albedo_texture = std::make_shared<Image>(2, 2, ImageFormat::RGBA8); }},
      {"uniform value", [](Material& m) { m.set_uniform("u_wet", 0.5f); }},
      {"another uniform", [](Material& m) { m.set_uniform("u_dry", 0.25f); }},
      {"emission",
       [](Material& m) {
         m.emission = {0.1f, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    LookTwins twins;
    const auto first = base(), copy = base(), other = base();
    c.change(*other);
    EXPECT_EQ(twins.of(first.get()), first.get()) << c.what;
    EXPECT_EQ(twins.of(copy.get()), first.get()) << c.what;
    EXPECT_EQ(twins.of(other.get()), other.get()) << c.what;
    EXPECT_EQ(twins.of(copy.get()), first.get()) << c.what;  // asked again: the same answer
  }
  EXPECT_EQ(LookTwins().of(nullptr), nullptr);
}

// A frame's twins are forgotten at the next: a copy changed in between draws as itself.
TEST(LookTwins, ClearForgetsTheLastFramesTwins) {
  LookTwins twins;
  const auto first = Material::lit({1, 1, 1, 1}), copy = Material::lit({1, 1, 1, 1});
  EXPECT_EQ(twins.of(copy.get()), copy.get());
  EXPECT_EQ(twins.of(first.get()), copy.get());
  twins.clear();
  first->albedo = {1, 0, 0, 1};
  EXPECT_EQ(twins.of(copy.get()), copy.get());
  EXPECT_EQ(twins.of(first.get()), first.get());
}

// A frame with far more materials than the tables start with: every pair of equal copies still
// meets, across the tables' growth and again in the next frame.
TEST(LookTwins, ManyMaterialsKeepTheirTwinsAsTheTablesGrow) {
  constexpr int LOOKS = 700;
  std::vector<std::shared_ptr<Material>> firsts, copies;
  for (int i = 0; i < LOOKS; ++i) {
    const glm::vec4 albedo{float(i % 10) / 10.0f, float(i / 10 % 10) / 10.0f, float(i / 100) / 10.0f, 1.0f};
    firsts.push_back(Material::lit(albedo));
    copies.push_back(Material::lit(albedo));
  }
  LookTwins twins;
  for (int frame = 0; frame < 2; ++frame) {
    twins.clear();
    for (int i = 0; i < LOOKS; ++i) ASSERT_EQ(twins.of(firsts[size_t(i)].get()), firsts[size_t(i)].get()) << i;
    for (int i = 0; i < LOOKS; ++i) ASSERT_EQ(twins.of(copies[size_t(i)].get()), firsts[size_t(i)].get()) << i;
  }
}
