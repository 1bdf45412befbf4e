#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

/// Reads a little-endian byte buffer written by `ByteWriter`. The bytes are borrowed and must
/// outlive the reader.
///
/// A read that would go past the end fails the reader: it reads 0, and so does every read
/// after it, however small (a reader never resumes in the middle of a torn record). Callers
/// read a whole record, then check `ok()` once.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t get_u8();
  uint32_t get_u32();
  int16_t get_s16();
  /// The float whose IEEE 754 bits were written (a NaN or an infinity reads as one: the
  /// caller checks what it needs).
  float get_f32();

  /// False once any read went past the end.
  bool ok() const { return ok_; }
  /// Bytes not read yet (0 once failed).
  size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
  size_t position() const { return pos_; }
  bool at_end() const { return remaining() == 0; }

 private:
  /// The next `n` bytes, or null (and the reader failed) when fewer are left.
  const uint8_t* take(size_t n);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};
