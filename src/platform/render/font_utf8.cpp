/*
 * Decodes and encodes UTF-8, with `next` as the single decoder that the boundary, counting and
 * offset functions step through, so they all agree on where characters start. Malformed input
 * moves `next` on by exactly one byte, which lets a valid character right after it still be found.
 */
#include "platform/render/font_utf8.h"

int FontUtf8::sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, which is why `next` checks overlong
  // forms for lengths 3 and 4 only.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char32_t FontUtf8::next(std::string_view text, size_t& i) {
  // Nothing moves at the end, and a real U+0000 also reads as 0, so loops must test `i` against
  // the size.
  if (i >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[i]);
  const int len = sequence_length(lead);
  if (len == 1) {
    ++i;
    return lead;
  }
  if (len == 0 || i + size_t(len) > text.size()) {
    ++i;
    return REPLACEMENT;
  }
  // Keeps the lead byte's payload bits. For E2 82 AC the mask is 0x0F, leaving 2; the loop then
  // makes 0x82 and finally 0x20AC, the euro sign.
  char32_t cp = lead & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + size_t(k)]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return REPLACEMENT;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return REPLACEMENT;
  }
  i += size_t(len);
  return cp;
}

size_t FontUtf8::next_boundary(std::string_view text, size_t i) {
  if (i >= text.size()) return text.size();
  next(text, i);
  return i;
}

size_t FontUtf8::prev_boundary(std::string_view text, size_t i) {
  if (i == 0) return 0;
  if (i > text.size()) return text.size();
  // Walk back over at most three continuation bytes, then check that the sequence found really
  // ends at `i`; otherwise the byte before `i` stands alone.
  size_t start = i - 1;
  // For "a" followed by E2 82 AC and `i` = 4, this stops at 1, and decoding from there ends at 4,
  // so 1 is returned. For "a" followed by a stray 80 and `i` = 2, decoding from 0 ends at 1, so
  // the stray byte's own offset, 1, is returned.
  for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++k)
    --start;
  size_t probe = start;
  next(text, probe);
  return probe == i ? start : i - 1;
}

size_t FontUtf8::length(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) next(text, i);
  return n;
}

size_t FontUtf8::byte_offset(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) next(text, i);
  return i;
}

void FontUtf8::append(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}
