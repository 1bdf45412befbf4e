// The byte buffer of snapshot chunks: little-endian fields, and a reader that fails at the end.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/net/byte_reader.h"
#include "platform/net/byte_writer.h"

TEST(ByteBuffer, FieldsAreLittleEndianAndReadBackAsWritten) {
  ByteWriter w;
  w.put_u32(0x01020304u);
  w.put_u8(16);
  w.put_s16(32767);
  // In two's complement -32767 is 0x8001, so it goes out as 01 80; a sign lost in writing or
  // reading would show here.
  w.put_s16(-32767);
  w.put_f32(1.5f);
  w.put_f32(std::nanf(""));
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 16, 0xff, 0x7f, 0x01, 0x80, 0x00, 0x00,
                                             0xc0, 0x3f, 0x00, 0x00, 0xc0, 0x7f}));

  ByteReader r(w.bytes());
  EXPECT_EQ(r.get_u32(), 0x01020304u);
  EXPECT_EQ(r.get_u8(), 16);
  EXPECT_EQ(r.get_s16(), 32767);
  EXPECT_EQ(r.get_s16(), -32767);
  EXPECT_EQ(r.get_f32(), 1.5f);
  // A NaN compares unequal even to itself, so isnan has to judge it. The reader hands it on and
  // stays ok.
  EXPECT_TRUE(std::isnan(r.get_f32())) << "the caller checks what it needs";
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.at_end());
}

TEST(ByteBuffer, AReadPastTheEndFailsTheReaderForGood) {
  const std::vector<uint8_t> bytes{0x04, 0x03, 0x02};  // a 32-bit field cut short
  ByteReader r(bytes);
  // The three bytes present are not turned into a partial 0x00020304: the field reads as 0 and the
  // reader fails.
  EXPECT_EQ(r.get_u32(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.get_u8(), 0) << "a failed reader reads 0, though a byte is left";
  EXPECT_EQ(r.get_s16(), 0);
  EXPECT_EQ(r.get_f32(), 0.0f);
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_FALSE(r.ok());

  // With no bytes at all, even a one-byte read fails.
  ByteReader empty(std::span<const uint8_t>{});
  EXPECT_EQ(empty.get_u8(), 0);
  EXPECT_FALSE(empty.ok());
}
