#pragma once
#include <string>

/// Letter case of the ASCII letters A to Z only: captions and log lines change case without a
/// locale, and every other byte (UTF-8 included) stays as it is.
class TextCase {
 public:
  static std::string upper(std::string s);
  static std::string lower(std::string s);
};
