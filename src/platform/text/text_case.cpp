/*
 * Rewrites letters in place in the by-value parameter, so the string keeps its byte length.
 */
#include "platform/text/text_case.h"

std::string TextCase::upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string TextCase::lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
