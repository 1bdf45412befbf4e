// The cleaning of every text a peer hands over: what could forge a line or break a writer goes,
// then the blanks around it, then it is cut by characters.
#include <gtest/gtest.h>

#include "game/lan/lan_text.h"

namespace {

TEST(LanText, ControlsAndBrokenBytesGoThenTheTextIsTrimmedAndCutByCharacters) {
  struct Case {
    const char* in;
    size_t max;
    const char* out;
  };
  const Case cases[] = {
      {"  BOB  ", 16, "BOB"},
      {"BOB\nHOST: bye", 16, "BOBHOST: bye"},  // line feed
      {"A\r\tB\x7f", 16, "AB"},                // C0 and DEL
      {"A\xc2\x85"
       "B",
       16, "AB"},  // C1 (NEL)
      {"A\xe2\x80\xa8"
       "B\xe2\x80\xa9",
       16, "AB"},                // line and paragraph separators
      {"\x1b[2JX", 16, "[2JX"},  // an escape loses its ESC
      {"A\xff\xfe"
       "B",
       16, "AB"},  // bytes that are no UTF-8
      {"A\xc0\xaf"
       "B",
       16, "AB"},  // an overlong slash
      {"A\xed\xa0\x80"
       "B",
       16, "AB"},                                                           // a surrogate
      {"A\xe2\x82", 16, "A"},                                               // cut short
      {"\xc3\x84\xc3\x96\xc3\x9c\xc3\x84", 3, "\xc3\x84\xc3\x96\xc3\x9c"},  // characters, not bytes
      {"\xf0\x9f\x8e\x83 PUMPKIN", 2, "\xf0\x9f\x8e\x83 "},
      {"", 16, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LanText::clean(c.in, c.max), c.out) << c.in;
}

}  // namespace
