#pragma once

class Material;

/// The blending and depth state a material asks for, set on the current GL context: alpha
/// blending with premultiplied-alpha accumulation for blended materials, no depth write for
/// blended or depth-test-free ones.
class GlBlendState {
 public:
  static void apply(const Material& m);
};
