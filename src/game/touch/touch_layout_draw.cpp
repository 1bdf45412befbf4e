// The touch layout's drawing of buttons, labels and the stick, and the usable area.

#include <algorithm>
#include <cmath>

#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/touch/touch_layout.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_root.h"

namespace {
constexpr glm::vec4 FILL{0.05f, 0.06f, 0.07f, 0.38f};
constexpr glm::vec4 EDGE{1.0f, 1.0f, 1.0f, 0.5f};
constexpr glm::vec4 LIT{UiStyle::ACCENT.x, UiStyle::ACCENT.y, UiStyle::ACCENT.z, 0.6f};
constexpr float RECT_EDGE_W = 2.0f;
constexpr float RING_W = 3.0f;
/// A bar button's label keeps this much of its width free; a round one may use 1.8 radii.
constexpr float RECT_LABEL_MARGIN = 12.0f;
constexpr float ROUND_LABEL_ROOM = 1.8f;
/// Labels never shrink below this size; a longer text overflows its room.
constexpr float LABEL_MIN_SIZE = 10.0f;
/// The label's baseline sits this share of its size below the centre.
constexpr float BASELINE = 0.35f;
constexpr float LABEL_OUTLINE = 4.0f;
constexpr float KNOB = 0.4f;  ///< knob radius over the stick's

glm::vec4 faded(glm::vec4 c, float a) {
  return {c.x, c.y, c.z, c.w * a};
}

// A filled disc with an antialiased ring round it.
void disc(Canvas& canvas, glm::vec2 centre, float r, glm::vec4 fill, glm::vec4 ring) {
  canvas.circle(centre, r, fill);
  canvas.circle_outline(centre, r, ring, RING_W);
}
}  // namespace

float TouchLayout::fitted_size(float width, float font_size, float room) {
  if (width <= room || width <= 0.0f) return font_size;
  return std::max(LABEL_MIN_SIZE, std::floor(font_size * room / width));
}

void TouchLayout::draw_label(Canvas& canvas, Font& font, glm::vec2 centre, std::string_view text,
                             float opacity, float font_size, float room) {
  float fs = font_size;
  float width = Canvas::text_width(font, text, fs);
  if (const float fitted = fitted_size(width, fs, room); fitted != fs) {
    fs = fitted;
    width = Canvas::text_width(font, text, fs);
  }
  // The text's left baseline point; the canvas places text by the top of its line.
  const glm::vec2 baseline = centre + glm::vec2(-width * 0.5f, BASELINE * fs);
  const glm::vec2 top = baseline - glm::vec2(0.0f, Canvas::ascent(font, fs));
  canvas.text(font, top, text, fs, {1, 1, 1, 0.95f * std::min(1.0f, 1.25f * opacity)}, LABEL_OUTLINE,
              {0, 0, 0, 0.7f * opacity});
}

void TouchLayout::draw_button(Canvas& canvas, Font& font, const TouchSpot& spot, std::string_view text,
                              bool lit, float opacity, float font_size) {
  const glm::vec4 fill = faded(lit ? LIT : FILL, opacity), edge = faded(EDGE, opacity);
  float room;
  if (spot.circle) {
    disc(canvas, spot.centre_at, spot.radius, fill, edge);
    room = ROUND_LABEL_ROOM * spot.radius;
  } else {
    canvas.rect(spot.rect, fill);
    canvas.rect_outline(spot.rect, edge, RECT_EDGE_W);
    room = spot.rect.size.x - RECT_LABEL_MARGIN;
  }
  draw_label(canvas, font, spot.centre(), text, opacity, font_size, room);
}

void TouchLayout::draw_stick(Canvas& canvas, glm::vec2 centre, float radius, glm::vec2 knob, bool active,
                             float opacity) {
  disc(canvas, centre, radius, {FILL.x, FILL.y, FILL.z, 0.25f * opacity}, {1, 1, 1, 0.35f * opacity});
  canvas.circle(centre + knob, KNOB * radius, {1, 1, 1, (active ? 0.35f : 0.18f) * opacity});
}

Rect2 TouchLayout::safe_area(const Control& element) {
  const Rect2 full({0, 0}, element.size());
  const UiRoot* ui = element.ui_root();
  if (!GameSettings::phone || !ui) return full;
  // The interface's safe area, in the element's own coordinates.
  const Rect2 safe = ui->safe_area();
  if (safe.size.x <= 0.0f || safe.size.y <= 0.0f) return full;
  const Rect2 local(safe.position - element.global_position(), safe.size);
  const Rect2 candidate = local.intersection(full);
  if (candidate.size.x > full.size.x * 0.5f && candidate.size.y > full.size.y * 0.5f) return candidate;
  return full;
}
