#pragma once
#include <memory>
#include <string>

#include "platform/system/window.h"

class GlRenderer;

/// An off-screen GL context with a renderer on it, so that a probe session has the GPU compute
/// device the blood film runs on. Nothing is drawn; it only has to outlive the session.
class ProbeGpu {
 public:
  ProbeGpu();
  ~ProbeGpu();
  /// Opens the hidden window and starts the renderer; "" on success, else why not.
  std::string open();

 private:
  Window window_;
  std::unique_ptr<GlRenderer> renderer_;
};
