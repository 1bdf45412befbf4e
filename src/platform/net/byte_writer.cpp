/*
 * Splits values by shifts, low byte first, so the output is the same whatever the host's byte
 * order.
 */
#include "platform/net/byte_writer.h"

#include <bit>
#include <utility>

void ByteWriter::put_u32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  bytes_.insert(bytes_.end(), b, b + 4);
}

void ByteWriter::put_s16(int16_t v) {
  // -2 becomes 0xFFFE, stored as FE FF.
  const uint16_t u = uint16_t(v);
  const uint8_t b[2] = {uint8_t(u), uint8_t(u >> 8)};
  bytes_.insert(bytes_.end(), b, b + 2);
}

void ByteWriter::put_f32(float v) {
  put_u32(std::bit_cast<uint32_t>(v));
}

std::vector<uint8_t> ByteWriter::take() {
  std::vector<uint8_t> out = std::move(bytes_);
  // A moved-from vector's contents are unspecified; clearing guarantees the writer starts empty.
  bytes_.clear();
  return out;
}
