#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

/// The depth slices of the light and decal clusters: the first up to `near`, the rest spaced
/// by a logarithm out to `far`. The logarithm is the float's own exponent and mantissa read as
/// one number (exact at powers of two, straight in between), which the shaders compute with
/// one integer subtraction where a true logarithm costs every pixel a polynomial; the CPU
/// sorts into slices with the very same steps, so both always agree.
class ClusterSlices {
 public:
  /// log2(x) for x >= 1, straight between powers of two. Scaling by a power of two rounds
  /// nothing, so this times `scale` is the very product the shaders take.
  static float log2_approx(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return float(bits - kOneBits) * (1.0f / 8388608.0f);
  }
  /// Slices per unit of `log2_approx` for `slices` slices out to `far` beyond `near`.
  static float scale(int slices, float near, float far) { return float(slices - 1) / log2_approx(far / near); }
  /// The slice of a view depth, as the shaders find it.
  static int slice_of(float depth, float near, float scale, int slices) {
    const float x = depth * (1.0f / near);
    if (!(x >= 1.0f)) return 0;
    return std::clamp(int(log2_approx(x) * scale) + 1, 0, slices - 1);
  }

 private:
  static constexpr int32_t kOneBits = 0x3f800000;  // the bits of 1.0f
};
