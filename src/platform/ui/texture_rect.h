#pragma once
#include <memory>
#include <string>

#include "platform/ui/control.h"

class Image;

/// An image in a rectangle: stretched over it, at its own size (top-left or centred), or
/// scaled to fit it whole keeping its proportions. Its minimum size is the image's size unless
/// `expand` lets it shrink.
class TextureRect : public Control {
 public:
  enum class Stretch { SCALE, KEEP, KEEP_CENTERED, KEEP_ASPECT_CENTERED };

  explicit TextureRect(std::shared_ptr<Image> texture = nullptr, std::string name = "");

  void set_texture(std::shared_ptr<Image> texture) { texture_ = std::move(texture); }
  const Image* texture() const { return texture_.get(); }
  void set_stretch(Stretch mode) { stretch_ = mode; }
  /// Lets the rectangle be smaller than the image.
  void set_expand(bool on) { expand_ = on; }
  glm::vec4 tint{1};
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;

 private:
  std::shared_ptr<Image> texture_;
  Stretch stretch_ = Stretch::SCALE;
  bool expand_ = false;
};
