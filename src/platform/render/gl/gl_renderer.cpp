#include "platform/render/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/color_space.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_ambient_occlusion.h"
#include "platform/render/gl/gl_blend_state.h"
#include "platform/render/gl/gl_canvas_2d.h"
#include "platform/render/gl/gl_compute_device.h"
#include "platform/render/gl/gl_decal_clusters.h"
#include "platform/render/gl/gl_depth_of_field.h"
#include "platform/render/gl/gl_glow.h"
#include "platform/render/gl/gl_instanced_pass.h"
#include "platform/render/gl/gl_label_pass.h"
#include "platform/render/gl/gl_light_clusters.h"
#include "platform/render/gl/gl_merged_casters.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/gl/gl_offscreen_views.h"
#include "platform/render/gl/gl_particle_pass.h"
#include "platform/render/gl/gl_post_effect.h"
#include "platform/render/gl/gl_screen_pass.h"
#include "platform/render/gl/gl_shader_sources.h"
#include "platform/render/gl/gl_shadow_maps.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/gl/gl_upscaler.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/render_world.h"
#include "platform/render/shader.h"
#include "platform/system/system.h"

namespace {
// A software rasteriser's binned triangles of a frame (some 20 MB for a thousand props at
// 1280x720, twice that with a frame in flight) stay with the process between frames.
constexpr size_t kSoftwareFrameHeap = size_t(256) << 20;

// Texture units of the scene programs.
constexpr int kAlbedoUnit = 0;
constexpr int kSunShadowUnit = 1;
constexpr int kSunDepthUnit = 2;
constexpr int kLocalShadowUnit = 3;
constexpr int kScreenEffectsUnit = 4;
constexpr int kLightDataUnit = 5;
constexpr int kLightClusterUnit = 6;
constexpr int kLightIndexUnit = 7;
constexpr int kDecalDataUnit = 8;
constexpr int kDecalCellUnit = 9;
constexpr int kDecalAtlasUnit = 10;
constexpr int kCustomUnitBase = 11;
constexpr unsigned kFrameBinding = 0;

// A custom sky may leave out, where this is defined, all it draws within SUN_REGION_COS of the
// sun's direction (the night sky's moon disc and its seas): that form draws the screen but for
// the rectangle around the region, which the whole program draws. Every sky pixel pays for what
// a software rasteriser works out, needed or not, so the disc's work is then a few pixels'.
constexpr const char* kSkyAwayDefine = "SKY_AWAY_FROM_SUN";
constexpr float kSunRegionCos = 0.9995f;  // some 1.8 degrees around the sun's direction
// The region's rim is sampled at this many points, taken this much wider than the rim so that
// the polygon through them holds the whole rim (cos(pi / 16) = 0.98).
constexpr int kSunRimPoints = 16;
constexpr float kSunRimWidening = 1.05f;
// A rim point with a smaller clip w lies at or behind the eye's plane.
constexpr float kNearestW = 1e-4f;

glm::vec3 srgb_to_linear(const glm::vec3& c) {
  return ColorSpace::to_linear(c);
}

// The sky gradient of the scene programs, on the CPU, for the ambient irradiance.
glm::vec3 sky_color(const GlFrameUniforms& u, const glm::vec3& dir) {
  const float v_angle = std::acos(std::clamp(dir.y, -1.0f, 1.0f));
  if (dir.y >= 0.0f) {
    const float c = 1.0f - v_angle / kHalfPi;
    const float t = std::clamp(1.0f - std::pow(1.0f - c, 1.0f / 0.15f), 0.0f, 1.0f);
    return glm::mix(glm::vec3(u.sky_horizon), glm::vec3(u.sky_top), t);
  }
  const float c = (v_angle - kHalfPi) / kHalfPi;
  const float t = std::clamp(1.0f - std::pow(1.0f - c, 1.0f / 0.02f), 0.0f, 1.0f);
  return glm::mix(glm::vec3(u.ground_horizon), glm::vec3(u.ground_bottom), t);
}

// Cosine-weighted mean of the sky over the hemisphere around `n`.
glm::vec3 irradiance(const GlFrameUniforms& u, const glm::vec3& n) {
  constexpr int kRings = 12, kSegments = 24;
  glm::vec3 sum(0.0f);
  float weight = 0.0f;
  for (int i = 0; i < kRings; ++i) {
    const float theta = (float(i) + 0.5f) / kRings * kPi;  // from +Y down
    for (int j = 0; j < kSegments; ++j) {
      const float phi = (float(j) + 0.5f) / kSegments * kTau;
      const glm::vec3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      const float w = std::max(glm::dot(d, n), 0.0f) * std::sin(theta);
      sum += sky_color(u, d) * w;
      weight += w;
    }
  }
  return weight > 0 ? sum / weight : glm::vec3(0.0f);
}
}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
  if (compute_) RenderWorld::set_compute_device(nullptr);
  if (frame_ubo_) glDeleteBuffers(1, &frame_ubo_);
  if (instance_vbo_) glDeleteBuffers(1, &instance_vbo_);
  if (indirect_buffer_) glDeleteBuffers(1, &indirect_buffer_);
  if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
  if (pictures_fbo_) glDeleteFramebuffers(1, &pictures_fbo_);
}

