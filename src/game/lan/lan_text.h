#pragma once
#include <cstddef>
#include <string>

/// Texts that come from a peer or a file and end up in log lines, name tags and lists: names,
/// games, maps, reasons. They lose everything that could forge a line or break a later writer,
/// then their surrounding blanks, then are cut by characters (code points, not bytes).
class LanText {
 public:
  /// `text` without control characters (C0, DEL, C1, the line and paragraph separators) and
  /// without bytes that are not well-formed UTF-8, trimmed of blanks, cut to `max_chars`.
  static std::string clean(const std::string& text, size_t max_chars);
  /// The first `max_chars` code points of well-formed UTF-8.
  static std::string cut(const std::string& text, size_t max_chars);
  /// Without leading and trailing blanks (spaces and tabs).
  static std::string trim(const std::string& text);
};
