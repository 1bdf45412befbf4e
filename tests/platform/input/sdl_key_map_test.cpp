#include "platform/input/sdl_key_map.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

TEST(SdlKeyMap, ScancodesKeepTheirPositionAndKeycodesTheirMeaning) {
  // Positions: every scancode is the key of the same id, named or not.
  EXPECT_EQ(SdlKeyMap::from_scancode(SDL_SCANCODE_Q), Key::Q);
  EXPECT_EQ(SdlKeyMap::from_scancode(SDL_SCANCODE_KP_ENTER), Key::KP_ENTER);
  EXPECT_EQ(SdlKeyMap::from_scancode(SDL_SCANCODE_AC_BACK), Key::AC_BACK);
  EXPECT_EQ(int(SdlKeyMap::from_scancode(SDL_SCANCODE_KP_7)), int(SDL_SCANCODE_KP_7));
  EXPECT_EQ(SdlKeyMap::from_scancode(SDL_SCANCODE_UNKNOWN), Key::UNKNOWN);
  EXPECT_EQ(SdlKeyMap::from_scancode(SDL_NUM_SCANCODES), Key::UNKNOWN);

  // Meanings: what the layout prints, as the US key that prints it.
  struct Case {
    SDL_Keycode keycode;
    Key symbol;
    bool printable;
  };
  const Case cases[] = {
      {SDLK_a, Key::A, true},  // wherever the layout puts the A (Q on AZERTY)
      {SDLK_0, Key::DIGIT_0, true},
      {SDLK_9, Key::DIGIT_9, true},
      {SDLK_SPACE, Key::SPACE, true},
      {SDLK_SLASH, Key::SLASH, true},
      {SDLK_LEFT, Key::LEFT, false},
      {SDLK_KP_ENTER, Key::KP_ENTER, false},
      {SDLK_RETURN, Key::RETURN, false},
      {SDLK_BACKSPACE, Key::BACKSPACE, false},
      {SDLK_DELETE, Key::DELETE, false},
      {SDLK_ESCAPE, Key::ESCAPE, false},
      {SDLK_EXCLAIM, Key::UNKNOWN, true},  // a key of its own on AZERTY, shifted 1 on US
      {0xE9, Key::UNKNOWN, false},         // é: not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SdlKeyMap::from_keycode(c.keycode), c.symbol) << c.keycode;
    EXPECT_EQ(SdlKeyMap::is_printable(c.keycode), c.printable) << c.keycode;
  }
}
