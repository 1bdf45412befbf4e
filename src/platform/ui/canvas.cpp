/*
 * Turns calls for shapes, images and text into vertices, indices and commands appended to a draw
 * list. A shape first tints its colour and gives up if nothing would show, then picks a batch,
 * then adds vertices, then triangles, which are counted into the last command; that order must
 * hold. Points are shifted by the origin before they are stored, so the list holds global
 * interface pixels. Strokes, circles and polygons pass their outline through the shared points_
 * scratch to stroke_points or fill_points, so one outline must be finished before the next begins.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/render/image.h"

namespace {
constexpr float PI = kPi;
// Largest growth of a miter join, as a factor of the half width; sharper corners are cut.
constexpr float MITER_LIMIT = 2.0f;
// Without a clip pushed, commands carry the draw list's own "no clip" value.
const glm::vec4 NO_CLIP = DrawCommand2D{}.clip;

glm::vec2 perp(glm::vec2 v) {
  return {-v.y, v.x};
}

float cross(glm::vec2 a, glm::vec2 b) {
  return a.x * b.y - a.y * b.x;
}

// The three cross products share a sign when p is inside, whichever way the triangle winds. A
// point on an edge gives a zero, which counts as neither sign, so it is reported as inside.
bool in_triangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  const float d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
  const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}
}  // namespace

Canvas::Canvas(DrawList2D& list, float scale) {
  begin(list, scale);
}

void Canvas::begin(DrawList2D& list, float scale) {
  list_ = &list;
  // A zero or negative scale becomes 1, because the scale is divided by here and in text(). At
  // scale 2 the feather is 0.5 interface pixels.
  scale_ = scale > 0 ? scale : 1.0f;
  feather_ = 1.0f / scale_;
  origin_ = glm::vec2(0);
  clips_.clear();
  modulates_.clear();
  modulate_ = glm::vec4(1);
}

// ---- state ------------------------------------------------------------------------------

void Canvas::push_clip(const Rect2& local_rect) {
  // Clips are stored in global coordinates, so moving the origin later does not move a clip
  // already pushed. As each is cut by the one below, the top entry alone is the full clip.
  Rect2 r(local_rect.position + origin_, local_rect.size);
  if (!clips_.empty()) r = r.intersection(clips_.back());
  clips_.push_back(r);
}

void Canvas::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

Rect2 Canvas::clip() const {
  if (clips_.empty()) return {{NO_CLIP.x, NO_CLIP.y}, {NO_CLIP.z, NO_CLIP.w}};
  return clips_.back();
}

void Canvas::push_modulate(glm::vec4 color) {
  // The product so far is saved and put back on pop. Dividing the colour out again would fail once
  // a channel had been multiplied by zero.
  modulates_.push_back(modulate_);
  modulate_ *= color;
}

void Canvas::pop_modulate() {
  if (modulates_.empty()) return;
  modulate_ = modulates_.back();
  modulates_.pop_back();
}

// ---- batching -----------------------------------------------------------------------------

void Canvas::use_solid_batch() {
  const auto& cmds = list_->commands;
  if (!cmds.empty() && cmds.back().coverage_mask && cmds.back().texture) {
    use_batch(cmds.back().texture, true);
    // Shapes read solid_uv_ as they add vertices, so this function has to run before the first of
    // them.
    solid_uv_ = GlyphAtlas::solid_uv();
    return;
  }
  use_batch(nullptr, false);
  solid_uv_ = glm::vec2(0);
}

void Canvas::use_batch(const Image* texture, bool mask) {
  const glm::vec4 clip = clips_.empty() ? NO_CLIP
                                        : glm::vec4(clips_.back().position.x, clips_.back().position.y,
                                                    clips_.back().size.x, clips_.back().size.y);
  auto& cmds = list_->commands;
  if (!cmds.empty()) {
    // Only the last command can be continued. Going back to an earlier texture opens a new
    // command, which keeps shapes in the order they were drawn.
    const DrawCommand2D& last = cmds.back();
    if (last.texture == texture && last.coverage_mask == mask && last.clip == clip) return;
  }
  DrawCommand2D c;
  c.texture = texture;
  c.coverage_mask = mask;
  c.clip = clip;
  // The command's range starts at the current end of the index list and grows through triangle().
  c.first_index = uint32_t(list_->indices.size());
  cmds.push_back(c);
}

uint32_t Canvas::vertex(glm::vec2 global_pos, glm::vec2 uv, glm::vec4 color) {
  list_->vertices.push_back({global_pos, uv, color});
  return uint32_t(list_->vertices.size() - 1);
}

// The corner numbers count from the start of the whole vertex list, not from the current command.
// A batch must already be open, since back() is not valid on an empty command list.
void Canvas::triangle(uint32_t a, uint32_t b, uint32_t c) {
  list_->indices.insert(list_->indices.end(), {a, b, c});
  list_->commands.back().index_count += 3;
}

void Canvas::quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  triangle(a, b, c);
  triangle(a, c, d);
}

// ---- rectangles -------------------------------------------------------------------------

void Canvas::rect(const Rect2& r, glm::vec4 color) {
  rect_gradient(r, color, color, color, color);
}

void Canvas::rect_gradient(const Rect2& r, glm::vec4 tl, glm::vec4 tr, glm::vec4 br, glm::vec4 bl) {
  if (r.size.x <= 0 || r.size.y <= 0) return;
  tl = tinted(tl), tr = tinted(tr), br = tinted(br), bl = tinted(bl);
  // Leaving before a batch is chosen keeps an invisible rectangle from splitting the commands
  // around it.
  if (tl.w <= 0 && tr.w <= 0 && br.w <= 0 && bl.w <= 0) return;
  use_solid_batch();
  const glm::vec2 p = r.position + origin_, e = p + r.size;
  const uint32_t a = vertex(p, solid_uv_, tl), b = vertex({e.x, p.y}, solid_uv_, tr);
  const uint32_t c = vertex(e, solid_uv_, br), d = vertex({p.x, e.y}, solid_uv_, bl);
  quad(a, b, c, d);
}

void Canvas::rect_outline(const Rect2& r, glm::vec4 color, float width) {
  // The frame is at most half the smaller side. For a 10 by 4 rectangle and width 3, w is 2: the
  // top and bottom strips fill it, and the side strips get height 0 and are dropped.
  const float w = std::min({width, r.size.x * 0.5f, r.size.y * 0.5f});
  if (w <= 0) return;
  const glm::vec2 p = r.position, s = r.size;
  rect({p, {s.x, w}}, color);
  rect({{p.x, p.y + s.y - w}, {s.x, w}}, color);
  // The side strips stop short of the top and bottom ones, so a translucent colour is not laid
  // twice at the corners.
  rect({{p.x, p.y + w}, {w, s.y - 2 * w}}, color);
  rect({{p.x + s.x - w, p.y + w}, {w, s.y - 2 * w}}, color);
}

void Canvas::gradient(const Rect2& r, std::span<const ColorStop> stops, bool vertical) {
  if (stops.empty()) return;
  const float len = vertical ? r.size.y : r.size.x;
  // Paints one slice, given as fractions of the length. Stops at 0.25 and 0.75 over 200 px give a
  // flat 0 to 50, a blend from 50 to 150 and a flat 150 to 200. Two stops at the same offset leave
  // an empty slice, so the colour changes at a hard edge.
  auto band = [&](float from, float to, glm::vec4 c0, glm::vec4 c1) {
    if (to <= from) return;
    if (vertical)
      rect_gradient({{r.position.x, r.position.y + from * len}, {r.size.x, (to - from) * len}}, c0, c0, c1,
                    c1);
    else
      rect_gradient({{r.position.x + from * len, r.position.y}, {(to - from) * len, r.size.y}}, c0, c1, c1,
                    c0);
  };
  // Before the first stop and after the last, the end colours hold.
  band(0, std::clamp(stops.front().offset, 0.0f, 1.0f), stops.front().color, stops.front().color);
  for (size_t i = 0; i + 1 < stops.size(); ++i)
    band(std::clamp(stops[i].offset, 0.0f, 1.0f), std::clamp(stops[i + 1].offset, 0.0f, 1.0f), stops[i].color,
         stops[i + 1].color);
  band(std::clamp(stops.back().offset, 0.0f, 1.0f), 1, stops.back().color, stops.back().color);
}

// ---- strokes ----------------------------------------------------------------------------

void Canvas::line(glm::vec2 a, glm::vec2 b, glm::vec4 color, float width) {
  const glm::vec2 pts[2] = {a, b};
  polyline(pts, color, width, false);
}

void Canvas::polyline(std::span<const glm::vec2> points, glm::vec4 color, float width, bool closed) {
  points_.clear();
  for (glm::vec2 p : points) {
    p += origin_;
    // Repeated points are dropped because a segment of zero length has no direction, and
    // normalising it in stroke_points would give NaN.
    if (points_.empty() || glm::distance(points_.back(), p) > 1e-4f) points_.push_back(p);
  }
  // A closed outline may repeat its first point at the end; the closing segment is implied, so the
  // copy goes. With only two points left the stroke is drawn open.
  if (closed && points_.size() > 2 && glm::distance(points_.front(), points_.back()) <= 1e-4f)
    points_.pop_back();
  if (points_.size() < 2) return;
  stroke_points(color, width, closed && points_.size() > 2);
}

void Canvas::stroke_points(glm::vec4 color, float width, bool closed) {
  color = tinted(color);
  if (color.w <= 0 || width <= 0) return;
  const size_t n = points_.size();
  const size_t segs = closed ? n : n - 1;
  // Segment normals, then one join normal per point, lengthened so the stroke keeps its width
  // across the corner (a miter), up to the limit.
  normals_.resize(n);
  const std::vector<glm::vec2>& seg = normals_;
  for (size_t i = 0; i < segs; ++i) normals_[i] = glm::normalize(perp(points_[(i + 1) % n] - points_[i]));
  // An open line has one segment fewer than points, so its last point borrows the final normal and
  // the end is cut square.
  if (!closed) normals_[n - 1] = normals_[n - 2];
  glm::vec2 prev_seg = closed ? seg[n - 1] : seg[0];
  use_solid_batch();
  const bool thin = width < feather_;
  // The fade is centred on the true edge. With width 3 and feather 1, core is 1 and outer is 2:
  // solid to 1 px from the centre line, clear at 2, half covered at 1.5.
  const float core = thin ? 0.0f : (width - feather_) * 0.5f;
  const float outer = core + feather_;
  glm::vec4 solid = color;
  // A stroke thinner than a window pixel keeps its fringe and gets fainter instead: width 0.5 with
  // feather 1 halves the alpha.
  if (thin) solid.w *= width / feather_;
  // Only alpha drops to zero; the colour channels stay, so blending across the fringe changes
  // opacity and not hue.
  glm::vec4 clear = solid;
  clear.w = 0;
  const uint32_t first_vertex = uint32_t(list_->vertices.size());
  const uint32_t per_point = thin ? 3 : 4;
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 in = (i == 0 && !closed) ? seg[0] : prev_seg;
    const glm::vec2 out = seg[i];
    prev_seg = seg[i];
    // The mean of two unit normals is shorter than 1 at a bend, and dividing by its squared length
    // gives the miter. For (0, 1) and (1, 0) it is (0.5, 0.5) with d2 0.5, so m becomes (1, 1).
    // Below d2 0.25 the factor stays at 4, so m is at most 2 long. Where the line doubles back the
    // normals cancel, and the outgoing one is used.
    glm::vec2 m = (in + out) * 0.5f;
    const float d2 = glm::dot(m, m);
    if (d2 > 1e-6f)
      m *= std::min(1.0f / d2, MITER_LIMIT * MITER_LIMIT);
    else
      m = out;
    const glm::vec2 p = points_[i];
    if (thin) {
      vertex(p, solid_uv_, solid);
      vertex(p + m * outer, solid_uv_, clear);
      vertex(p - m * outer, solid_uv_, clear);
    } else {
      vertex(p + m * outer, solid_uv_, clear);
      vertex(p + m * core, solid_uv_, solid);
      vertex(p - m * core, solid_uv_, solid);
      vertex(p - m * outer, solid_uv_, clear);
    }
  }
  for (size_t i = 0; i < segs; ++i) {
    const uint32_t a = first_vertex + uint32_t(i) * per_point;
    // The remainder takes the last segment of a closed stroke back to the first point's vertices.
    const uint32_t b = first_vertex + uint32_t((i + 1) % n) * per_point;
    if (thin) {
      quad(a + 1, b + 1, b, a);
      quad(a, b, b + 2, a + 2);
    } else {
      quad(a, b, b + 1, a + 1);
      quad(a + 1, b + 1, b + 2, a + 2);
      quad(a + 2, b + 2, b + 3, a + 3);
    }
  }
}

void Canvas::dashed_line(glm::vec2 a, glm::vec2 b, glm::vec4 color, float width, float dash, float gap) {
  const float len = glm::distance(a, b);
  if (len <= 0) return;
  if (dash <= 0) return line(a, b, color, width);
  const glm::vec2 dir = (b - a) / len;
  const float period = dash + std::max(gap, 0.0f);
  // The last dash is cut at b: a length of 13 with dash 4 and gap 2 draws 0 to 4, 6 to 10 and 12
  // to 13.
  for (float t = 0; t < len; t += period) line(a + dir * t, a + dir * std::min(t + dash, len), color, width);
}

int Canvas::circle_segments(float radius) const {
  // Enough sides that the chord strays at most a third of a window pixel from the true circle.
  const float r = std::max(radius * scale_, 1.0f);
  // A chord spanning the angle 2 * PI / n strays r * (1 - cos(PI / n)) from the circle, and the
  // next line solves that for n. A radius of 50 window pixels gives 28 sides.
  const float tol = std::min(0.33f, r);
  const int n = int(std::ceil(PI / std::acos(1.0f - tol / r)));
  return std::clamp(n, 8, 512);
}

void Canvas::arc(glm::vec2 center, float radius, float from_rad, float to_rad, glm::vec4 color, float width) {
  if (radius <= 0) return;
  const float sweep = to_rad - from_rad;
  const bool full = std::fabs(sweep) >= 2 * PI - 1e-4f;
  // An arc takes its share of the full circle's sides, rounded up: a third of a 28-sided circle
  // gets 10 segments and so 11 points.
  const int n = std::max(
      2, int(std::ceil(float(circle_segments(radius)) * std::min(std::fabs(sweep), 2 * PI) / (2 * PI))));
  points_.clear();
  // A full turn leaves out the end point, which would fall on the first one, and is stroked as
  // closed instead.
  const int count = full ? n : n + 1;
  for (int i = 0; i < count; ++i) {
    const float a = from_rad + sweep * float(i) / float(n);
    points_.push_back(center + origin_ + radius * glm::vec2(std::cos(a), std::sin(a)));
  }
  stroke_points(color, width, full);
}

void Canvas::circle_outline(glm::vec2 center, float radius, glm::vec4 color, float width) {
  arc(center, radius, 0, 2 * PI, color, width);
}

// ---- fills ------------------------------------------------------------------------------

void Canvas::circle(glm::vec2 center, float radius, glm::vec4 color) {
  if (radius <= 0) return;
  const int n = circle_segments(radius);
  points_.clear();
  for (int i = 0; i < n; ++i) {
    const float a = 2 * PI * float(i) / float(n);
    points_.push_back(center + origin_ + radius * glm::vec2(std::cos(a), std::sin(a)));
  }
  fill_points(color);
}

void Canvas::polygon(std::span<const glm::vec2> points, glm::vec4 color) {
  points_.clear();
  for (glm::vec2 p : points) {
    p += origin_;
    if (points_.empty() || glm::distance(points_.back(), p) > 1e-4f) points_.push_back(p);
  }
  if (points_.size() > 2 && glm::distance(points_.front(), points_.back()) <= 1e-4f) points_.pop_back();
  if (points_.size() < 3) return;
  fill_points(color);
}

void Canvas::fill_points(glm::vec4 color) {
  color = tinted(color);
  if (color.w <= 0) return;
  const size_t n = points_.size();
  float area2 = 0;
  // This sums to twice the signed area. Its sign tells the winding, which orient carries into the
  // normals and the ear test; an outline with almost no area is dropped.
  for (size_t i = 0; i < n; ++i) area2 += cross(points_[i], points_[(i + 1) % n]);
  if (std::fabs(area2) < 1e-6f) return;
  const float orient = area2 > 0 ? 1.0f : -1.0f;
  use_solid_batch();
  glm::vec4 clear = color;
  clear.w = 0;
  // Each point gets an inner vertex (half a pixel in, solid) and an outer one (half out,
  // transparent): the fringe between them is the antialiased edge.
  const uint32_t base = uint32_t(list_->vertices.size());
  // Half the feather on either side puts the half-transparent point on the true edge, so the shape
  // does not look larger or smaller.
  const float half = feather_ * 0.5f;
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 prev = points_[(i + n - 1) % n], p = points_[i], next = points_[(i + 1) % n];
    // Outward normals of the two edges meeting here (the interior lies left of an edge when
    // the signed area is positive).
    const glm::vec2 n0 = -orient * glm::normalize(perp(p - prev));
    const glm::vec2 n1 = -orient * glm::normalize(perp(next - p));
    glm::vec2 m = (n0 + n1) * 0.5f;
    const float d2 = glm::dot(m, m);
    m = d2 > 1e-6f ? m * std::min(1.0f / d2, MITER_LIMIT * MITER_LIMIT) : n1;
    vertex(p - m * half, solid_uv_, color);
    vertex(p + m * half, solid_uv_, clear);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = base + uint32_t(i) * 2, b = base + uint32_t((i + 1) % n) * 2;
    quad(a, b, b + 1, a + 1);
  }
  // Ear clipping over the inner ring: fine for the small polygons a screen draws.
  ring_.clear();
  // The ring holds point numbers. Point i owns vertices base + 2i (inner) and base + 2i + 1
  // (outer), hence the doubling when triangles are added below.
  for (size_t i = 0; i < n; ++i) ring_.push_back(uint32_t(i));
  size_t guard = 0;
  // Every pass removes one point, by a clean ear or by force, so n points take n - 3 passes; the
  // last three form the closing triangle. A pentagon gives 2 + 1 triangles.
  while (ring_.size() > 3 && guard < n * n) {
    bool clipped = false;
    const size_t m = ring_.size();
    for (size_t k = 0; k < m; ++k) {
      const uint32_t ia = ring_[(k + m - 1) % m], ib = ring_[k], ic = ring_[(k + 1) % m];
      const glm::vec2 a = points_[ia], b = points_[ib], c = points_[ic];
      if (cross(b - a, c - b) * orient <= 0) continue;  // reflex corner: not an ear
      bool empty = true;
      // A convex corner is an ear only if no other remaining point lies in its triangle; otherwise
      // the cut would cover ground outside the polygon.
      for (uint32_t j : ring_) {
        if (j == ia || j == ib || j == ic) continue;
        if (in_triangle(points_[j], a, b, c)) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      triangle(base + ia * 2, base + ib * 2, base + ic * 2);
      ring_.erase(ring_.begin() + long(k));
      clipped = true;
      break;
    }
    // A self-touching outline may have no clean ear; cut one anyway rather than loop forever.
    if (!clipped) {
      triangle(base + ring_[0] * 2, base + ring_[1] * 2, base + ring_[2] * 2);
      ring_.erase(ring_.begin() + 1);
    }
    ++guard;
  }
  if (ring_.size() == 3) triangle(base + ring_[0] * 2, base + ring_[1] * 2, base + ring_[2] * 2);
}

void Canvas::texture(const Image& image, const Rect2& r, glm::vec4 tint, const Rect2& uv) {
  if (r.size.x <= 0 || r.size.y <= 0) return;
  tint = tinted(tint);
  if (tint.w <= 0) return;
  // The command stores the image's address, so the image must live until the list has been drawn.
  // A single-channel image is marked as a coverage mask.
  use_batch(&image, image.format() == ImageFormat::R8);
  const glm::vec2 p = r.position + origin_, e = p + r.size;
  const glm::vec2 u0 = uv.position, u1 = uv.end();
  const uint32_t a = vertex(p, u0, tint), b = vertex({e.x, p.y}, {u1.x, u0.y}, tint);
  const uint32_t c = vertex(e, u1, tint), d = vertex({p.x, e.y}, {u0.x, u1.y}, tint);
  quad(a, b, c, d);
}

// ---- text -------------------------------------------------------------------------------

int Canvas::pixel_size(float size, float scale) {
  // Rounds to whole pixels, at least 1: size 13 at scale 1.25 is 16.25 and becomes 16. Measuring
  // and drawing both go through here, so layout uses the size that text() rasterises.
  return std::max(1, int(std::lround(size * scale)));
}

float Canvas::text_width(Font& font, std::string_view line, float size, float scale) {
  return font.line_width(line, pixel_size(size, scale)) / scale;
}

float Canvas::line_height(const Font& font, float size, float scale) {
  return font.line_height(pixel_size(size, scale)) / scale;
}

float Canvas::ascent(const Font& font, float size, float scale) {
  return font.ascent(pixel_size(size, scale)) / scale;
}

float Canvas::glyph_run(Font& font, glm::vec2 start_dev, std::string_view text, int px, int outline_px,
                        glm::vec4 color, bool draw) {
  // The pen moves in window pixels, as the font's metrics do; inv takes positions back to
  // interface pixels only when vertices are made.
  const float inv = 1.0f / scale_;
  const float lh = font.line_height(px);
  glm::vec2 pen = start_dev + glm::vec2(0, font.ascent(px));
  float widest = 0;
  const Glyph* prev = nullptr;
  // Decoding moves i past the character it read, so the loop header has no step of its own.
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = FontUtf8::next(text, i);
    if (cp == '\n') {
      widest = std::max(widest, pen.x - start_dev.x);
      pen = {start_dev.x, pen.y + lh};
      // Kerning applies between neighbours on one line, so the first glyph of a new line has no
      // predecessor.
      prev = nullptr;
      continue;
    }
    // Advances come from the filled glyph so the outline pass lines up with the fill pass.
    const Glyph& fill = font.glyph(cp, px);
    if (prev) pen.x += font.kerning(*prev, fill, px);
    const Glyph& g = outline_px > 0 ? font.glyph(cp, px, outline_px) : fill;
    if (draw && g.page >= 0) {
      const Image* page = font.atlas().page(g.page);
      use_batch(page, true);
      // Only the drawn position is rounded. The pen keeps its fractions, so rounding errors do not
      // add up along the line.
      const glm::vec2 p = (glm::round(pen) + g.offset) * inv, e = p + glm::vec2(g.size) * inv;
      const glm::vec2 u0 = GlyphAtlas::uv(g.atlas_pos), u1 = GlyphAtlas::uv(g.atlas_pos + g.size);
      const uint32_t a = vertex(p, u0, color), b = vertex({e.x, p.y}, {u1.x, u0.y}, color);
      const uint32_t c = vertex(e, u1, color), d = vertex({p.x, e.y}, {u0.x, u1.y}, color);
      quad(a, b, c, d);
    }
    // The pen moves on even when nothing was drawn, either because the glyph has no atlas page or
    // because the run is only measured.
    pen.x += fill.advance;
    prev = &fill;
  }
  return std::max(widest, pen.x - start_dev.x);
}

float Canvas::text(Font& font, glm::vec2 pos, std::string_view text, float size, glm::vec4 color,
                   float outline, glm::vec4 outline_color) {
  const int px = pixel_size(size, scale_);
  // Start on a whole window pixel so glyph bitmaps land 1:1 on the screen.
  const glm::vec2 start = glm::round((pos + origin_) * scale_);
  color = tinted(color);
  outline_color = tinted(outline_color);
  // The outline goes first so the fill covers its inner part. A thin outline still gets at least
  // one window pixel.
  if (outline > 0 && outline_color.w > 0)
    glyph_run(font, start, text, px, std::max(1, int(std::lround(outline * scale_))), outline_color, true);
  // Fully transparent text is still walked without drawing, so the caller gets the same width
  // whatever the colour.
  return glyph_run(font, start, text, px, 0, color, color.w > 0) / scale_;
}
