/*
 * Draws the world's 3D labels as blended quads. draw leads each frame: gather filters, places and
 * sorts the labels, build_vertices turns them into quads and joins neighbours of equal state into
 * runs, upload streams the vertices, and each run becomes one indexed draw. Glyph quads use two
 * variants of the scene's fragment program, labels drawn as one picture two smaller programs.
 * Items point at labels and runs at images they do not own, so both serve just the frame that
 * built them. init must succeed before draw.
 */
#include "platform/render/gl/gl_label_pass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

#include "platform/math/basis.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/color_space.h"
#include "platform/render/font.h"
#include "platform/render/gl/gl_shader_sources.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/image.h"
#include "platform/render/label_3d.h"
#include "platform/render/render_world.h"

namespace {
// Feeds the scene's fragment program what it reads with a custom surface and vertex colours.
const char* const LABEL_VERTEX = R"GLSL(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec2 a_flags;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_uv;
out vec2 v_uv2;
out vec3 v_local;
void main() {
  v_world = a_position;
  v_local = a_position;
  v_normal = a_normal;
  v_color = a_color;
  v_uv = a_uv;
  v_uv2 = a_flags;
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)GLSL";

// The surface of a label: the glyph page's coverage scales the alpha.
const char* const LABEL_SURFACE = R"GLSL(
uniform sampler2D u_glyph_page;
void surface(inout Surface s) {
  // Derivatives first, while every fragment of the quad still runs.
  vec2 footprint = fwidth(s.uv) * vec2(textureSize(u_glyph_page, 0));
  vec2 dx = dFdx(s.uv) * 0.25, dy = dFdy(s.uv) * 0.25;
  if (s.uv2.x > 0.5 && !gl_FrontFacing) discard;
  float coverage;
  if (max(footprint.x, footprint.y) > 1.5) {
    // Far text covers several texels per pixel and the page has no mipmaps: four taps over
    // the pixel keep thin strokes from flickering in and out.
    coverage = 0.25 * (texture(u_glyph_page, s.uv + dx + dy).r + texture(u_glyph_page, s.uv + dx - dy).r +
                       texture(u_glyph_page, s.uv - dx + dy).r + texture(u_glyph_page, s.uv - dx - dy).r);
  } else {
    coverage = texture(u_glyph_page, s.uv).r;
  }
  s.alpha *= coverage;
  if (s.alpha < 1.0 / 255.0) discard;
}
)GLSL";

// A label drawn as one picture: fill and ring coverage from its two channels, the fill laid
// over the ring here as the glyph quads' blending would lay them, and the scene's fog.
const char* const PICTURE_VERTEX = R"GLSL(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec2 a_flags;
layout(location = 5) in vec4 a_ring;
out vec3 v_world;
out vec4 v_fill;
out vec4 v_ring;
out vec2 v_uv;
flat out float v_one_sided;
void main() {
  v_world = a_position;
  v_fill = a_color;
  v_ring = a_ring;
  v_uv = a_uv;
  v_one_sided = a_flags.x;
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)GLSL";

// The ring shows only where the fill leaves room, and the sum is divided by alpha because the
// blending multiplies by alpha again. With full coverage, a fill alpha of 0.5 and a ring alpha of
// 1, each contributes 0.5: alpha is 1 and the colour an even mix. The discard comes before the
// division, so alpha is never zero there.
const char* const PICTURE_FRAGMENT = R"GLSL(
uniform sampler2D u_picture;
in vec3 v_world;
in vec4 v_fill;
in vec4 v_ring;
in vec2 v_uv;
flat in float v_one_sided;
out vec4 o_color;
void main() {
  if (v_one_sided > 0.5 && !gl_FrontFacing) discard;
#ifdef ONE_TEXEL_PER_PIXEL
  // Drawn at its own size with its texels on the pixels: each pixel is one texel. (A
  // software rasteriser runs both sides of a branch whose pixels disagree, so the filtering
  // below would cost all its taps here too.)
  vec2 cover = texelFetch(u_picture, ivec2(v_uv * vec2(textureSize(u_picture, 0))), 0).rg;
#else
  vec2 footprint = fwidth(v_uv) * vec2(textureSize(u_picture, 0));
  vec2 dx = dFdx(v_uv) * 0.25, dy = dFdy(v_uv) * 0.25;
  vec2 cover;
  if (max(footprint.x, footprint.y) > 1.5) {
    // A shrunken picture: four taps over the pixel, as for glyphs.
    cover = 0.25 * (texture(u_picture, v_uv + dx + dy).rg + texture(u_picture, v_uv + dx - dy).rg +
                    texture(u_picture, v_uv - dx + dy).rg + texture(u_picture, v_uv - dx - dy).rg);
  } else {
    cover = texture(u_picture, v_uv).rg;
  }
#endif
  float fill = cover.r * v_fill.a;
  float ring = cover.g * v_ring.a * (1.0 - fill);
  float alpha = fill + ring;
  if (alpha < 1.0 / 255.0) discard;
  vec3 c = (v_fill.rgb * fill + v_ring.rgb * ring) / alpha;
  o_color = vec4(apply_fog(c, length(v_world - u_camera_position.xyz)), alpha);
}
)GLSL";

