/*
 * Turns a ragdoll's part conditions into a small drawn figure. The block outlines are computed
 * once from the ragdoll's spec and look tables, with right-side rows mirrored to make the left
 * side. On every frame the shown conditions and flashes move toward the body's present state, and
 * drawing then turns these held values into fills, glows and lines. Following has to run before
 * drawing, since nothing is drawn until values are held for a live body.
 */
#include "game/shell/body_chart.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"

namespace {
using R = RagdollBody;

glm::vec2 turned(glm::vec2 p, glm::vec2 pivot, float angle_rad) {
  const float c = std::cos(angle_rad), s = std::sin(angle_rad);
  const glm::vec2 d = p - pivot;
  return pivot + glm::vec2(d.x * c - d.y * s, d.x * s + d.y * c);
}

int part_index(std::string_view name) {
  for (int p = 0; p < R::PART_COUNT; ++p)
    if (R::PART_NAMES[size_t(p)] == name) return p;
  return -1;
}

// The block of one table row, turned about its shoulder or hip.
BodyChart::Outline block_of(const R::SpecRow& row) {
  std::string_view key = row.name;
  if (key.starts_with("r_")) key.remove_prefix(2);
  const R::LookRow* look = R::look_row(key);
  const glm::vec2 c(row.centre.x + look->offset.x, row.centre.y + look->offset.y);
  // At the minimum height this gives 0.075 * 0.5 - 0.011 = 0.0265 m.
  const float hh = std::max(look->size.y, BodyChart::MIN_H) * 0.5f - BodyChart::GAP;
  const float tw = look->size.x * 0.5f * look->hi.x;
  const float bw = look->size.x * 0.5f * look->lo.x;
  // The cap at 0.8 of the smallest half-extent leaves some straight edge between the cuts on a
  // thin block.
  const float b = std::min(look->bevel * BodyChart::BEVEL_K, std::min({hh, tw, bw}) * 0.8f);
  BodyChart::Outline o = {glm::vec2(-tw + b, hh),  glm::vec2(tw - b, hh),  glm::vec2(tw, hh - b),
                          glm::vec2(bw, -hh + b),  glm::vec2(bw - b, -hh), glm::vec2(-bw + b, -hh),
                          glm::vec2(-bw, -hh + b), glm::vec2(-tw, hh - b)};
  const std::string_view group = row.group;
  for (glm::vec2& p : o) {
    p += c;
    // With y up a positive angle turns counter-clockwise, so a point 0.6 m straight below the
    // shoulder swings about 0.054 m outward, to +x.
    if (group == "r_arm") p = turned(p, BodyChart::SHOULDER, BodyChart::ARM_SPLAY);
    if (group == "r_leg") p = turned(p, BodyChart::HIP, BodyChart::LEG_SPLAY);
  }
  return o;
}

glm::vec4 with_alpha(glm::vec3 rgb, float a) {
  return {rgb, a};
}

// The widget's rectangle with its corners rounded, as a closed point loop.
void rounded_rect(glm::vec2 size, float r, std::vector<glm::vec2>& out) {
  out.clear();
  // Three segments give four points per corner, 30 degrees apart, so the loop has sixteen points.
  constexpr int SEGMENTS = 3;
  const glm::vec2 corners[4] = {{size.x - r, r}, {size.x - r, size.y - r}, {r, size.y - r}, {r, r}};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i <= SEGMENTS; ++i) {
      // Screen angles: y grows downward, so the corners run clockwise from the top right.
      const float a = kPi * (-0.5f + 0.5f * float(c) + 0.5f * float(i) / SEGMENTS);
      out.push_back(corners[c] + r * glm::vec2(std::cos(a), std::sin(a)));
    }
  }
}
}  // namespace

BodyChart::BodyChart() : Control("BodyChart") {
  outlines();
  set_custom_minimum_size(chart_size());
  set_size(chart_size());
  set_mouse_filter(MouseFilter::IGNORE);
  set_frame_updating(true);
}

void BodyChart::set_body(ActiveRagdoll* body) {
  // Values held for the previous body stay until the next follow(), which notices the change
  // through _shown_of.
  body_ = Handle<ActiveRagdoll>(body);
}

ActiveRagdoll* BodyChart::body() const {
  return body_.get();
}

glm::vec3 BodyChart::colour(float k) {
  // The negated test also sends NaN to the first stop.
  if (!(k > STOPS.front().k)) return STOPS.front().rgb;
  for (size_t i = 1; i < STOPS.size(); ++i) {
    if (k <= STOPS[i].k) {
      // For k = 0.315, halfway between the stops at 0.18 and 0.45, t is 0.5 and the colour is
      // (1.0, 0.33, 0.1).
      const float t = (k - STOPS[i - 1].k) / (STOPS[i].k - STOPS[i - 1].k);
      return glm::mix(STOPS[i - 1].rgb, STOPS[i].rgb, t);
    }
  }
  return STOPS.back().rgb;
}

const std::array<BodyChart::Outline, RagdollBody::PART_COUNT>& BodyChart::outlines() {
  static const std::array<Outline, R::PART_COUNT> table = [] {
    std::array<Outline, R::PART_COUNT> out{};
    for (const R::SpecRow& row : R::SPEC) {
      const Outline o = block_of(row);
      const std::string_view name = row.name;
      out[size_t(part_index(name))] = o;
      if (!name.starts_with("r_")) continue;
      Outline twin = o;
      for (glm::vec2& p : twin) p.x = -p.x;
      out[size_t(part_index("l_" + std::string(name.substr(2))))] = twin;
    }
    return out;
  }();
  return table;
}