std::string GlRenderer::init(FeatureLevel requested) {
  if (epoxy_gl_version() < 33) return "the OpenGL context is older than 3.3";
  features_ = GlFeatures::detect(requested);
  // Every program gets pi and the frame block's array sizes from the C++ side's constants.
  header_ = std::string("#version 330 core\n") +
            Shader::define_lines({Shader::define("PI", kPi),
                                  Shader::define("MAX_CASCADES", GlFrameUniforms::MAX_CASCADES),
                                  Shader::define("MAX_LOCAL_SHADOWS", GlFrameUniforms::MAX_LOCAL_SHADOWS)});
  const std::string common = header_ + GlShaderSources::FRAME;
  std::string err =
      shadow_program_.build(header_, GlShaderSources::SHADOW_VERTEX, GlShaderSources::SHADOW_FRAGMENT);
  if (!err.empty()) return "shadow program: " + err;
  err = sky_program_.build(common, GlShaderSources::SKY_VERTEX, GlShaderSources::SKY_FRAGMENT);
  if (!err.empty()) return "sky program: " + err;
  sky_program_.bind_block("Frame", kFrameBinding);
  err = tonemap_program_.build(header_, GlShaderSources::SCREEN_VERTEX, GlShaderSources::TONEMAP_FRAGMENT);
  if (!err.empty()) return "tone mapping program: " + err;
  tonemap_program_.bind_sampler("u_hdr", 0);
  tonemap_program_.bind_sampler("u_glow", 1);
  err = tonemap_resolve_program_.build(header_ + "#define RESOLVE\n", GlShaderSources::SCREEN_VERTEX,
                                       GlShaderSources::TONEMAP_FRAGMENT);
  if (!err.empty()) return "tone mapping program: " + err;
  tonemap_resolve_program_.bind_sampler("u_hdr_samples", 0);
  tonemap_resolve_program_.bind_sampler("u_glow", 1);
  err = tonemap_pictures_program_.build(
      header_ + "#define RESOLVE\n#define PICTURES " + std::to_string(kPictureGroup) + "\n",
      GlShaderSources::SCREEN_VERTEX, GlShaderSources::TONEMAP_FRAGMENT);
  if (!err.empty()) return "tone mapping program: " + err;
  tonemap_pictures_program_.bind_sampler("u_hdr_samples", 0);
  tonemap_pictures_program_.bind_sampler("u_glow", 1);
  occlusion_ = std::make_unique<GlAmbientOcclusion>();
  glow_ = std::make_unique<GlGlow>();
  depth_of_field_ = std::make_unique<GlDepthOfField>();
  upscaler_ = std::make_unique<GlUpscaler>();
  for (const std::string& e : {occlusion_->init(header_), glow_->init(header_),
                               depth_of_field_->init(header_), upscaler_->init(header_)})
    if (!e.empty()) return e;
  clusters_ = std::make_unique<GlLightClusters>();
  decals_ = std::make_unique<GlDecalClusters>();
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);

  meshes_ = std::make_unique<GlMeshStore>();
  // The flat runs of the mesh store put each triangle's normal on this corner.
  glProvokingVertex(GlMeshStore::PROVOKING_LAST ? GL_LAST_VERTEX_CONVENTION : GL_FIRST_VERTEX_CONVENTION);
  max_anisotropy = features_.software ? 1.0f : std::min(4.0f, features_.max_anisotropy);
  depth_prepass = !features_.software;
  merge_small_casters = features_.software;
  flush_props_every(features_.software ? SOFTWARE_FLUSH_TRIANGLES : 0);
  far_cascade_interval = features_.software ? 2 : 1;
  use_light_filters(features_.software);
  if (features_.software) System::keep_freed_heap(kSoftwareFrameHeap);
  textures_ = std::make_unique<GlTextureCache>(features_.max_anisotropy);
  shadows_ = std::make_unique<GlShadowMaps>();
  canvas_ = std::make_unique<GlCanvas2D>();
  err = canvas_->init(header_);
  if (!err.empty()) return err;
  labels_ = std::make_unique<GlLabelPass>();
  err = labels_->init(header_, kFrameBinding, {kSunShadowUnit, kSunDepthUnit, kLocalShadowUnit},
                      {kScreenEffectsUnit, kLightDataUnit, kLightClusterUnit, kLightIndexUnit});
  if (!err.empty()) return err;
  instanced_ = std::make_unique<GlInstancedPass>();
  merged_casters_ = std::make_unique<GlMergedCasters>();
  particles_ = std::make_unique<GlParticlePass>();
  err = particles_->init(header_, kFrameBinding);
  if (!err.empty()) return err;
  default_material_ = Material::lit(glm::vec4(1.0f));
  // Build the plain lit program now so a broken driver shows at start, not mid-game.
  SceneProgram* lit = program_for(*default_material_, false);
  if (!lit || !lit->ok)
    return "scene program: " + (shader_errors_.empty() ? std::string() : shader_errors_.back());

  glGenBuffers(1, &frame_ubo_);
  glGenBuffers(1, &instance_vbo_);
  glGenBuffers(1, &indirect_buffer_);
  glGenVertexArrays(1, &empty_vao_);
  start_seconds_ = double(System::ticks_usec()) * 1e-6;
  views_ = std::make_unique<GlOffscreenViews>();
  if (features_.compute && compute_enabled) {
    compute_ = std::make_unique<GlComputeDevice>();
    // Without compute the game runs on (its GPU work takes the fallback paths).
    if (compute_->init().empty())
      RenderWorld::set_compute_device(compute_.get());
    else
      compute_.reset();
  }
  return "";
}

