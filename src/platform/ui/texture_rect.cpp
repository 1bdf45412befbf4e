/*
 * Reports the image's size as the minimum unless expansion is on, and at draw time turns the
 * stretch mode into a destination rectangle.
 */
#include "platform/ui/texture_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/render/image.h"
#include "platform/ui/canvas.h"

TextureRect::TextureRect(std::shared_ptr<Image> texture, std::string name)
    : Control(std::move(name)), texture_(std::move(texture)) {}

glm::vec2 TextureRect::minimum_size() const {
  if (!texture_ || expand_) return glm::vec2(0);
  return {float(texture_->width()), float(texture_->height())};
}

void TextureRect::draw(Canvas& canvas) {
  if (!texture_) return;
  const glm::vec2 img(float(texture_->width()), float(texture_->height()));
  Rect2 r({0, 0}, size());
  switch (stretch_) {
    case Stretch::SCALE:
      break;
    case Stretch::KEEP:
      r.size = img;
      break;
    case Stretch::KEEP_CENTERED:
      // An image larger than the control gets a negative origin: 140 px in 100 starts at -20.
      r = {glm::floor((size() - img) * 0.5f), img};
      break;
    case Stretch::KEEP_ASPECT_CENTERED: {
      if (img.x <= 0 || img.y <= 0) return;
      // The smaller ratio fits both axes: a 50x50 image in 200x100 scales by 2 and starts at x =
      // 50.
      const float k = std::min(size().x / img.x, size().y / img.y);
      r = {glm::floor((size() - img * k) * 0.5f), img * k};
      break;
    }
  }
  canvas.texture(*texture_, r, tint);
}
