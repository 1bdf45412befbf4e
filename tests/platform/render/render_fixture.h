#pragma once
// Off-screen drawing for the render tests: a hidden window (SDL's offscreen driver gives an EGL
// context without a display), a renderer, an 8-bit target read back after each frame, and a
// scene to build small worlds in.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/system/window.h"

struct Pixels {
  glm::ivec2 size{0};
  std::vector<uint8_t> rgba;  // top row first

  glm::ivec4 at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(size.x) + size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  /// Mean of the red, green and blue channels over a square around (x, y).
  float brightness(int x, int y, int r = 2) const {
    float sum = 0;
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const glm::ivec4 p = at(std::clamp(x + dx, 0, size.x - 1), std::clamp(y + dy, 0, size.y - 1));
        sum += float(p.x + p.y + p.z) / 3.0f;
        ++n;
      }
    return sum / float(n);
  }
};

/// Writes a PPM of the frame into the folder named by RENDER_TEST_DUMP, to look at a failing case.
inline void dump(const Pixels& p, const char* name) {
  const char* dir = std::getenv("RENDER_TEST_DUMP");
  if (!dir) return;
  FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", p.size.x, p.size.y);
  for (size_t i = 0; i < p.rgba.size(); i += 4) std::fwrite(&p.rgba[i], 1, 3, f);
  std::fclose(f);
}

class RenderFixture : public ::testing::Test {
 protected:
  static constexpr int W = 160, H = 120;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    const std::string err = window_.open("render test", {W, H}, o);
    ASSERT_EQ(err, "");
    renderer_ = std::make_unique<GlRenderer>();
    ASSERT_EQ(renderer_->init(level()), "");
    // The look a GPU gets; the tests of the software rasteriser's lighter forms ask for them.
    renderer_->use_light_filters(false);
    target_ = std::make_unique<GlRenderTarget>();
    ASSERT_EQ(target_->ensure({W, H}, GlRenderTarget::Format::RGBA8, false), "");
    scene_ = std::make_unique<Scene>();
    env_ = std::make_shared<Environment>();
    env_->background = Environment::Background::CLEAR_COLOR;
    env_->clear_color = {0, 0, 0};
    env_->ambient_energy = 0.0f;
    world().set_environment(env_);
  }
  void TearDown() override {
    scene_.reset();
    // GPU objects go while their context still exists.
    target_.reset();
    renderer_.reset();
    window_.close();
    SDL_Quit();
  }
  virtual FeatureLevel level() const { return FeatureLevel::AUTO; }

  RenderWorld& world() { return scene_->world().service<RenderWorld>(); }
  Node* root() { return scene_->root(); }

  Camera3D* add_camera(const glm::vec3& eye, const glm::vec3& target, float fov = 60.0f) {
    auto* c = root()->make_child<Camera3D>("Camera");
    c->fov_deg = fov;
    c->set_position(eye);
    c->look_at(target);
    return c;
  }
  MeshInstance3D* add_box(const glm::vec3& size, const glm::vec3& pos, std::shared_ptr<Material> m) {
    auto* b = root()->make_child<MeshInstance3D>("Box",
                                                 PrimitiveMesh::make(PrimitiveMesh::box(size), std::move(m)));
    b->set_position(pos);
    return b;
  }
  /// A sky, a lit floor and a row of `boxes` orange boxes stepping away from an eye at a player's
  /// height: a yard whose shadows fill both of a sun's cascades. Returns the boxes' material.
  std::shared_ptr<Material> add_box_yard(int boxes) {
    env_->background = Environment::Background::SKY;
    env_->ambient_energy = 0.5f;
    add_camera({0, 1.7f, 9}, {0, 0.5f, 0});
    add_box({40, 1, 40}, {0, -0.5f, 0}, Material::lit({1, 1, 1, 1}, 1.0f));
    auto orange = Material::lit({0.9f, 0.4f, 0.1f, 1});
    for (int i = 0; i < boxes; ++i)
      add_box({0.6f, 1.5f, 0.6f}, {float(i) * 1.5f - 5.0f, 0.75f, 6.0f - float(i) * 3.0f}, orange);
    return orange;
  }
  DirectionalLight3D* add_sun(const glm::vec3& euler_rad, bool shadow = true) {
    auto* s = root()->make_child<DirectionalLight3D>("Sun");
    s->set_rotation(euler_rad);
    s->shadow_enabled = shadow;
    s->shadow_max_distance = 40.0f;
    return s;
  }

  Pixels draw(const DrawList2D* ui = nullptr) {
    renderer_->draw(&world(), 0.0, ui, {W, H}, target_->framebuffer());
    Pixels p;
    p.size = {W, H};
    p.rgba = target_->read_rgba8();
    return p;
  }

  Window window_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<GlRenderTarget> target_;
  std::unique_ptr<Scene> scene_;
  std::shared_ptr<Environment> env_;
};