ComputeDevice* GlRenderer::compute() const {
  return compute_.get();
}

void GlRenderer::set_render_scale(float scale, Upscaler upscaler) {
  render_scale_ = std::clamp(scale, 0.5f, 1.0f);
  upscaler_mode_ = upscaler;
}

void GlRenderer::set_msaa(int samples) {
  int s = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
  while (s > max_samples_ && s > 0) s = s > 2 ? s / 2 : 0;
  msaa_samples_ = s;
}

void GlRenderer::add_post_effect(std::unique_ptr<GlPostEffect> effect) {
  if (effect) post_effects_.push_back(std::move(effect));
}

// ---- the frame ---------------------------------------------------------------------------

void GlRenderer::draw(RenderWorld* world, double fraction, const DrawList2D* ui, glm::ivec2 size,
                      unsigned framebuffer) {
  submit(world, fraction, ui, size, framebuffer);
  finish();
}

void GlRenderer::draw_world(RenderWorld* world, double fraction, glm::ivec2 size, unsigned framebuffer) {
  if (const Camera3D* camera = draw_world_scene(world, fraction, size, framebuffer))
    finish_world(*camera, world->environment().get(), framebuffer, size);
}

const Camera3D* GlRenderer::draw_world_scene(RenderWorld* world, double fraction, glm::ivec2 size,
                                             unsigned framebuffer) {
  const Camera3D* camera = begin_world(world, fraction, size);
  if (!camera) {
    clear_output(framebuffer, size);
    return nullptr;
  }
  end_world(*world, *camera, fraction);
  return camera;
}

const Camera3D* GlRenderer::begin_world(RenderWorld* world, double fraction, glm::ivec2 size) {
  Camera3D* camera = world ? world->current_camera() : nullptr;
  if (!camera || world->is_covered() || size.x < 1 || size.y < 1) return nullptr;
  render_size_ = glm::max(glm::ivec2(glm::round(glm::vec2(size) * render_scale_)), glm::ivec2(1));
  const float aspect = float(render_size_.x) / float(render_size_.y);
  ++world_draws_;
  drawing_world_ = world;
  gather(*world, fraction);
  prepare_images(*world);
  update_frame_uniforms(*world, *camera, render_size_);
  const Frustum frustum = frustum_of(uniforms_.view_projection);
  prepare_lights(*world, *camera, frustum, aspect);
  stats_.decals = decals_->build(*world, fraction, uniforms_.view, uniforms_.projection, render_size_,
                                 camera->near, frame_);
  uniforms_.decal_grid = decals_->grid();
  uniforms_.decal_depth = decals_->depth_params();
  uniforms_.decal_depth.z = float(stats_.decals);
  uniforms_.decal_depth.w = float(decals_->layers_reached());
  uniforms_.decal_reach = decals_->screen_reach();
  frame_bits_ = frame_variant(world->environment().get());
  collect_camera_items(*camera, frustum);
  prepare_instanced(*world, *camera, frustum, fraction);
  upload_frame_buffers();
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frame_ubo_);
  draw_shadows();
  return camera;
}

// What the world lists to prepare is uploaded before anything of this frame is drawn; once there,
// each is one look-up a frame.
void GlRenderer::prepare_images(const RenderWorld& world) {
  for (const std::shared_ptr<Image>& image : world.textures_to_prepare()) textures_->texture(*image, true);
  for (const std::shared_ptr<Image>& image : world.decal_images_to_prepare())
    decals_->prepare(*image, frame_);
}

void GlRenderer::end_world(const RenderWorld& world, const Camera3D& camera, double fraction) {
  // The image targets are made ready only now: a frame being finished in between still reads them.
  hdr_.ensure(render_size_, GlRenderTarget::Format::RGBA16F, true);
  if (msaa_samples_ > 1)
    hdr_multisample_.ensure(render_size_, GlRenderTarget::Format::RGBA16F, true, msaa_samples_);
  // The state the shadow maps leave, which finishing a frame in between changes.
  glFrontFace(GL_CW);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frame_ubo_);
  draw_scene(world, camera, fraction, world.environment().get());
  stats_.draw_calls += stats_.scene_draw_calls + stats_.shadow_draw_calls + 1;
  stats_.scene_programs = int(programs_.size());
}

void GlRenderer::finish_world(const Camera3D& camera, const Environment* env, unsigned framebuffer,
                              glm::ivec2 size) {
  run_post_chain(camera);
  output(env, framebuffer, size);
}

