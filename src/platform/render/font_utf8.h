#pragma once
#include <cstddef>
#include <string>
#include <string_view>

/// UTF-8 reading and writing for text drawing and editing. Positions are byte offsets that always
/// sit on code point boundaries; malformed bytes read as U+FFFD, one byte each, so no input can
/// stall a loop or split a character.
class FontUtf8 {
 public:
  static constexpr char32_t REPLACEMENT = 0xFFFD;

  /// Decodes the code point that starts at byte `i` and moves `i` past it.
  static char32_t next(std::string_view text, size_t& i);
  /// Byte offset of the code point boundary after `i` (the end stays the end).
  static size_t next_boundary(std::string_view text, size_t i);
  /// Byte offset of the code point boundary before `i` (0 stays 0).
  static size_t prev_boundary(std::string_view text, size_t i);
  /// Number of code points.
  static size_t length(std::string_view text);
  /// Byte offset of code point number `n`, clamped to the end.
  static size_t byte_offset(std::string_view text, size_t n);
  /// Appends the encoding of `cp` (invalid code points as U+FFFD).
  static void append(std::string& out, char32_t cp);

 private:
  /// Length of the sequence a lead byte announces, 0 for a byte that cannot start one.
  static int sequence_length(unsigned char lead);
};
