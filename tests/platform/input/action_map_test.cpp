#include "platform/input/action_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"

namespace {
InputEvent key(Key k, bool pressed, bool shift = false, bool echo = false) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.key = k;
  e.pressed = pressed;
  e.shift = shift;
  e.echo = echo;
  return e;
}

InputEvent button(int b, bool pressed) {
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  e.button = b;
  e.pressed = pressed;
  return e;
}

class ActionMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map.bind_key("jump", Key::SPACE);
    map.bind_key("fire", Key::F);
    map.bind_mouse_button("fire", 1);
    map.bind_key("spawn_geared", Key::N, ActionMap::SHIFT);
    map.bind_key("spawn", Key::N);
    map.add_action("move_forward");
  }
  // Applies an event in a new frame and returns the actions it named.
  std::vector<std::string> feed(InputEvent e) {
    map.begin_frame();
    map.apply(e);
    return e.actions;
  }
  ActionMap map;
};
}  // namespace

TEST_F(ActionMapTest, EventsNameTheActionsTheyPressOrRelease) {
  struct Case {
    const char* what;
    InputEvent event;
    std::vector<std::string> actions;
  };
  const std::vector<Case> cases = {
      {"bound key", key(Key::SPACE, true), {"jump"}},
      {"its release", key(Key::SPACE, false), {"jump"}},
      {"unbound key", key(Key::Q, true), {}},
      {"mouse button", button(1, true), {"fire"}},
      {"other button", button(3, true), {}},
      // N alone is "spawn"; with Shift it is both (extra modifiers do not stop a plain binding).
      {"N", key(Key::N, true), {"spawn"}},
      {"N up", key(Key::N, false), {"spawn"}},
      {"Shift+N", key(Key::N, true, true), {"spawn", "spawn_geared"}},
  };
  for (const Case& c : cases) EXPECT_EQ(feed(c.event), c.actions) << c.what;
}

TEST_F(ActionMapTest, PressJustPressedReleaseAndStrength) {
  feed(key(Key::SPACE, true));
  EXPECT_TRUE(map.is_pressed("jump"));
  EXPECT_TRUE(map.is_just_pressed("jump"));
  EXPECT_EQ(map.strength("jump"), 1.0f);
  map.begin_frame();
  EXPECT_TRUE(map.is_pressed("jump"));
  EXPECT_FALSE(map.is_just_pressed("jump"));
  feed(key(Key::SPACE, true, false, true));  // a key repeat changes nothing
  EXPECT_FALSE(map.is_just_pressed("jump"));
  feed(key(Key::SPACE, false));
  EXPECT_FALSE(map.is_pressed("jump"));
  EXPECT_TRUE(map.is_just_released("jump"));
  EXPECT_EQ(map.strength("jump"), 0.0f);
  map.begin_frame();
  EXPECT_FALSE(map.is_just_released("jump"));
  EXPECT_FALSE(map.is_just_released("move_forward"));  // never pressed
  EXPECT_FALSE(map.is_pressed("no_such_action"));
}

TEST_F(ActionMapTest, TwoInputsHoldAnActionUntilBothLetGo) {
  feed(key(Key::F, true));
  feed(button(1, true));
  feed(key(Key::F, false));
  EXPECT_TRUE(map.is_pressed("fire"));
  EXPECT_FALSE(map.is_just_released("fire"));
  feed(button(1, false));
  EXPECT_FALSE(map.is_pressed("fire"));
  EXPECT_TRUE(map.is_just_released("fire"));
}

TEST_F(ActionMapTest, ReleaseMatchesEvenWhenTheModifierWentFirst) {
  feed(key(Key::N, true, true));
  EXPECT_TRUE(map.is_pressed("spawn_geared"));
  // Shift is let go first; N comes up without it and must still end the press.
  const auto released = feed(key(Key::N, false, false));
  EXPECT_EQ(released, (std::vector<std::string>{"spawn", "spawn_geared"}));
  EXPECT_FALSE(map.is_pressed("spawn_geared"));
}

TEST_F(ActionMapTest, SyntheticPressesCarryAStrength) {
  struct Step {
    const char* what;
    bool press;  // false: release
    float strength;
    bool pressed;
    float expect_strength;
    bool just_pressed;
  };
  const Step steps[] = {
      {"half push", true, 0.5f, true, 0.5f, true},
      {"push harder", true, 0.8f, true, 0.8f, false},  // a change of strength is no new press
      {"too hard", true, 3.0f, true, 1.0f, false},     // clamped
      {"let go", false, 0.0f, false, 0.0f, false},
      {"a press of zero still holds", true, 0.0f, true, 0.0f, true},
      {"let go again", false, 0.0f, false, 0.0f, false},
  };
  for (const Step& s : steps) {
    map.begin_frame();
    if (s.press) {
      map.press("move_forward", s.strength);
    } else {
      map.release("move_forward");
    }
    EXPECT_EQ(map.is_pressed("move_forward"), s.pressed) << s.what;
    EXPECT_FLOAT_EQ(map.strength("move_forward"), s.expect_strength) << s.what;
    EXPECT_EQ(map.is_just_pressed("move_forward"), s.just_pressed) << s.what;
  }
}

TEST_F(ActionMapTest, SyntheticAndPhysicalPressesCombine) {
  map.press("fire", 0.3f);
  feed(button(1, true));
  EXPECT_EQ(map.strength("fire"), 1.0f);  // a held button is full strength
  map.release("fire");
  EXPECT_TRUE(map.is_pressed("fire"));
  feed(button(1, false));
  EXPECT_FALSE(map.is_pressed("fire"));
  map.press("fire");
  map.release_all();
  EXPECT_FALSE(map.is_pressed("fire"));
}