glm::vec2 BodyChart::chart_size() {
  float max_x = 0.0f;
  for (const Outline& o : outlines())
    for (const glm::vec2& p : o) max_x = std::max(max_x, std::abs(p.x));
  // Doubled because the figure is centred on x = 0. The height is fixed: 190 + 2 * 12 = 214 px.
  return {2.0f * max_x * SCALE + 2.0f * PAD, HEIGHT + 2.0f * PAD};
}

void BodyChart::follow(double real_dt) {
  ActiveRagdoll* b = body_.get();
  if (!b) {
    // Nothing of a body that is gone is kept, so a later body never starts from its values.
    _has_shown = false;
    _shown_of = {};
    return;
  }
  if (_shown_of.get() != b) {
    _has_shown = false;
    _shown_of = Handle<ActiveRagdoll>(b);
  }
  const PartConditionMap now = b->part_conditions();
  const float rt = float(std::max(real_dt, 0.0));
  // The clamp makes a frame of 0.1 s or longer land on the target instead of overshooting it.
  const float follow = std::clamp(rt * FOLLOW, 0.0f, 1.0f);
  for (int p = 0; p < R::PART_COUNT; ++p) {
    float k = now[p];
    // A value that is not finite counts as sound; a negative one marks the part as gone.
    k = std::isfinite(k) ? std::clamp(k, -1.0f, 1.0f) : 1.0f;
    // With nothing held yet, the current value is its own predecessor, so a new body appears at
    // once and without a flash.
    const float was = _has_shown ? _shown[size_t(p)] : k;
    float& fl = _has_shown ? _flash[size_t(p)] : (_flash[size_t(p)] = 0.0f);
    // The fall is measured from the lagging shown value, so the flash is renewed until the gap is
    // down to 0.02.
    if (k < was - FLASH_DROP) fl = 1.0f;
    // Losing or regaining a part jumps straight over. Otherwise a 0.016 s frame closes 16% of the
    // gap: from 1.0 toward 0.5 it shows 0.92.
    _shown[size_t(p)] = k < 0.0f || was < 0.0f ? k : was + (k - was) * follow;
    fl = std::max(0.0f, fl - rt * FLASH_FADE);
  }
  _has_shown = true;
}

void BodyChart::frame_update(double dt) {
  (void)dt;
  follow(scene() ? scene()->real_frame_delta() : 0.0);
}

BodyChart::PartLook BodyChart::look(int part) const {
  PartLook out;
  const float k = shown(part);
  if (k < 0.0f) {
    out.ghost = true;
    return out;
  }
  const ActiveRagdoll* b = body_.get();
  const bool dead = b && b->is_dead();
  glm::vec3 col = colour(k);
  if (dead) col *= 1.0f - DEAD_DARKEN;
  const float fl = flash(part);
  // A sound part keeps the plain fill; at k = 0 the fill is 22% of the way to the part's colour.
  out.fill = with_alpha(glm::mix(glm::vec3(FILL), col, FILL_TINT * (1.0f - k)), FILL.w);
  const float pulse = b && !dead && k < GLOW_PULSE_BELOW ? b->pulse() : 0.0f;
  out.glow = with_alpha(glm::mix(col, glm::vec3(1.0f), GLOW_WHITE * fl),
                        GLOW_ALPHA + GLOW_PULSE * pulse + GLOW_FLASH * fl);
  out.glow_width = GLOW_WIDTH + GLOW_FLASH_WIDTH * fl;
  out.line = with_alpha(glm::mix(col, glm::vec3(1.0f), LINE_WHITE * fl), 1.0f);
  return out;
}

void BodyChart::draw(Canvas& canvas) {
  if (!_has_shown || !body_.get()) return;
  const glm::vec2 sz = size();
  rounded_rect(sz, PANEL_RADIUS, _panel_loop);
  canvas.polygon(_panel_loop, PANEL_BG);
  canvas.polyline(_panel_loop, PANEL_BORDER, 1.0f, true);

  // The origin is the bottom centre inside the padding. Body heights grow upward and screen y
  // downward, hence the negated y below.
  const glm::vec2 origin(sz.x * 0.5f, sz.y - PAD);
  std::array<glm::vec2, 8> pts;
  for (int p = 0; p < R::PART_COUNT; ++p) {
    const Outline& o = outlines()[size_t(p)];
    for (size_t i = 0; i < o.size(); ++i) pts[i] = origin + glm::vec2(o[i].x, -o[i].y) * SCALE;
    const PartLook l = look(p);
    if (l.ghost) {
      for (size_t i = 0; i < pts.size(); ++i)
        canvas.dashed_line(pts[i], pts[(i + 1) % pts.size()], GHOST, GHOST_WIDTH, GHOST_DASH, GHOST_DASH);
      continue;
    }
    canvas.polygon(pts, l.fill);
    // The wide glow goes down first so that the thin line stays crisp on top.
    canvas.polyline(pts, l.glow, l.glow_width, true);
    canvas.polyline(pts, l.line, LINE_WIDTH, true);
  }
}
