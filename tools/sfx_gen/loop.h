#pragma once
#include <cstddef>
#include <vector>

/// Seamless loops: material is laid on a circle of `frames` frames, so whatever runs past the
/// end continues at the start, and recursive filters are run twice around the circle so their
/// state at the seam is the state they would have there in an endless loop.
class Loop {
 public:
  /// dst[(at + i) mod size] += gain * src[i].
  static void add_wrapped(std::vector<double>& dst, const std::vector<double>& src, double gain, size_t at) {
    const size_t n = dst.size();
    size_t d = at % n;
    for (size_t i = 0; i < src.size(); ++i) {
      dst[d] += gain * src[i];
      if (++d == n) d = 0;
    }
  }
  /// Runs `f(x, i)` over the buffer twice and keeps the second lap: the first lap only warms
  /// up the filter's memory with the end of the loop.
  template <class F>
  static std::vector<double> filter(const std::vector<double>& in, F f) {
    std::vector<double> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) f(in[i], i);
    for (size_t i = 0; i < in.size(); ++i) out[i] = f(in[i], i);
    return out;
  }
};