// Builds one glyph program, lit or unshaded, from the scene's fragment source with the label
// surface put in. Returns the error text, or an empty string on success.
std::string build(GlProgram& p, const std::string& header, bool shaded, unsigned frame_binding,
                  glm::ivec3 shadow_units, glm::ivec4 light_units) {
  // Text takes no decals.
  std::string defines = "#define CUSTOM\n#define VERTEX_COLOR\n#define NO_DECALS\n";
  if (!shaded) defines += "#define UNSHADED\n";
  const std::string fragment = GlShaderSources::with_custom_source(
      GlShaderSources::SCENE_FRAGMENT, std::string("#define FRAGMENT_STAGE\n") + LABEL_SURFACE + "\n");
  const std::string err = p.build(header + defines + GlShaderSources::FRAME, LABEL_VERTEX, fragment);
  if (!err.empty()) return err;
  p.bind_block("Frame", frame_binding);
  p.bind_sampler("u_glyph_page", GlLabelPass::PAGE_UNIT);
  // The albedo sampler shares the glyph page's unit, so one texture binding per run serves both.
  p.bind_sampler("u_albedo_texture", GlLabelPass::PAGE_UNIT);
  // draw binds nothing to the shadow and light units, so their textures must already be in place
  // when it runs.
  p.bind_sampler("u_sun_shadow_map", shadow_units.x);
  p.bind_sampler("u_sun_depth_map", shadow_units.y);
  p.bind_sampler("u_local_shadow_map", shadow_units.z);
  p.bind_sampler("u_ao_map", light_units.x);
  p.bind_sampler("u_light_data", light_units.y);
  p.bind_sampler("u_light_clusters", light_units.z);
  p.bind_sampler("u_light_indices", light_units.w);
  // Uniform values stay with their program, so these are set once here and draw sets none. The
  // albedo is white because a label's colour arrives with its vertices.
  p.use();
  p.set("u_albedo", glm::vec4(1.0f));
  p.set("u_material", glm::vec4(GlLabelPass::ROUGHNESS, 0.0f, 0.0f, 0.0f));
  p.set("u_emission", glm::vec3(0.0f));
  p.set("u_uv_scale", glm::vec3(1.0f));
  glUseProgram(0);
  return "";
}

// Converts the colour alone: alpha is a blending weight, not light, and passes unchanged.
glm::vec4 linear(const glm::vec4& srgb) {
  return {ColorSpace::to_linear(glm::vec3(srgb)), srgb.w};
}
}  // namespace

GlLabelPass::GlLabelPass() = default;

GlLabelPass::~GlLabelPass() {
  // init makes these names only after all programs have built, so after a failed init there may be
  // none to delete.
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
}

