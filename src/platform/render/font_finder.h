#pragma once
#include <string>
#include <vector>

/// Finds installed font files through fontconfig. Fontconfig always answers a family request
/// with its best substitute, so a family counts as installed only when the match really carries
/// that family name; a generic alias ("monospace", "sans-serif", ...) counts as installed when
/// it resolves to any file at all.
class FontFinder {
 public:
  /// The file of the regular face of `family`, or "" when that family is not installed.
  static std::string find_family(const std::string& family);
  static bool is_installed(const std::string& family) { return !find_family(family).empty(); }
  /// The file of the first installed family of `families` ("" when none is); `chosen`, when
  /// given, receives the family name that won.
  static std::string first_installed(const std::vector<std::string>& families, std::string* chosen = nullptr);
  /// Whether `family` is one of fontconfig's generic aliases.
  static bool is_generic(const std::string& family);
  /// A font file that holds a glyph for `codepoint`, or "" when no installed font does.
  static std::string find_for_char(char32_t codepoint);

 private:
  static constexpr const char* GENERIC_FAMILIES[] = {"monospace", "mono",    "sans-serif", "sans",  "serif",
                                                     "cursive",   "fantasy", "system-ui",  "emoji", "math"};
};
