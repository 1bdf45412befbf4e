#include "probe_gpu.h"

#include <cstdlib>

#include "platform/render/gl/gl_renderer.h"

ProbeGpu::ProbeGpu() = default;

// The renderer goes before the context it was made on.
ProbeGpu::~ProbeGpu() {
  renderer_.reset();
  window_.close();
}

std::string ProbeGpu::open() {
  // A context without any display, as the tests get theirs.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowOptions o;
  o.hidden = true;
  o.vsync = false;
  const std::string err = window_.open("zemro-probe", {64, 64}, o);
  if (!err.empty()) return err;
  renderer_ = std::make_unique<GlRenderer>();
  if (const std::string why = renderer_->init(); !why.empty()) return why;
  if (!renderer_->compute()) return "the renderer offers no compute device";
  return "";
}