std::string GlLabelPass::init(const std::string& header, unsigned frame_binding, glm::ivec3 shadow_units,
                              glm::ivec4 light_units) {
  std::string err = build(lit_, header, true, frame_binding, shadow_units, light_units);
  if (!err.empty()) return "lit label program: " + err;
  err = build(unshaded_, header, false, frame_binding, shadow_units, light_units);
  if (!err.empty()) return "unshaded label program: " + err;
  // Both picture programs share their sources; the define swaps filtered sampling for a fetch of a
  // single texel.
  for (int sharp = 0; sharp < 2; ++sharp) {
    GlProgram& p = sharp ? sharp_picture_ : picture_;
    const std::string defines = sharp ? "#define ONE_TEXEL_PER_PIXEL\n" : "";
    err = p.build(header + defines + GlShaderSources::FRAME, PICTURE_VERTEX, PICTURE_FRAGMENT);
    if (!err.empty()) return "label picture program: " + err;
    p.bind_block("Frame", frame_binding);
    p.bind_sampler("u_picture", PAGE_UNIT);
  }

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The vertex array records the index buffer binding, so drawing needs only the vertex array
  // bound. GL_ARRAY_BUFFER is not recorded that way; each attribute pointer captures the buffer
  // bound when it is set.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = sizeof(Vertex);
  auto attribute = [&](GLuint index, GLint size, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
  };
  // The indices match the layout locations in the vertex shaders. The glyph shader does not read
  // the ring at 5, nor the picture shader the normal at 1.
  attribute(0, 3, offsetof(Vertex, position));
  attribute(1, 3, offsetof(Vertex, normal));
  attribute(2, 4, offsetof(Vertex, color));
  attribute(3, 2, offsetof(Vertex, uv));
  attribute(4, 2, offsetof(Vertex, flags));
  attribute(5, 4, offsetof(Vertex, ring));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return "";
}

// Collects the visible labels with their world axes, fixed-size scale and picture height, then
// sorts them into drawing order. px_per_m counts shown pixels, and render_scale converts these to
// pixels of the bound image.
void GlLabelPass::gather(const RenderWorld& world, const Camera3D& camera, double fraction, float px_per_m,
                         float render_scale) {
  items_.clear();
  const Transform3D cam = camera.view_transform();
  for (Label3D* label : world.labels()) {
    if (label->text.empty() || !label->is_visible_in_tree() || (label->layers & camera.cull_mask) == 0)
      continue;
    if (label->quads().empty()) continue;
    const Transform3D xf = label->interpolated_transform(fraction);
    Item item;
    item.label = label;
    item.origin = xf.origin;
    if (label->billboard) {
      // Turned to face the camera, keeping the label's own scale.
      const glm::vec3 scale = xf.basis.scale();
      item.axis_x = cam.basis.x() * scale.x;
      item.axis_y = cam.basis.y() * scale.y;
      item.normal = cam.basis.z();
    } else {
      item.axis_x = xf.basis.x();
      item.axis_y = xf.basis.y();
      item.normal = safe_normalized(xf.basis.z(), {0, 0, 1});
    }
    // Straight distance to the camera, used for sorting alone; the fixed-size scale takes the
    // depth along the view instead.
    item.depth = glm::length(item.origin - cam.origin);
    item.raster_px = 0;
    if (label->fixed_size) {
      // The camera looks along its negative z axis. A label behind it would give a negative depth,
      // so that is held at zero.
      const float ahead = std::max(glm::dot(item.origin - cam.origin, -cam.basis.z()), 0.0f);
      float scale = label->screen_scale(ahead, px_per_m);
      if (label->one_picture && !label->shaded && px_per_m > 0.0f) {
        // Its picture is rasterised at the font's height in the bound image, a whole number of
        // pixels, and drawn exactly that high: one texel per pixel, the sharpest text, one
        // filter tap.
        const float on_screen = label->screen_font_px(px_per_m) * render_scale;
        item.raster_px = std::clamp(int(std::lround(on_screen)), MIN_RASTER, Label3D::MAX_RASTER);
        scale *= float(item.raster_px) / on_screen;
      }
      item.axis_x *= scale;
      item.axis_y *= scale;
    }
    items_.push_back(item);
  }
  // Over-everything labels last; by render priority within each group, then back to front, so
  // nearer text blends over.
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    // When the flags differ, b's flag alone answers: a goes first exactly when b is the one drawn
    // over everything.
    if (a.label->no_depth_test != b.label->no_depth_test) return b.label->no_depth_test;
    if (a.label->render_priority != b.label->render_priority)
      return a.label->render_priority < b.label->render_priority;
    return a.depth > b.depth;
  });
}

