/*
 * Assembles values byte by byte, independent of host byte order; take() alone checks bounds and
 * advances.
 */
#include "platform/net/byte_reader.h"

#include <bit>

const uint8_t* ByteReader::take(size_t n) {
  // pos_ never exceeds the size, so this subtraction cannot wrap, while pos_ + n could for a huge
  // n.
  if (!ok_ || bytes_.size() - pos_ < n) {
    ok_ = false;
    return nullptr;
  }
  const uint8_t* p = bytes_.data() + pos_;
  pos_ += n;
  return p;
}

uint8_t ByteReader::get_u8() {
  const uint8_t* p = take(1);
  return p ? p[0] : 0;
}

uint32_t ByteReader::get_u32() {
  const uint8_t* p = take(4);
  return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
}

int16_t ByteReader::get_s16() {
  const uint8_t* p = take(2);
  // Bytes FE FF join to 0xFFFE, which reads as -2.
  return p ? int16_t(uint16_t(p[0] | p[1] << 8)) : 0;
}

float ByteReader::get_f32() {
  return std::bit_cast<float>(get_u32());  // a failed read gives the bits of +0.0
}
