// The play actions a session binds: every one on its key, the mouse buttons off phones only.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/shell/input_actions.h"
#include "platform/input/input.h"

TEST(MainActions, TwentyNineActionsOnTheirKeysAndButtons) {
  ActionMap& map = Input::get().actions();
  InputActions::bind(false);
  std::set<std::string> names;
  for (const auto& k : InputActions::KEYS) {
    names.insert(k.action);
    EXPECT_TRUE(map.has_key(k.action, k.key)) << k.action;
  }
  for (const auto& b : InputActions::BUTTONS) {
    names.insert(b.action);
    EXPECT_TRUE(map.has_mouse_button(b.action, b.button)) << b.action;
  }
  EXPECT_EQ(names.size(), 29u);
  // A few positions that the key help promises.
  EXPECT_TRUE(map.has_key("spawn", Key::N));
  EXPECT_TRUE(map.has_key("restart", Key::F5));
  EXPECT_TRUE(map.has_key("arsenal", Key::TAB));
  for (const Key shift : {Key::LSHIFT, Key::RSHIFT}) EXPECT_TRUE(map.has_key("sprint", shift));
  for (const Key ctrl : {Key::LCTRL, Key::RCTRL}) EXPECT_TRUE(map.has_key("crouch", ctrl));
  EXPECT_TRUE(map.has_mouse_button("fire", 1));
  EXPECT_TRUE(map.has_mouse_button("aim", 3));
}

TEST(MainActions, OnPhonesFireAndAimExistUnbound) {
  ActionMap& map = Input::get().actions();
  map.erase_action("fire");
  map.erase_action("aim");
  InputActions::bind(true);
  EXPECT_TRUE(map.has_action("fire"));
  EXPECT_TRUE(map.has_action("aim"));
  EXPECT_FALSE(map.has_mouse_button("fire", 1));
  EXPECT_FALSE(map.has_mouse_button("aim", 3));
  // A synthetic press from the touch controls still drives them.
  map.press("fire");
  EXPECT_TRUE(map.is_pressed("fire"));
  map.release("fire");
  InputActions::bind(false);
}