// A node that counts the ticks in which an action reads as just pressed.
class TickReader : public Node {
 public:
  explicit TickReader(const ActionMap& m) : map_(m) { set_ticking(true); }
  int seen = 0;

 protected:
  void tick(double) override { seen += map_.is_just_pressed("jump") ? 1 : 0; }

 private:
  const ActionMap& map_;
};

TEST_F(ActionMapTest, TicksSeeAPressOnceHoweverManyRunPerFrame) {
  Scene scene;
  auto* reader = scene.root()->make_child<TickReader>(map);
  // A frame of three ticks after the press: only the first tick sees it.
  scene.poll_hook = [&] { feed(key(Key::SPACE, true)); };
  scene.iterate(3.0 * Scene::TICK + 1e-6);
  EXPECT_EQ(reader->seen, 1);
  // A press in a frame too short for a tick is seen by the next tick instead of lost.
  scene.poll_hook = [&] {
    feed(key(Key::SPACE, false));
    feed(key(Key::SPACE, true));
  };
  scene.iterate(Scene::TICK * 0.4);
  EXPECT_EQ(reader->seen, 1);
  EXPECT_TRUE(map.is_just_pressed("jump"));  // the frame itself sees it at once
  scene.poll_hook = [&] { map.begin_frame(); };
  scene.iterate(Scene::TICK * 0.7);
  EXPECT_EQ(reader->seen, 2);
  EXPECT_FALSE(map.is_just_pressed("jump"));
}

// Records, per tick, whether the action read as just pressed and just released.
class TapReader : public Node {
 public:
  explicit TapReader(const ActionMap& m) : map_(m) { set_ticking(true); }
  std::vector<std::pair<bool, bool>> ticks;

 protected:
  void tick(double) override {
    ticks.emplace_back(map_.is_just_pressed("jump"), map_.is_just_released("jump"));
  }

 private:
  const ActionMap& map_;
};

TEST_F(ActionMapTest, ATapBetweenTwoTicksOrFramesReadsAsAPressThenARelease) {
  Scene scene;
  auto* reader = scene.root()->make_child<TapReader>(map);
  using Reads = std::vector<std::pair<bool, bool>>;
  // A tap shorter than the frame, in a frame long enough for three ticks.
  scene.poll_hook = [&] {
    feed(key(Key::SPACE, true));
    InputEvent up = key(Key::SPACE, false);  // in the same frame
    map.apply(up);
  };
  scene.iterate(3.0 * Scene::TICK + 1e-6);
  EXPECT_EQ(reader->ticks, (Reads{{true, false}, {false, true}, {false, false}}));
  EXPECT_FALSE(map.is_pressed("jump"));
  EXPECT_TRUE(map.is_just_pressed("jump")) << "the frame that saw the tap";
  EXPECT_FALSE(map.is_just_released("jump"));
  map.begin_frame();
  EXPECT_FALSE(map.is_just_pressed("jump"));
  EXPECT_TRUE(map.is_just_released("jump")) << "the frame after it";
  map.begin_frame();
  EXPECT_FALSE(map.is_just_released("jump"));

  // A tap in a frame too short for any tick (the same poll again): the next two ticks read it.
  reader->ticks.clear();
  scene.iterate(Scene::TICK * 0.4);
  EXPECT_TRUE(reader->ticks.empty());
  scene.poll_hook = [&] { map.begin_frame(); };
  scene.iterate(Scene::TICK * 0.7);
  scene.iterate(Scene::TICK);
  EXPECT_EQ(reader->ticks, (Reads{{true, false}, {false, true}}));
}

TEST(InputState, RecordsKeysPointerWheelAndFingers) {
  Input in;
  in.actions().bind_key("jump", Key::SPACE);
  in.begin_frame();
  InputEvent k = key(Key::SPACE, true, true);
  in.record(k);
  EXPECT_EQ(k.actions, std::vector<std::string>{"jump"});
  EXPECT_TRUE(in.is_key_pressed(Key::SPACE));
  EXPECT_TRUE(in.shift());
  InputEvent m;
  m.type = InputEventType::MOUSE_MOTION;
  m.position = {10, 20};
  m.relative = {3, -1};
  in.record(m);
  in.record(m);
  EXPECT_EQ(in.frame_motion(), glm::vec2(6, -2));
  InputEvent w;
  w.type = InputEventType::MOUSE_WHEEL;
  w.wheel = {0, 1};
  in.record(w);
  InputEvent t;
  t.type = InputEventType::TOUCH;
  t.pressed = true;
  t.finger = 1;
  t.position = {5, 5};
  in.record(t);
  InputEvent d = t;
  d.type = InputEventType::DRAG;
  d.position = {9, 7};
  in.record(d);
  ASSERT_EQ(in.touches().size(), 1u);
  EXPECT_EQ(in.touches()[0].finger, 1);
  EXPECT_EQ(in.touches()[0].position, glm::vec2(9, 7));
  in.begin_frame();
  EXPECT_EQ(in.frame_motion(), glm::vec2(0));
  EXPECT_EQ(in.frame_wheel(), glm::vec2(0));
  EXPECT_EQ(in.pointer_position(), glm::vec2(10, 20));
  t.pressed = false;
  in.record(t);
  EXPECT_TRUE(in.touches().empty());
  in.release_all();
  EXPECT_FALSE(in.is_key_pressed(Key::SPACE));
  EXPECT_FALSE(in.actions().is_pressed("jump"));
}
