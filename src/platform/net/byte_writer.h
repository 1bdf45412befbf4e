#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

/// Builds a little-endian byte buffer (the snapshot chunks of LAN play): unsigned 8- and 32-bit
/// integers, signed 16-bit integers and 32-bit floats, appended in order.
class ByteWriter {
 public:
  void put_u8(uint8_t v) { bytes_.push_back(v); }
  void put_u32(uint32_t v);
  void put_s16(int16_t v);
  /// The float's IEEE 754 bits, as they are (a NaN stays a NaN).
  void put_f32(float v);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  /// Hands the bytes over and leaves the writer empty.
  std::vector<uint8_t> take();
  void clear() { bytes_.clear(); }
  void reserve(size_t n) { bytes_.reserve(n); }

 private:
  std::vector<uint8_t> bytes_;
};