// Appends four vertices and counts them into the last run, or opens a new run when the page,
// shading, depth test or kind differs. Earlier runs are not searched, since joining one would draw
// this quad too soon and break the back-to-front order.
void GlLabelPass::add_quad(const Item& item, const Image* page, glm::vec2 min, glm::vec2 max,
                           glm::vec2 uv_min, glm::vec2 uv_max, const glm::vec4& color, const glm::vec4& ring,
                           Kind kind) {
  const Label3D& l = *item.label;
  Run* run = runs_.empty() ? nullptr : &runs_.back();
  if (!run || run->page != page || run->shaded != l.shaded || run->on_top != l.no_depth_test ||
      run->kind != kind) {
    // The first quad follows from the vertex count, which holds as long as each quad adds exactly
    // four vertices.
    runs_.push_back({page, l.shaded, l.no_depth_test, kind, uint32_t(vertices_.size() / 4), 0});
    run = &runs_.back();
  }
  ++run->quad_count;
  // x is 1 for a one-sided label; the fragment shaders then discard its back faces.
  const glm::vec2 flags(l.double_sided ? 0.0f : 1.0f, 0.0f);
  // x and y are in the label's own units along its axes. y points up while v runs down the page,
  // so max.y goes with uv_min.y.
  auto corner = [&](float x, float y, float u, float v) {
    vertices_.push_back(
        {item.origin + item.axis_x * x + item.axis_y * y, item.normal, color, {u, v}, flags, ring});
  };
  // Clockwise seen from the front, as the renderer's front faces are.
  corner(min.x, max.y, uv_min.x, uv_min.y);
  corner(max.x, max.y, uv_max.x, uv_min.y);
  corner(max.x, min.y, uv_max.x, uv_max.y);
  corner(min.x, min.y, uv_min.x, uv_max.y);
}

// Shifts a picture by at most half a pixel along each axis so that its top left corner lands on a
// pixel corner. The sharp program fetches single texels without filtering and relies on this
// alignment.
GlLabelPass::Item GlLabelPass::snapped(const Item& item, const Label3D::Picture& pic) const {
  const glm::vec4 clip =
      view_projection_ * glm::vec4(item.origin + item.axis_x * pic.min.x + item.axis_y * pic.max.y, 1.0f);
  // Written as a negation so that a NaN is turned away too, along with points at or behind the
  // camera. An empty image would make the texel size below divide by zero.
  if (!(clip.w > 0.0f) || pic.image->width() <= 0 || pic.image->height() <= 0) return item;
  // The corner in pixels (+y up), and how far it lies past the nearest pixel corner.
  const glm::vec2 px = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * viewport_;
  // A corner at 100.3 gives 0.3 and one at 100.8 gives -0.2. Subtracting that many texels moves
  // them to 100 and 101.
  const glm::vec2 off = px - glm::round(px);
  // One texel spans one pixel along each axis.
  const glm::vec2 texel = (pic.max - pic.min) / glm::vec2(pic.image->width(), pic.image->height());
  Item moved = item;
  moved.origin -= item.axis_x * (texel.x * off.x) + item.axis_y * (texel.y * off.y);
  return moved;
}

// Follows the sorted items, so the order of vertices and runs is the order of drawing.
void GlLabelPass::build_vertices() {
  vertices_.clear();
  runs_.clear();
  for (const Item& item : items_) {
    Label3D& l = *item.label;
    const Font& font = *l.used_font();
    const glm::vec4 fill = linear(l.modulate);
    // The outline fades with the text: an outline alpha of 0.8 under a text alpha of 0.5 gives
    // 0.4.
    const glm::vec4 ring = linear(l.outline_modulate) * glm::vec4(1, 1, 1, l.modulate.w);
    if (l.one_picture && !l.shaded) {
      const Label3D::Picture& pic = l.picture(item.raster_px);
      // Without an image the label falls through to its glyph quads below.
      if (pic.image) {
        const bool sharp = item.raster_px > 0;
        add_quad(sharp ? snapped(item, pic) : item, pic.image.get(), pic.min, pic.max, {0, 0}, {1, 1}, fill,
                 ring, sharp ? Kind::SHARP_PICTURE : Kind::PICTURE);
        continue;
      }
    }
    for (const Label3D::Quad& q : l.quads()) {
      const glm::vec4& color = q.outline ? ring : fill;
      // Fully transparent quads would change no pixel, so they cost no vertices. This also drops
      // the outline when its alpha is zero.
      if (color.w <= 0.0f) continue;
      const Image* page = font.atlas().page(q.page);
      if (page) add_quad(item, page, q.min, q.max, q.uv_min, q.uv_max, color, ring, Kind::GLYPHS);
    }
  }
}

