#include "game/lan/lan_text.h"

namespace {

/// The length of the well-formed UTF-8 sequence at `p` and its code point, or 0 when the bytes
/// there are not one (overlong forms, surrogates, past U+10FFFF, cut short).
size_t read_code_point(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char c = *p;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t n;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (size_t(end - p) < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

/// Characters that move the cursor or start a line wherever they are printed.
bool is_control(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string LanText::clean(const std::string& text, size_t max_chars) {
  std::string kept;
  kept.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t cp = 0;
    const size_t n = read_code_point(p, end, cp);
    if (n == 0) {
      ++p;  // a stray byte goes alone; what follows it may still be sound
      continue;
    }
    if (!is_control(cp)) kept.append(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  return cut(trim(kept), max_chars);
}

std::string LanText::cut(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A code point starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string LanText::trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && is_blank(text[a])) ++a;
  while (b > a && is_blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}
