#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/inline_function.h"
#include "platform/scene/scene.h"

namespace {

// Counts how many of it are alive, so a test sees when a callback's capture is destroyed.
struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  Counted(const Counted&) { ++alive; }
  ~Counted() { --alive; }
};

TEST(InlineFunction, SmallAndLargeCallablesRunMoveAndDropTheirCaptures) {
  struct Case {
    const char* what;
    std::function<InlineFunction<int(int)>(const std::shared_ptr<Counted>&)> make;
  };
  const Case cases[] = {
      {"held in place",
       [](const std::shared_ptr<Counted>& c) {
         return InlineFunction<int(int)>([c](int x) { return x + 1; });
       }},
      {"on the heap",
       [](const std::shared_ptr<Counted>& c) {
         std::array<char, 200> pad{};
         return InlineFunction<int(int)>([c, pad](int x) { return x + 1 + pad[0]; });
       }},
      {"a std::function",
       [](const std::shared_ptr<Counted>& c) {
         return InlineFunction<int(int)>(std::function<int(int)>([c](int x) { return x + 1; }));
       }},
  };
  for (const Case& c : cases) {
    InlineFunction<int(int)> f = c.make(std::make_shared<Counted>());
    ASSERT_TRUE(f) << c.what;
    EXPECT_EQ(f(41), 42) << c.what;
    InlineFunction<int(int)> moved = std::move(f);
    EXPECT_FALSE(f) << c.what;
    EXPECT_EQ(moved(1), 2) << c.what;
    EXPECT_EQ(Counted::alive, 1) << c.what << ": one capture, whatever the moves";
    moved.reset();
    EXPECT_FALSE(moved) << c.what;
    EXPECT_EQ(Counted::alive, 0) << c.what << ": the capture goes with the callable";
  }
  EXPECT_FALSE(InlineFunction<void()>(std::function<void()>())) << "an empty std::function stays empty";
  EXPECT_FALSE(InlineFunction<void()>(static_cast<void (*)()>(nullptr)));
}

// A finished tween is kept and made again: what held it reads it as gone, the next one starts
// with none of its settings or steps, and its captures are dropped when it finishes.
TEST(ScenePools, AFinishedTweenIsReusedAsANewOne) {
  Scene scene;
  auto counted = std::make_shared<Counted>();
  float first = 0.0f;
  Tween* t = scene.create_tween();
  t->set_in_tick(true).set_trans(TransitionType::QUAD).set_ease(EaseType::IN);
  t->tween_float([&first, counted](float v) { first = v; }, 0.0f, 1.0f, 0.05);
  int finished = 0;
  t->finished.connect([&] { ++finished; });
  Handle<Tween> held(t);
  counted.reset();
  scene.step_many(12);
  EXPECT_FLOAT_EQ(first, 1.0f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(held) << "a finished tween reads as gone";
  EXPECT_EQ(Counted::alive, 0) << "its setter's capture went when it finished";

  float second = -1.0f;
  Tween* again = scene.create_tween();
  EXPECT_EQ(again, t) << "the finished tween is made again";
  EXPECT_TRUE(again->is_running());
  EXPECT_FALSE(again->in_tick());
  EXPECT_DOUBLE_EQ(again->length(), 0.0) << "no step of the old run";
  again->tween_float([&](float v) { second = v; }, 0.0f, 10.0f, 1.0);
  scene.step_many(60);  // half way, eased linearly in and out as a new tween is
  EXPECT_NEAR(second, 5.0f, 0.1f);
  EXPECT_FLOAT_EQ(first, 1.0f) << "the old setter never runs again";
  EXPECT_EQ(finished, 1) << "nor its connections";
}

// Past the cap of kept tweens and timers, the ones that end are freed as before.
TEST(ScenePools, KeptTweensAndTimersStopAtTheirCaps) {
  Scene scene;
  const size_t before = Object::live_count();
  const size_t many = Scene::SPARE_TWEENS + 50;
  int fired = 0;
  for (size_t i = 0; i < many; ++i) {
    scene.create_tween()->tween_interval(0.01);
    scene.after(0.01, nullptr, [&] { ++fired; });
  }
  EXPECT_EQ(Object::live_count(), before + 2 * many);
  scene.step_many(3);
  EXPECT_EQ(fired, int(many));
  EXPECT_EQ(Object::live_count(), before + Scene::SPARE_TWEENS + Scene::SPARE_TIMERS);
}

// Tweens readied ahead serve the next ones without making any, and readying stops at the cap.
TEST(ScenePools, ReadiedTweensServeWithoutMakingNewOnes) {
  Scene scene;
  scene.ready_tweens(40);
  const size_t ready = Object::live_count();
  for (int i = 0; i < 40; ++i) scene.create_tween()->tween_interval(0.01);
  EXPECT_EQ(Object::live_count(), ready);
  scene.create_tween()->tween_interval(0.01);
  EXPECT_EQ(Object::live_count(), ready + 1) << "the 41st is made";
  scene.step_many(3);
  scene.ready_tweens(Scene::SPARE_TWEENS + 100);
  EXPECT_EQ(Object::live_count(), ready - 40 + Scene::SPARE_TWEENS);
}

// A timer made again from a fired one counts its own time and runs only its own callback.
TEST(ScenePools, AFiredTimerIsReusedAsANewOne) {
  Scene scene;
  std::vector<std::string> log;
  Handle<SceneTimer> first = scene.after(0.02, nullptr, [&] { log.push_back("first"); });
  scene.step_many(3);
  EXPECT_FALSE(first);
  Handle<SceneTimer> second = scene.after(0.1, nullptr, [&] { log.push_back("second"); });
  EXPECT_TRUE(second);
  scene.step_many(11);
  EXPECT_EQ(log, std::vector<std::string>{"first"}) << "not yet: 0.1 s is 12 ticks";
  scene.step_many(2);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(ScenePools, ASignalReusesEndedSlotsUpToItsSpares) {
  Signal<int> s;
  int sum = 0;
  std::vector<Signal<int>::Connection> c;
  for (int i = 0; i < 20; ++i) c.push_back(s.connect([&sum](int v) { sum += v; }));
  for (Signal<int>::Connection k : c) s.disconnect(k);
  EXPECT_EQ(s.connection_count(), 0u);
  const Signal<int>::Connection late = s.connect([&sum](int v) { sum += 100 * v; });
  s.emit(1);
  EXPECT_EQ(sum, 100) << "only the live connection runs, on a reused slot";
  EXPECT_TRUE(s.is_connected(late));
  EXPECT_FALSE(s.is_connected(c.back())) << "an old key never names the reused slot";
}

}  // namespace
