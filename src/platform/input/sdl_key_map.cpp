/*
 * Bridges SDL's two ways of naming a key to the platform's `Key`: a scancode is a position and
 * converts by value, while a keycode is what the layout prints and is looked up by character.
 * `from_keycode` hands keycodes that carry a scancode over to `from_scancode`. The plain cast
 * there relies on both numberings agreeing, so the assertions stop the build if they part ways.
 */
#include "platform/input/sdl_key_map.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

// The named keys sit where SDL's scancodes put them.
static_assert(int(Key::A) == SDL_SCANCODE_A && int(Key::Z) == SDL_SCANCODE_Z);
// The enum counts up by one inside a run, so matching both ends pins the keys between them.
static_assert(int(Key::DIGIT_1) == SDL_SCANCODE_1 && int(Key::DIGIT_0) == SDL_SCANCODE_0);
static_assert(int(Key::RETURN) == SDL_SCANCODE_RETURN && int(Key::SPACE) == SDL_SCANCODE_SPACE);
static_assert(int(Key::MINUS) == SDL_SCANCODE_MINUS && int(Key::BACKSLASH) == SDL_SCANCODE_BACKSLASH);
static_assert(int(Key::SEMICOLON) == SDL_SCANCODE_SEMICOLON && int(Key::CAPS_LOCK) == SDL_SCANCODE_CAPSLOCK);
static_assert(int(Key::F1) == SDL_SCANCODE_F1 && int(Key::F12) == SDL_SCANCODE_F12);
static_assert(int(Key::PRINT_SCREEN) == SDL_SCANCODE_PRINTSCREEN &&
              int(Key::PAGE_DOWN) == SDL_SCANCODE_PAGEDOWN);
static_assert(int(Key::DELETE) == SDL_SCANCODE_DELETE && int(Key::HOME) == SDL_SCANCODE_HOME);
static_assert(int(Key::RIGHT) == SDL_SCANCODE_RIGHT && int(Key::UP) == SDL_SCANCODE_UP);
static_assert(int(Key::KP_ENTER) == SDL_SCANCODE_KP_ENTER);
static_assert(int(Key::LCTRL) == SDL_SCANCODE_LCTRL && int(Key::RGUI) == SDL_SCANCODE_RGUI);
static_assert(int(Key::AC_BACK) == SDL_SCANCODE_AC_BACK);

Key SdlKeyMap::from_scancode(int scancode) {
  return scancode > 0 && scancode < SDL_NUM_SCANCODES ? Key(uint16_t(scancode)) : Key::UNKNOWN;
}

Key SdlKeyMap::from_keycode(int keycode) {
  // Keys that type nothing carry their scancode.
  if (keycode & SDLK_SCANCODE_MASK) return from_scancode(keycode & ~SDLK_SCANCODE_MASK);
  // SDL names letter keys by their lower-case character: 'c' is 99, so 4 + 99 - 97 gives 6, which
  // is Key::C.
  if (keycode >= 'a' && keycode <= 'z') return Key(uint16_t(int(Key::A) + keycode - 'a'));
  if (keycode >= '1' && keycode <= '9') return Key(uint16_t(int(Key::DIGIT_1) + keycode - '1'));
  switch (keycode) {
    // Zero follows nine in the enum but precedes one in ASCII, so the digit arithmetic above
    // cannot cover it.
    case '0':
      return Key::DIGIT_0;
    case SDLK_RETURN:
      return Key::RETURN;
    case SDLK_ESCAPE:
      return Key::ESCAPE;
    case SDLK_BACKSPACE:
      return Key::BACKSPACE;
    case SDLK_TAB:
      return Key::TAB;
    case SDLK_SPACE:
      return Key::SPACE;
    case SDLK_DELETE:
      return Key::DELETE;
    case '-':
      return Key::MINUS;
    case '=':
      return Key::EQUALS;
    case '[':
      return Key::LEFT_BRACKET;
    case ']':
      return Key::RIGHT_BRACKET;
    case '\\':
      return Key::BACKSLASH;
    case ';':
      return Key::SEMICOLON;
    case '\'':
      return Key::APOSTROPHE;
    case '`':
      return Key::GRAVE;
    case ',':
      return Key::COMMA;
    case '.':
      return Key::PERIOD;
    case '/':
      return Key::SLASH;
    default:
      return Key::UNKNOWN;
  }
}

bool SdlKeyMap::is_printable(int keycode) {
  // The range is 32 to 126: Delete (127) stays out, and so do keycodes with the scancode bit,
  // which are far larger.
  return keycode >= SDLK_SPACE && keycode < SDLK_DELETE;
}