// Makes the index buffer long enough for the given number of quads. The vertex array must be
// bound, as the upload goes to the index buffer it records. Indices depend on a quad's position
// alone, so the contents stay valid from frame to frame.
void GlLabelPass::ensure_indices(size_t quads) {
  if (quads <= index_quads_) return;
  // Grown in steps, so a label that gains a letter does not rebuild it every frame.
  index_quads_ = std::max(quads, index_quads_ * 2 + 64);
  indices_.resize(index_quads_ * 6);
  for (size_t q = 0; q < index_quads_; ++q) {
    const uint32_t v = uint32_t(q * 4);
    // Two triangles share the diagonal from the first corner to the third and keep the winding of
    // the corners.
    const uint32_t pattern[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
    std::copy(pattern, pattern + 6, indices_.begin() + ptrdiff_t(q * 6));
  }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices_.size() * sizeof(uint32_t)), indices_.data(),
               GL_STATIC_DRAW);
}

void GlLabelPass::upload() {
  // The vertex array stays bound on return, for ensure_indices and then for the draws.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = vertices_.size() * sizeof(Vertex);
  // A fresh store every frame: the driver need not wait for last frame's draws to finish.
  vertex_capacity_ = std::max(vertex_capacity_, bytes);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertex_capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), vertices_.data());
  ensure_indices(vertices_.size() / 4);
}

// Draws the labels into the framebuffer bound by the caller and returns the number of draw calls.
// viewport is the size of that image in pixels.
int GlLabelPass::draw(const RenderWorld& world, const Camera3D& camera, double fraction,
                      GlTextureCache& textures, glm::ivec2 viewport, float render_scale) {
  // The viewport counts pixels of the bound image: 540 lines at a scale of 0.5 stand for 1080
  // shown. The scale is a divisor below, so zero or less is replaced by 1.
  render_scale = render_scale > 0.0f ? render_scale : 1.0f;
  // Pixels shown that one metre at the fixed-size depth spans in the bound view.
  const float px_per_m = camera.projection(1.0f)[1][1] * float(viewport.y) * 0.5f / render_scale;
  viewport_ = glm::vec2(viewport);
  // Used on the CPU to snap pictures to pixels. The shaders take their matrix from the Frame
  // block, so that block must hold the same camera and viewport or the snapping misses.
  view_projection_ = camera.projection(viewport.y > 0 ? viewport_.x / viewport_.y : 1.0f) *
                     camera.view_transform().affine_inverse().to_mat4();
  gather(world, camera, fraction, px_per_m, render_scale);
  // Both early returns come before any OpenGL state changes.
  if (items_.empty()) return 0;
  build_vertices();
  if (runs_.empty()) return 0;
  upload();

  // Culling is off because sidedness differs between labels within one run; the shaders decide it
  // per fragment.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75,
  // where the colour factors would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Labels are tested against the scene's depth but write none, as the clear parts of a quad would
  // otherwise hide what is drawn behind them later.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glActiveTexture(GL_TEXTURE0 + PAGE_UNIT);
  // A sampler object left on the unit would override the filtering set on the texture itself.
  glBindSampler(PAGE_UNIT, 0);
  // Changed pages and pictures go up before the first draw, not between draws, where a
  // software rasteriser may have to finish the draws queued so far first.
  for (const Run& run : runs_) textures.texture(*run.page, false);
  const GlProgram* bound = nullptr;
  int calls = 0;
  for (const Run& run : runs_) {
    const GlProgram* program = run.kind == Kind::SHARP_PICTURE ? &sharp_picture_
                               : run.kind == Kind::PICTURE     ? &picture_
                               : run.shaded                    ? &lit_
                                                               : &unshaded_;
    if (program != bound) {
      program->use();
      bound = program;
    }
    if (run.on_top)
      glDisable(GL_DEPTH_TEST);
    else
      glEnable(GL_DEPTH_TEST);
    // Uploaded again when the font has rasterised new glyphs onto the page.
    glBindTexture(GL_TEXTURE_2D, textures.texture(*run.page, false));
    // The offset is in bytes: six indices of four bytes each, so a run starting at quad 10 begins
    // at byte 240.
    glDrawElements(GL_TRIANGLES, GLsizei(run.quad_count * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(size_t(run.first_quad) * 6 * sizeof(uint32_t)));
    ++calls;
  }
  // Blending goes off and depth writes, comparison and test return to the values set here. Culling
  // stays off and the last program and page stay bound, so a later pass sets those for itself.
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  return calls;
}