void GlRenderer::clear_output(unsigned framebuffer, glm::ivec2 size) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, std::max(size.x, 1), std::max(size.y, 1));
  glClearColor(clear_color.x, clear_color.y, clear_color.z, 1.0f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::update_frame_uniforms(const RenderWorld& world, const Camera3D& camera, glm::ivec2 size) {
  GlFrameUniforms& u = uniforms_;
  const Transform3D cam = camera.view_transform();
  u.view = cam.affine_inverse().to_mat4();
  u.projection = camera.projection(float(size.x) / float(size.y));
  u.view_projection = u.projection * u.view;
  u.inv_view_projection = glm::inverse(u.view_projection);
  u.camera_position = glm::vec4(cam.origin, float(double(System::ticks_usec()) * 1e-6 - start_seconds_));
  set_environment_uniforms(world.environment().get());
  // The screen-space effects need compute-class hardware: only at the full level.
  const Environment* env = world.environment().get();
  const bool full = features_.level == FeatureLevel::GL43;
  u.screen = glm::vec4(full && env && env->ssao_enabled ? 1.0f : 0.0f,
                       full && env && env->ssil_enabled ? 1.0f : 0.0f, 1.0f / glm::vec2(size));
}

void GlRenderer::set_environment_uniforms(const Environment* env) {
  GlFrameUniforms& u = uniforms_;
  if (!env) {
    u.background = glm::vec4(srgb_to_linear(clear_color), 0.0f);
    u.sky_top = u.sky_horizon = u.ground_horizon = u.ground_bottom = glm::vec4(0.0f);
    u.ambient_up = u.ambient_side = u.ambient_down = glm::vec4(0.0f);
    u.sun_disc = glm::vec4(0.0f);
    u.fog = u.fog_params = glm::vec4(0.0f);
    return;
  }
  const bool sky = env->background == Environment::Background::SKY;
  u.background = glm::vec4(srgb_to_linear(env->clear_color), sky ? 1.0f : 0.0f);
  if (sky || env->sky_lighting) {
    u.sky_top = glm::vec4(srgb_to_linear(env->sky_top) * env->sky_energy, 0.0f);
    u.sky_horizon = glm::vec4(srgb_to_linear(env->sky_horizon) * env->sky_energy, 0.0f);
    u.ground_horizon = glm::vec4(srgb_to_linear(env->ground_horizon) * env->sky_energy, 0.0f);
    u.ground_bottom = glm::vec4(srgb_to_linear(env->ground_bottom) * env->sky_energy, 0.0f);
  } else {
    // Without a sky the clear colour lights the scene evenly.
    u.sky_top = u.sky_horizon = u.ground_horizon = u.ground_bottom = glm::vec4(glm::vec3(u.background), 0.0f);
  }
  const float e = env->ambient_energy;
  if (env->ambient_source == Environment::AmbientSource::COLOR) {
    u.ambient_up = u.ambient_side = u.ambient_down = glm::vec4(srgb_to_linear(env->ambient_color) * e, e);
  } else {
    u.ambient_up = glm::vec4(irradiance(u, {0, 1, 0}) * e, e);
    u.ambient_side = glm::vec4(irradiance(u, {1, 0, 0}) * e, e);
    u.ambient_down = glm::vec4(irradiance(u, {0, -1, 0}) * e, e);
  }
  u.sun_disc.y = env->sun_disc ? 1.0f : 0.0f;
  u.fog = env->fog_enabled ? glm::vec4(srgb_to_linear(env->fog_color), std::max(env->fog_density, 0.0f))
                           : glm::vec4(0.0f);
  u.fog_params = glm::vec4(std::clamp(env->fog_sky_affect, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
}

// Depth first when asked or when the screen-space effects need it before shading, then the
// occlusion and indirect light, the opaque surfaces, the sky, the blended surfaces and the 3D
// text labels; a multisampled image is resolved into the plain target at the end, its depth
// only when a post effect reads it.
void GlRenderer::draw_scene(const RenderWorld& world, const Camera3D& camera, double fraction,
                            const Environment* env) {
  const bool multisample = msaa_samples_ > 1;
  const bool shared = view_shared_ && multisample && view_shared_->samples() == msaa_samples_ &&
                      view_fits_shared_target(camera, env);
  const GlRenderTarget& target = shared ? *view_shared_ : multisample ? hdr_multisample_ : hdr_;
  const glm::ivec2 origin = shared ? view_origin_ : glm::ivec2(0);
  const bool occlusion = uniforms_.screen.x > 0.5f, indirect = uniforms_.screen.y > 0.5f;
  const bool prepass = depth_prepass || occlusion || indirect;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  glViewport(origin.x, origin.y, render_size_.x, render_size_.y);
  glDepthMask(GL_TRUE);
  // Depth only: the sky is drawn over every pixel that nothing else covers.
  if (shared) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(origin.x, origin.y, render_size_.x, render_size_.y);
  }
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  shadows_->bind_for_reading(kSunShadowUnit, kSunDepthUnit, kLocalShadowUnit);
  clusters_->bind(kLightDataUnit, kLightClusterUnit, kLightIndexUnit);
  decals_->bind(kDecalDataUnit, kDecalCellUnit, kDecalAtlasUnit);
  if (prepass) stats_.scene_draw_calls += draw_depth_prepass(opaque_pass_);
  if (occlusion || indirect) {
    glBindVertexArray(empty_vao_);
    occlusion_->light = light_filters;
    occlusion_->compute(target.depth_texture(), multisample, render_size_, uniforms_.view,
                        uniforms_.projection, *env, occlusion, indirect);
    stats_.draw_calls += 2;
    shadows_->bind_for_reading(kSunShadowUnit, kSunDepthUnit, kLocalShadowUnit);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, render_size_.x, render_size_.y);
    // The props below read no screen effects (they lie outside the depth the effects saw), and
    // a software rasteriser holds back the first draw that binds an image still being drawn
    // until that image is done: with the result bound only after them, the calling thread sets
    // up the props while the occlusion's last passes are rasterised, instead of waiting first.
    bind_screen_effects(0);
  }
  // The instanced props first: without a pre-pass, the ground and walls they stand on or before
  // are then shaded only where no prop covers them (after a pre-pass the order is the same).
  stats_.scene_draw_calls += draw_instanced(instanced_opaque_);
  if (occlusion || indirect) bind_screen_effects(occlusion_->result_texture());
  stats_.scene_draw_calls += draw_pass(opaque_pass_, prepass);
  stats_.scene_draw_calls += draw_overlay_pass(overlay_pass_, prepass);
  draw_sky(env, origin);
  stats_.scene_draw_calls += draw_pass(blended_pass_, true);
  stats_.scene_draw_calls += draw_instanced(instanced_blended_);
  stats_.scene_draw_calls += draw_particles(world, camera);
  stats_.scene_draw_calls += labels_->draw(world, camera, fraction, *textures_, render_size_, render_scale_);
  // The screen passes from here on draw one triangle from the vertex index alone, but the core
  // profile draws nothing without some vertex array bound, and the label pass unbinds its own.
  glBindVertexArray(empty_vao_);
  // On a software rasteriser the window's frame too is resolved by its tone mapping when
  // nothing else reads the resolved image: a resolve pass goes over every sample once more.
  // Indirect light then takes its history from the samples themselves.
  const bool frame_resolves =
      multisample && light_filters && !view_pass_ && resolved_only_tonemapped(camera, env);
  resolve_in_tonemap_ =
      shared || (multisample && !indirect && view_resolves_in_tonemap(camera, env)) || frame_resolves;
  resolve_source_ = resolve_in_tonemap_ ? &target : nullptr;
  resolve_origin_ = origin;
  if (multisample && !resolve_in_tonemap_) hdr_multisample_.blit_to(hdr_, true, post_reads_depth(camera));
  if (indirect) {
    if (frame_resolves)
      occlusion_->store_history(target.color_texture(), render_size_, uniforms_.view_projection,
                                msaa_samples_);
    else
      occlusion_->store_history(hdr_.color_texture(), render_size_, uniforms_.view_projection);
    stats_.draw_calls += 1;
  }
}

void GlRenderer::bind_screen_effects(unsigned texture) {
  glActiveTexture(GL_TEXTURE0 + kScreenEffectsUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(GL_TEXTURE0);
}

// A pass of its own costs a software rasteriser a fixed price, however small the image: an
// off-screen view that is neither scaled, post-processed nor glowing is resolved by its tone
// mapping.
bool GlRenderer::view_resolves_in_tonemap(const Camera3D& camera, const Environment* env) const {
  return view_pass_ && resolved_only_tonemapped(camera, env);
}

bool GlRenderer::resolved_only_tonemapped(const Camera3D& camera, const Environment* env) const {
  const bool glow = env && env->glow_enabled && env->glow_intensity > 0.0f;
  return render_scale_ >= 1.0f && !glow && post_effects_.empty() && !camera.dof_blur_far_enabled;
}

// The scene programs place light clusters, decals and screen effects by the pixel's position
// on the target, and so may a material's own shader.
bool GlRenderer::view_fits_shared_target(const Camera3D& camera, const Environment* env) const {
  constexpr uint32_t kPlaceFree = NO_LOCAL_LIGHTS | NO_SCREEN_FX | NO_DECALS;
  if ((frame_bits_ & kPlaceFree) != kPlaceFree || !view_resolves_in_tonemap(camera, env)) return false;
  for (const auto* items : {&opaque_items_, &blended_items_, &instanced_opaque_, &instanced_blended_})
    for (const DrawItem& item : *items)
      if (item.material && item.material->shader) return false;
  return true;
}

bool GlRenderer::post_reads_depth(const Camera3D& camera) const {
  return camera.dof_blur_far_enabled || !post_effects_.empty();
}

GlProgram* GlRenderer::sky_program_for(const Environment* env, bool away) {
  const Shader* custom =
      env && env->background == Environment::Background::SKY ? env->sky_shader.get() : nullptr;
  if (!custom) return away ? nullptr : &sky_program_;
  auto it = sky_programs_.find({custom, away});
  // Only a program that names the away form has one: the others keep a null entry.
  if (it == sky_programs_.end() && away && custom->source().find(kSkyAwayDefine) == std::string::npos)
    it = sky_programs_.emplace(std::make_pair(custom, away), nullptr).first;
  if (it == sky_programs_.end()) {
    auto p = std::make_unique<GlProgram>();
    const std::string fs =
        GlShaderSources::with_custom_source(GlShaderSources::SKY_FRAGMENT, custom->source() + "\n");
    const std::string defines = std::string("#define CUSTOM\n") +
                                (away ? std::string("#define ") + kSkyAwayDefine + "\n" : std::string()) +
                                Shader::define_lines({Shader::define("SUN_REGION_COS", kSunRegionCos)});
    const std::string err =
        p->build(header_ + defines + GlShaderSources::FRAME, GlShaderSources::SKY_VERTEX, fs);
    if (err.empty()) {
      p->bind_block("Frame", kFrameBinding);
    } else {
      custom->set_error(err);
      shader_errors_.push_back("sky shader " + custom->name() + ": " + err);
      p.reset();  // the gradient stands in from now on (the whole program where the away form fails)
    }
    it = sky_programs_.emplace(std::make_pair(custom, away), std::move(p)).first;
  }
  if (it->second) return it->second.get();
  return away ? nullptr : &sky_program_;
}

void GlRenderer::draw_sky(const Environment* env, glm::ivec2 origin) {
  glBindVertexArray(empty_vao_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  GlProgram* whole = sky_program_for(env);
  // The away form only beside its own whole program, never beside the gradient standing in.
  GlProgram* away =
      whole != &sky_program_ && uniforms_.sun_direction.w > 0.0f ? sky_program_for(env, true) : nullptr;
  glm::ivec4 region{0, 0, render_size_.x, render_size_.y};
  const bool bounded = away && sun_region_on_screen(region);
  if (bounded) {
    // The away form everywhere, then the whole program over the sun's rectangle alone.
    draw_sky_with(*away, env);
    if (region.z > 0 && region.w > 0) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(origin.x + region.x, origin.y + region.y, region.z, region.w);
      draw_sky_with(*whole, env);
      glDisable(GL_SCISSOR_TEST);
    }
  } else {
    draw_sky_with(*whole, env);
  }
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

void GlRenderer::draw_sky_with(GlProgram& program, const Environment* env) {
  program.use();
  if (&program != &sky_program_) set_custom_uniforms(program, env->sky_uniforms());
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The directions within the sun's region, seen from the eye, lie on the screen inside the
// rectangle around their rim's image: the rim is taken a little wider, so that the polygon
// through its points holds the true rim, and a pixel more for the pixels' centres. False when
// part of the region lies behind the eye (no rectangle holds it); an empty rectangle when the
// region is off the screen.
bool GlRenderer::sun_region_on_screen(glm::ivec4& rect) const {
  const glm::vec3 sun = glm::normalize(glm::vec3(uniforms_.sun_direction));
  const glm::vec3 helper = std::abs(sun.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 side = glm::normalize(glm::cross(sun, helper));
  const glm::vec3 lift = glm::cross(side, sun);
  const float spread = std::tan(std::acos(kSunRegionCos)) * kSunRimWidening;
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (int i = 0; i < kSunRimPoints; ++i) {
    const float a = float(i) * kTau / float(kSunRimPoints);
    const glm::vec3 d = sun + (side * std::cos(a) + lift * std::sin(a)) * spread;
    // A direction is a point at infinity: w = 0 in world space.
    const glm::vec4 clip = uniforms_.view_projection * glm::vec4(d, 0.0f);
    if (clip.w <= kNearestW) return false;
    const glm::vec2 px = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(render_size_);
    lo = glm::min(lo, px);
    hi = glm::max(hi, px);
  }
  const glm::ivec2 a = glm::max(glm::ivec2(glm::floor(lo)) - 1, glm::ivec2(0));
  const glm::ivec2 b = glm::min(glm::ivec2(glm::ceil(hi)) + 1, render_size_);
  rect = glm::ivec4(a, glm::max(b - a, glm::ivec2(0)));
  return true;
}

void GlRenderer::run_post_chain(const Camera3D& camera) {
  hdr_result_ = &hdr_;
  if (post_effects_.empty() && !camera.dof_blur_far_enabled) return;
  hdr_spare_.ensure(render_size_, GlRenderTarget::Format::RGBA16F, false);
  GlPostContext ctx;
  ctx.color = &hdr_;
  ctx.spare = &hdr_spare_;
  ctx.depth_texture = hdr_.depth_texture();
  ctx.size = render_size_;
  ctx.view = uniforms_.view;
  ctx.projection = uniforms_.projection;
  ctx.near = camera.near;
  ctx.far = camera.far;
  ctx.camera = &camera;
  auto run = [&](GlPostEffect& effect) {
    if (!effect.enabled()) return;
    ctx.swap = false;
    effect.apply(ctx);
    if (ctx.swap) {
      std::swap(ctx.color, ctx.spare);
      ++stats_.draw_calls;
    }
  };
  depth_of_field_->taps = light_filters ? GlDepthOfField::TAPS / 2 : GlDepthOfField::TAPS;
  run(*depth_of_field_);
  for (auto& effect : post_effects_) run(*effect);
  hdr_result_ = ctx.color;
}

void GlRenderer::output(const Environment* env, unsigned framebuffer, glm::ivec2 size) {
  unsigned glow = 0;
  if (env && env->glow_enabled && env->glow_intensity > 0.0f) {
    glow_->light = light_filters;
    glow_->compute(hdr_result_->color_texture(), render_size_, *env);
    glow = glow_->result_texture();
    stats_.draw_calls += glow_->passes();
  }
  const bool scaled = render_size_ != size;
  upscaler_used_ = scaled && upscaler_mode_ == Upscaler::EDGE_ADAPTIVE && render_scale_ < 0.999f &&
                           features_.level == FeatureLevel::GL43
                       ? Upscaler::EDGE_ADAPTIVE
                       : Upscaler::BILINEAR;
  if (upscaler_used_ == Upscaler::BILINEAR) {
    tonemap(env, glow, framebuffer, size);
    return;
  }
  display_.ensure(render_size_, GlRenderTarget::Format::RGBA8, false);
  tonemap(env, glow, display_.framebuffer(), render_size_);
  upscaler_->light = light_filters;
  upscaler_->draw(display_.color_texture(), render_size_, framebuffer, size);
  stats_.draw_calls += 2;
}

void GlRenderer::tonemap(const Environment* env, unsigned glow, unsigned framebuffer, glm::ivec2 size) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBindVertexArray(empty_vao_);
  const bool resolve = resolve_in_tonemap_;
  resolve_in_tonemap_ = false;
  GlProgram& program = !resolve         ? tonemap_program_
                       : picture_group_ ? tonemap_pictures_program_
                                        : tonemap_resolve_program_;
  program.use();
  const bool filmic = env && env->tone_map == Environment::ToneMap::FILMIC;
  program.set("u_tonemap", glm::vec4(env ? env->exposure : 1.0f, env ? env->white : 1.0f,
                                     filmic ? 1.0f : 0.0f, glow ? env->glow_intensity : 0.0f));
  program.set("u_flip", view_pass_ ? 1.0f : 0.0f);
  GlScreenPass::bind_texture(1, glow);
  if (resolve) {
    program.set("u_samples", resolve_source_->samples());
    program.set("u_region", glm::vec4(glm::vec2(resolve_origin_), glm::vec2(size)));
    GlScreenPass::bind_texture(0, resolve_source_->color_texture(), GL_TEXTURE_2D_MULTISAMPLE);
  } else {
    GlScreenPass::bind_texture(0, hdr_result_->color_texture());
  }
  GlScreenPass::draw(framebuffer, size);
  if (resolve) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  }
  stats_.draw_calls += 1;
  glEnable(GL_DEPTH_TEST);
}

// ---- programs and materials --------------------------------------------------------------

uint32_t GlRenderer::frame_variant(const Environment* env) const {
  const GlFrameUniforms& u = uniforms_;
  uint32_t bits = 0;
  if (u.sun_direction.w <= 0.0f || u.sun_color.w <= 0.0f || u.sun_shadow.x < 1.0f) bits |= NO_SUN_SHADOW;
  if (u.light_count.x < 1.0f) bits |= NO_LOCAL_LIGHTS;
  if (u.light_count.y < 1.0f) bits |= NO_LOCAL_SHADOWS;
  if (u.light_count.z < 1.0f) bits |= NO_SPOT_LIGHTS;
  if (u.light_count.x == 1.0f) bits |= ONE_LOCAL_LIGHT;
  if (u.screen.x + u.screen.y <= 0.0f) bits |= NO_SCREEN_FX;
  if (u.decal_depth.z < 1.0f) bits |= NO_DECALS;
  using Soft = Environment::SoftShadows;
  const Soft soft = env ? env->sun_soft_shadows : Soft::SOFT_MEDIUM;
  if (!(bits & NO_SUN_SHADOW)) {
    if (soft == Soft::HARD) {
      bits |= HARD_SUN_SHADOW;
    } else if (soft == Soft::SOFT_LOW || light_filters) {
      bits |= LIGHT_SUN_SHADOW;
    }
  }
  return bits;
}

GlRenderer::SceneProgram* GlRenderer::program_for(const Material& m, bool lines, uint32_t extra) {
  uint32_t bits = frame_bits_ | extra;
  if (lines || m.shading == ShadingMode::UNSHADED) bits |= UNSHADED;
  if (m.vertex_color) bits |= VERTEX_COLOR;
  if (m.albedo_texture) bits |= ALBEDO_TEXTURE;
  if (m.albedo_texture && m.triplanar) bits |= TRIPLANAR;
  // What lights a surface means nothing to an unshaded one: one program whatever the frame has.
  if (bits & UNSHADED) bits = (bits | kUnlit) & ~uint32_t(LIGHT_SUN_SHADOW | HARD_SUN_SHADOW);
  // A surface no local light reaches takes the program of a frame without any.
  if (bits & NO_LOCAL_LIGHTS) bits = (bits | NO_LOCAL_SHADOWS | NO_SPOT_LIGHTS) & ~uint32_t(ONE_LOCAL_LIGHT);
  const Shader* custom = m.shader.get();
  if (!custom) return program_variant(bits, nullptr);
  SceneProgram* p =
      program_variant(bits | CUSTOM | (custom->has_vertex() ? uint32_t(CUSTOM_VERTEX) : 0u), custom);
  // A custom program that does not build draws as the material would without it.
  return p->ok ? p : program_variant(bits, nullptr);
}

GlRenderer::SceneProgram* GlRenderer::program_variant(uint32_t bits, const Shader* custom) {
  const auto key = std::make_pair(bits, custom);
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.get();
  auto p = std::make_unique<SceneProgram>();
  p->bits = bits;
  p->custom = custom;
  std::string defines = "#define INSTANCE_COLOR\n";
  if (bits & UNSHADED) defines += "#define UNSHADED\n";
  if (bits & VERTEX_COLOR) defines += "#define VERTEX_COLOR\n";
  if (bits & ALBEDO_TEXTURE) defines += "#define ALBEDO_TEXTURE\n";
  if (bits & TRIPLANAR) defines += "#define TRIPLANAR\n";
  if (bits & CUSTOM) defines += "#define CUSTOM\n";
  if (bits & CUSTOM_VERTEX) defines += "#define CUSTOM_VERTEX\n";
  if (bits & NO_SUN_SHADOW) defines += "#define NO_SUN_SHADOW\n";
  if (bits & NO_LOCAL_LIGHTS) defines += "#define NO_LOCAL_LIGHTS\n";
  if (bits & NO_SCREEN_FX) defines += "#define NO_SCREEN_FX\n";
  if (bits & NO_DECALS) defines += "#define NO_DECALS\n";
  if (bits & LIGHT_SUN_SHADOW) defines += "#define LIGHT_SUN_SHADOW\n";
  if (bits & HARD_SUN_SHADOW) defines += "#define HARD_SUN_SHADOW\n";
  if (bits & NO_LOCAL_SHADOWS) defines += "#define NO_LOCAL_SHADOWS\n";
  if (bits & NO_SPOT_LIGHTS) defines += "#define NO_SPOT_LIGHTS\n";
  if (bits & ONE_LOCAL_LIGHT) defines += "#define ONE_LOCAL_LIGHT\n";
  if (bits & FLAT_NORMAL) defines += "#define FLAT_NORMAL\n";
  auto spliced = [&](const char* text, const char* stage) {
    return GlShaderSources::with_custom_source(
        text, custom ? std::string("#define ") + stage + "\n" + custom->source() + "\n" : "");
  };
  const std::string vs = spliced(GlShaderSources::SCENE_VERTEX, "VERTEX_STAGE");
  const std::string fs = spliced(GlShaderSources::SCENE_FRAGMENT, "FRAGMENT_STAGE");
  const std::string err = p->program.build(header_ + defines + GlShaderSources::FRAME, vs, fs);
  p->ok = err.empty();
  if (p->ok) {
    p->program.bind_block("Frame", kFrameBinding);
    p->program.bind_sampler("u_albedo_texture", kAlbedoUnit);
    p->program.bind_sampler("u_sun_shadow_map", kSunShadowUnit);
    p->program.bind_sampler("u_sun_depth_map", kSunDepthUnit);
    p->program.bind_sampler("u_local_shadow_map", kLocalShadowUnit);
    p->program.bind_sampler("u_ao_map", kScreenEffectsUnit);
    p->program.bind_sampler("u_light_data", kLightDataUnit);
    p->program.bind_sampler("u_light_clusters", kLightClusterUnit);
    p->program.bind_sampler("u_light_indices", kLightIndexUnit);
    p->program.bind_sampler("u_decal_data", kDecalDataUnit);
    p->program.bind_sampler("u_decal_cells", kDecalCellUnit);
    p->program.bind_sampler("u_decal_atlas", kDecalAtlasUnit);
  } else {
    if (custom) custom->set_error(err);
    shader_errors_.push_back((custom ? "shader " + custom->name() : std::string("scene program")) + ": " +
                             err);
  }
  SceneProgram* raw = p.get();
  programs_.emplace(key, std::move(p));
  return raw;
}

void GlRenderer::apply_material(SceneProgram& sp, const Material& m, bool lines) {
  GlProgram& p = sp.program;
  p.set("u_albedo", glm::vec4(srgb_to_linear(glm::vec3(m.albedo)), m.albedo.w));
  p.set("u_material",
        glm::vec4(std::clamp(m.roughness, 0.0f, 1.0f), std::clamp(m.metallic, 0.0f, 1.0f), 0, 0));
  p.set("u_emission", srgb_to_linear(m.emission) * m.emission_energy);
  p.set("u_uv_scale", m.uv_scale);
  if (m.albedo_texture) {
    glActiveTexture(GL_TEXTURE0 + kAlbedoUnit);
    glBindTexture(GL_TEXTURE_2D, textures_->texture(*m.albedo_texture, true));
  }
  set_custom_uniforms(p, m.uniforms());
  // State: culling, blending, depth.
  apply_culling(m.cull, lines);
  GlBlendState::apply(m);
}

// Front faces are clockwise; lines have no faces to cull.
void GlRenderer::apply_culling(CullMode cull, bool lines) {
  if (cull == CullMode::NONE || lines) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(cull == CullMode::BACK ? GL_BACK : GL_FRONT);
  }
}

void GlRenderer::set_custom_uniforms(GlProgram& p, const std::map<std::string, UniformValue>& uniforms) {
  int unit = kCustomUnitBase;
  for (const auto& [name, value] : uniforms) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::shared_ptr<Image>>) {
            if (!v) return;
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures_->texture(*v, v->format() == ImageFormat::RGBA8));
            p.set(name, unit);
            ++unit;
          } else {
            p.set(name, v);
          }
        },
        value);
  }
  glActiveTexture(GL_TEXTURE0);
}
