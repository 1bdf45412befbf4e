/*
 * Keeps a set of GL targets for each off-screen view's owner and detaches the shared image from
 * its texture before those targets are destroyed, since other holders may outlive them.
 */
#include "platform/render/gl/gl_offscreen_views.h"

#include <epoxy/gl.h>

#include "platform/render/gpu_image.h"
#include "platform/render/offscreen_picture.h"

GlOffscreenViews::~GlOffscreenViews() {
  for (auto& [key, t] : views_)
    if (t->image) t->image->detach();
}

// A new entry starts with `drawn_frame` 0, so it has to be stamped before `collect_garbage` runs
// with a later `oldest_frame`, or it is dropped.
GlOffscreenViews::Targets& GlOffscreenViews::targets_for(const OffscreenPicture& view) {
  std::unique_ptr<Targets>& t = views_[view.owner().packed()];
  if (!t) {
    t = std::make_unique<Targets>();
    t->owner = view.owner();
    t->image = view.image();
  }
  return *t;
}

void GlOffscreenViews::publish(Targets& t) {
  const glm::ivec2 size = t.picture.size();
  t.image->attach(t.picture.color_texture(), size.x, size.y);
}

void GlOffscreenViews::collect_garbage(uint64_t oldest_frame) {
  for (auto it = views_.begin(); it != views_.end();) {
    Targets& t = *it->second;
    if (Object::is_alive(t.owner) && t.drawn_frame >= oldest_frame) {
      ++it;
      continue;
    }
    // Whoever still holds the picture sees it as empty from now on.
    t.image->detach();
    it = views_.erase(it);
  }
  if (views_.empty()) shared.release();
}
