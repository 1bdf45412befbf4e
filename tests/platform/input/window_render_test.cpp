/*
 * Feeds synthetic SDL events to a real but hidden window and checks the InputEvents or the Input
 * state that result. Tests push events onto SDL's queue, then either call poll() to look at the
 * converted events or pump_input() to pass them on to an Input and a scene. The fixture starts SDL
 * before opening the window and closes the window before quitting SDL. Pointer capture and pointer
 * moves are also checked without a window, where Input has to answer from its own record.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/system/window.h"

namespace {
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    WindowOptions o;
    o.hidden = true;
    ASSERT_EQ(window.open("window test", {320, 200}, o), "");
    // Opening a window can queue events of its own, such as focus and size changes. Pumping and
    // then flushing them keeps them out of the event counts the tests assert.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    window.close();
    SDL_Quit();
  }
  std::vector<InputEvent> poll() {
    std::vector<InputEvent> out;
    window.poll(out);
    return out;
  }
  // SDL_PushEvent copies the event into the queue, so the local may go at once. It returns 1 when
  // the event was queued and 0 when a filter dropped it, hence the exact comparison.
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  // SDL gives finger positions as fractions of the window: (0.5, 0.5) in the 320 x 200 window
  // becomes (160, 100) in the InputEvent.
  SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  Window window;
};
}  // namespace

TEST_F(WindowTest, OpensWithAnOpenGLContextOfAtLeast33) {
  EXPECT_TRUE(window.is_open());
  EXPECT_FALSE(window.is_headless());
  EXPECT_GE(window.gl_version(), 33);
  EXPECT_EQ(window.size(), glm::ivec2(320, 200));
  window.set_vsync(false);
  EXPECT_FALSE(window.vsync());
  window.set_size({400, 300});
  EXPECT_EQ(window.window_size(), glm::ivec2(400, 300));
  // TearDown closes the window again, so close() has to accept a window that is already closed.
  window.close();
  EXPECT_TRUE(window.is_headless());
  EXPECT_EQ(window.size(), glm::ivec2(0, 0));
}

TEST_F(WindowTest, KeysTextAndButtonsBecomeInputEvents) {
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_W;
  k.key.keysym.sym = SDLK_w;
  k.key.keysym.mod = KMOD_LSHIFT;
  // A repeat count other than zero marks a key that is being held, which comes out as `echo`.
  k.key.repeat = 1;
  push(k);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONUP;
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = 10;
  b.button.y = 20;
  push(b);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -2;
  push(w);
  const std::vector<InputEvent> ev = poll();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].type, InputEventType::KEY);
  EXPECT_TRUE(ev[0].pressed);
  EXPECT_TRUE(ev[0].echo);
  EXPECT_TRUE(ev[0].shift);
  EXPECT_FALSE(ev[0].ctrl);
  EXPECT_EQ(ev[0].key, Key::W);
  EXPECT_EQ(ev[0].symbol, Key::W);
  EXPECT_TRUE(ev[0].printable);
  EXPECT_EQ(ev[1].type, InputEventType::MOUSE_BUTTON);
  EXPECT_FALSE(ev[1].pressed);
  // SDL numbers the buttons left 1, middle 2, right 3, and the number passes through unchanged.
  EXPECT_EQ(ev[1].button, 3);
  EXPECT_EQ(ev[1].position, glm::vec2(10, 20));
  EXPECT_EQ(ev[2].type, InputEventType::MOUSE_WHEEL);
  EXPECT_EQ(ev[2].wheel, glm::vec2(0, -2));
}

// SDL's finger ids are arbitrary, so the window maps each to the lowest free index. Here 9001 gets
// 0 and 77 gets 1; lifting 9001 frees 0, which 5 then takes. Six events go in and five come out.
TEST_F(WindowTest, FingersGetSmallIndicesThatAreReused) {
  push(finger(SDL_FINGERDOWN, 9001, 0.5f, 0.5f));
  push(finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f));
  push(finger(SDL_FINGERMOTION, 77, 0.3f, 0.5f));
  push(finger(SDL_FINGERUP, 9001, 0.5f, 0.5f));
  push(finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f));    // takes the freed index 0
  push(finger(SDL_FINGERUP, 12345, 0.1f, 0.1f));  // never went down: dropped
  const std::vector<InputEvent> ev = poll();
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].finger, 0);
  EXPECT_EQ(ev[0].position, glm::vec2(160, 100));
  EXPECT_EQ(ev[1].finger, 1);
  EXPECT_EQ(ev[2].type, InputEventType::DRAG);
  EXPECT_EQ(ev[2].finger, 1);
  EXPECT_EQ(ev[3].type, InputEventType::TOUCH);
  EXPECT_FALSE(ev[3].pressed);
  // The release still carries the finger's old index; it is free for reuse only afterwards.
  EXPECT_EQ(ev[3].finger, 0);
  EXPECT_EQ(ev[4].finger, 0);
}

TEST_F(WindowTest, CloseRequestAndFocusLoss) {
  Input in;
  in.actions().bind_key("jump", Key::SPACE);
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_SPACE;
  push(k);
  Scene scene;
  window.pump_input(in, &scene);
  EXPECT_TRUE(in.actions().is_pressed("jump"));
  EXPECT_FALSE(window.close_requested());
  SDL_Event f{};
  f.type = SDL_WINDOWEVENT;
  f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(f);
  SDL_Event q{};
  q.type = SDL_QUIT;
  push(q);
  // No key-up was pushed, so it is the focus loss that has to release "jump".
  window.pump_input(in, &scene);
  EXPECT_FALSE(in.actions().is_pressed("jump"));  // a key held while focus left would stick
  EXPECT_TRUE(window.close_requested());
}

// Asking for the capture is not the system holding the pointer: the window reports the real
// hold, which goes with the focus and comes back with it; without a window the capture asked
// for stands.
TEST_F(WindowTest, ReportsWhetherTheSystemReallyHoldsThePointer) {
  Input in;
  EXPECT_FALSE(in.is_pointer_held());
  in.set_pointer_captured(true);
  EXPECT_TRUE(in.is_pointer_held());  // nothing reports yet: the request stands
  Scene scene;
  window.pump_input(in, &scene);
  // Whether relative mode takes hold depends on the platform and its video driver, so the test
  // compares with what SDL says instead of expecting true.
  const bool system_holds = SDL_GetRelativeMouseMode() == SDL_TRUE;
  EXPECT_EQ(in.is_pointer_held(), system_holds);
  SDL_Event f{};
  f.type = SDL_WINDOWEVENT;
  f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(f);
  window.pump_input(in, &scene);
  // The request survives the focus loss and only the hold drops. That lets the hold come back on
  // focus gain without a new request.
  EXPECT_TRUE(in.is_pointer_captured());
  EXPECT_FALSE(in.is_pointer_held());
  f.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(f);
  window.pump_input(in, &scene);
  EXPECT_EQ(in.is_pointer_held(), system_holds);
  in.set_pointer_captured(false);
  window.pump_input(in, &scene);
  EXPECT_FALSE(in.is_pointer_held());
  // Dropping the window's last report, which said "not held", returns Input to its starting state,
  // where the request alone decides.
  in.forget_pointer_report();
  in.set_pointer_captured(true);
  EXPECT_TRUE(in.is_pointer_held());
}

// Pointer motion and buttons that the system makes up from a finger say so.
TEST_F(WindowTest, MouseEventsMadeUpFromTouchAreMarked) {
  // SDL_TOUCH_MOUSEID is the mouse id SDL puts on events it derives from touch; 0 stands for an
  // ordinary mouse, which must stay unmarked.
  for (Uint32 which : {Uint32(0), Uint32(SDL_TOUCH_MOUSEID)}) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.which = which;
    m.motion.xrel = 4;
    push(m);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.which = which;
    b.button.button = 1;
    push(b);
    const std::vector<InputEvent> events = poll();
    ASSERT_EQ(events.size(), 2u);
    for (const InputEvent& e : events) EXPECT_EQ(e.from_touch, which == SDL_TOUCH_MOUSEID);
  }
}

TEST_F(WindowTest, ResizeEventsReportTheNewSize) {
  glm::ivec2 got{0};
  window.resized.connect([&](glm::ivec2 s) { got = s; });
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  // The event's own size fields are zero, so a match shows that the reported size was read from
  // the window.
  push(e);
  poll();
  EXPECT_EQ(got, window.size());
}

// A pointer move reads at once; the window carries it out once, at its next pump, and the last
// move asked for stays readable (a headless run keeps only that record).
TEST_F(WindowTest, MovesThePointerOnceAtTheNextPump) {
  Input in;
  in.warp_pointer({120, 80});
  EXPECT_EQ(in.pointer_position(), glm::vec2(120, 80));
  Scene scene;
  window.pump_input(in, &scene);
  // Taking a move consumes it, so an empty result here means the pump already carried it out;
  // last_warp() is a separate record that taking leaves alone.
  EXPECT_FALSE(in.take_warp()) << "the window took the move";
  ASSERT_TRUE(in.last_warp());
  EXPECT_EQ(*in.last_warp(), glm::vec2(120, 80));
  Input headless;
  headless.warp_pointer({3, 4});
  EXPECT_EQ(headless.take_warp(), std::optional<glm::vec2>(glm::vec2(3, 4)));
  EXPECT_FALSE(headless.take_warp());
}
