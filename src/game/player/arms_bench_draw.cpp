// Drawing the pose screen's stage overlay: the handles' dots and captions, then the selected
// handle's gizmo (rings, arrows and centre).
#include "game/core/ui_style.h"
#include "game/player/arms_bench.h"
#include "game/player/arms_bench_stage.h"
#include "platform/render/font.h"
#include "platform/scene/spatial_node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control.h"

namespace {
// A handle's dot: the dark rim, the coloured disc and the centre, larger while lit (px).
constexpr float RIM_R = 9.0f, RIM_LIT_R = 12.0f;
constexpr float DISC_R = 7.0f, DISC_LIT_R = 10.0f;
constexpr float CORE_R = 3.5f;
constexpr glm::vec4 RIM_COLOR{0, 0, 0, 0.5f};
constexpr glm::vec4 CORE_COLOR{0, 0, 0, 0.6f};
constexpr glm::vec4 CORE_LIT_COLOR{1, 1, 1, 1};
// The caption beside a handle.
constexpr glm::vec2 CAPTION_AT{13.0f, -10.0f};
constexpr float CAPTION_SIZE = 16.0f;
constexpr float CAPTION_ALPHA = 0.7f;
// The gizmo's rings, arrows and centre: opacities and widths, hot and not.
constexpr float RING_ALPHA = 0.55f, RING_W = 2.0f, RING_HOT_W = 4.0f;
constexpr float ARROW_ALPHA = 0.85f, ARROW_W = 3.0f, ARROW_HOT_W = 5.0f;
constexpr float TIP_R = 7.0f, TIP_HOT_R = 9.0f;
constexpr float CENTRE_R = 9.0f;
constexpr float CENTRE_ALPHA = 0.5f, CENTRE_HOT_ALPHA = 0.9f;

glm::vec4 with_alpha(glm::vec3 c, float a) {
  return {c, a};
}
}  // namespace

bool ArmsBench::_hot(Target what, int axis) const {
  const DragKind kind = what == Target::RING ? DragKind::RING : DragKind::ARROW;
  if (_drag.kind != DragKind::NONE) return _drag.kind == kind && _drag.axis == axis;
  return _hover.what == what && _hover.index == axis;
}

void ArmsBench::_draw_stage(Canvas& c) const {
  if (!is_open() || !_ed) return;
  _draw_handles(c);
  _draw_gizmo(c);
}

void ArmsBench::_draw_handles(Canvas& c) const {
  // Screen points are window pixels; the canvas draws in interface units.
  const float unit = _stage ? 1.0f / _stage->ui_scale() : 1.0f;
  const Lens lens = _lens();
  for (int i = 0; i < int(HANDLES.size()); ++i) {
    const SpatialNode* h = _handle(i);
    const std::optional<glm::vec2> at = h ? _screen(lens, h->global_position()) : std::nullopt;
    if (!at) continue;
    const glm::vec2 p = *at * unit;
    const HandleRow& row = HANDLES[size_t(i)];
    const bool lit = i == _sel || (_hover.what == Target::HANDLE && _hover.index == i);
    c.circle(p, lit ? RIM_LIT_R : RIM_R, RIM_COLOR);
    c.circle(p, lit ? DISC_LIT_R : DISC_R, with_alpha(row.color, 1.0f));
    c.circle(p, CORE_R, lit ? CORE_LIT_COLOR : CORE_COLOR);
    // The offset places the caption's baseline; the canvas takes the top of the line.
    Font& font = *UiStyle::font();
    const glm::vec2 top = p + CAPTION_AT - glm::vec2(0, Canvas::ascent(font, CAPTION_SIZE, c.scale()));
    c.text(font, top, row.caption, CAPTION_SIZE, with_alpha(row.color, lit ? 1.0f : CAPTION_ALPHA));
  }
}

void ArmsBench::_draw_gizmo(Canvas& c) const {
  const float unit = _stage ? 1.0f / _stage->ui_scale() : 1.0f;
  const Lens lens = _lens();
  const Gizmo g = _gizmo(lens);
  const std::optional<glm::vec2> o2 = _screen(lens, g.o);
  if (!o2) return;
  const glm::vec2 o = *o2 * unit;
  // 2.
  if (_turns(_sel)) {
    for (int k = 0; k < 3; ++k) {
      std::vector<glm::vec2> ring = _ring(lens, g, k);
      if (ring.empty()) continue;
      for (glm::vec2& q : ring) q *= unit;
      const bool hot = _hot(Target::RING, k);
      c.polyline(ring, with_alpha(AXES[size_t(k)], hot ? 1.0f : RING_ALPHA), hot ? RING_HOT_W : RING_W);
    }
  }
  // 3.
  for (int k = 0; k < 3; ++k) {
    const std::optional<glm::vec2> e = _screen(lens, g.o + g.axes.m[k] * g.l);
    if (!e) continue;
    const bool hot = _hot(Target::ARROW, k);
    const glm::vec2 end = *e * unit;
    c.line(o, end, with_alpha(AXES[size_t(k)], hot ? 1.0f : ARROW_ALPHA), hot ? ARROW_HOT_W : ARROW_W);
    c.circle(end, hot ? TIP_HOT_R : TIP_R, with_alpha(AXES[size_t(k)], 1.0f));
  }
  // 4.
  const bool held = _drag.kind == DragKind::MOVE || _drag.kind == DragKind::BALL;
  const bool lit = held || (_drag.kind == DragKind::NONE && _hover.what == Target::CENTRE);
  c.circle(o, CENTRE_R, {1, 1, 1, lit ? CENTRE_HOT_ALPHA : CENTRE_ALPHA});
}
