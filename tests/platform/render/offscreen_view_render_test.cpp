// Off-screen views on the GL backend: each view's own world drawn into its picture, shown by
// the interface over the main world, and nothing drawn for a view that is not shown.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gpu_image.h"
#include "platform/render/render_fixture.h"
#include "platform/ui/control.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/ui_root.h"

namespace {
bool near_color(const glm::ivec4& c, const glm::ivec3& want, int tolerance = 40) {
  return std::abs(c.x - want.x) <= tolerance && std::abs(c.y - want.y) <= tolerance &&
         std::abs(c.z - want.z) <= tolerance;
}
std::string text(const glm::ivec4& c) {
  return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
}
}  // namespace

class OffscreenViewRender : public RenderFixture {
 protected:
  // A view at `rect` with a camera 3 m in front of an unshaded box of `color` (1 m) on a flat
  // background of `background`.
  OffscreenView* add_view(const Rect2& rect, const glm::vec3& color, std::shared_ptr<Environment> env,
                          Node* parent = nullptr) {
    auto* view = (parent ? parent : root())->make_child<OffscreenView>("View");
    view->set_position(rect.position);
    view->set_size(rect.size);
    view->set_environment(std::move(env));
    auto* cam = view->make_child<Camera3D>("Camera");
    cam->fov_deg = 40.0f;
    cam->set_position({0, 0, 3});
    cam->look_at({0, 0, 0});
    view->make_child<MeshInstance3D>(
        "Box", PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}), Material::unshaded({color, 1.0f})));
    return view;
  }
  static std::shared_ptr<Environment> flat(const glm::vec3& color) {
    auto env = std::make_shared<Environment>();
    env->background = Environment::Background::CLEAR_COLOR;
    env->clear_color = color;
    return env;
  }
  Pixels draw_ui() {
    UiRoot& ui = UiRoot::of(*scene_);
    ui.set_window_size({W, H});
    DrawList2D list;
    ui.draw(list);
    return draw(&list);
  }
  // The main world: a green wall filling the window.
  void add_main_world() {
    add_camera({0, 0, 5}, {0, 0, 0});
    add_box({40, 40, 0.1f}, {0, 0, 0}, Material::unshaded({0, 1, 0, 1}));
  }
};

// A view shows its own red box on its blue background and nothing of the main world's green
// wall, which still shows around it; with multisampling and a lowered render scale alike.
TEST_F(OffscreenViewRender, ViewShowsItsOwnWorldAndNoneOfTheMainOne) {
  struct Case {
    int msaa;
    float scale;
  };
  add_main_world();
  for (const Case c : {Case{0, 1.0f}, Case{4, 1.0f}, Case{2, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << "msaa " << c.msaa << " scale " << c.scale);
    const Rect2 rect({40, 20}, {80, 80});
    OffscreenView* view = add_view(rect, {1, 0, 0}, flat({0, 0, 1}));
    view->set_msaa(c.msaa);
    view->set_render_scale(c.scale);
    const Pixels p = draw_ui();
    dump(p, "offscreen_view");
    EXPECT_EQ(view->frames_drawn(), 1u);
    EXPECT_TRUE(near_color(p.at(80, 60), {255, 0, 0})) << text(p.at(80, 60));
    EXPECT_TRUE(near_color(p.at(44, 24), {0, 0, 255})) << text(p.at(44, 24));
    EXPECT_TRUE(near_color(p.at(115, 95), {0, 0, 255})) << text(p.at(115, 95));
    EXPECT_TRUE(near_color(p.at(10, 10), {0, 255, 0})) << text(p.at(10, 10));
    EXPECT_TRUE(near_color(p.at(150, 110), {0, 255, 0})) << text(p.at(150, 110));
    int green_inside = 0;
    for (int y = 21; y < 99; ++y)
      for (int x = 41; x < 119; ++x) green_inside += p.at(x, y).y > 60;
    EXPECT_EQ(green_inside, 0);
    root()->remove_child(view);
  }
}

// Seven views at once, sharing one environment, each show their own box: the previews of the
// arsenal. The picture keeps its rows from the top (a box set high shows high).
TEST_F(OffscreenViewRender, SevenViewsSharingOneEnvironmentEachShowTheirOwnWorld) {
  const glm::vec3 colors[7] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0},   {1, 0, 1},
                               {0, 1, 1}, {1, 1, 1}, {1, 0.5f, 0}};
  auto env = flat({0.075f, 0.08f, 0.09f});
  std::vector<OffscreenView*> views;
  for (int i = 0; i < 7; ++i) {
    views.push_back(add_view(Rect2({2.0f + float(i) * 22.0f, 30.0f}, {20.0f, 60.0f}), colors[i], env));
    views.back()->set_msaa(4);
  }
  // The last one's box sits in the upper part of its picture.
  views[6]->get_node_as<SpatialNode>("Box")->set_position({0, 0.9f, 0});
  const Pixels p = draw_ui();
  dump(p, "seven_views");
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(views[i]->frames_drawn(), 1u);
    EXPECT_EQ(views[i]->render_world().environment(), env);
    const int x = 12 + i * 22;
    const glm::ivec3 want(glm::round(colors[i] * 255.0f));
    const int y = i == 6 ? 45 : 60;
    EXPECT_TRUE(near_color(p.at(x, y), want)) << text(p.at(x, y));
    EXPECT_TRUE(near_color(p.at(x, 87), {20, 20, 23}, 12)) << text(p.at(x, 87));
  }
  // The raised box leaves the lower middle of its picture to the background.
  EXPECT_TRUE(near_color(p.at(144, 75), {20, 20, 23}, 12)) << text(p.at(144, 75));
}

// A multisampled view comes out the same, its smoothed edges included, whether it is drawn
// alone or after others of other sizes that draw their scenes with it, or next to one whose
// glow keeps it apart.
TEST_F(OffscreenViewRender, ViewLooksTheSameAloneAndAmongOthers) {
  auto env = flat({0, 0, 1});
  auto glowing = flat({0, 0, 0});
  glowing->glow_enabled = true;
  glowing->glow_intensity = 1.0f;
  const Rect2 rect({60, 20}, {50, 70});
  struct Case {
    const char* name;
    int others;
    bool glow;
  };
  std::vector<glm::ivec4> alone;
  for (const Case c : {Case{"alone", 0, false}, Case{"after two", 2, false}, Case{"with glow", 1, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<OffscreenView*> views;
    for (int i = 0; i < c.others; ++i) {
      views.push_back(
          add_view(Rect2({2.0f, 4.0f + float(i) * 34.0f}, {40.0f + float(i) * 6, 30.0f}), {0, 1, 0}, env));
      views.back()->set_msaa(4);
    }
    if (c.glow) {
      views.push_back(add_view(Rect2({120, 10}, {30, 30}), {1, 1, 1}, glowing));
      views.back()->set_msaa(4);
    }
    OffscreenView* view = add_view(rect, {1, 0, 0}, env);
    view->set_msaa(4);
    view->get_node_as<SpatialNode>("Box")->set_rotation({0.4f, 0.6f, 0.2f});
    views.push_back(view);
    const Pixels p = draw_ui();
    std::vector<glm::ivec4> px;
    int edges = 0;
    for (int y = 20; y < 90; ++y)
      for (int x = 60; x < 110; ++x) {
        const glm::ivec4 v = p.at(x, y);
        px.push_back(v);
        edges += v.x > 20 && v.x < 235 && v.z > 20 && v.z < 235;
      }
    EXPECT_GT(edges, 10);  // multisampled: the box's edges blend into the background
    if (alone.empty()) {
      alone = px;
    } else {
      int worst = 0;
      for (size_t i = 0; i < px.size(); ++i)
        worst = std::max({worst, std::abs(px[i].x - alone[i].x), std::abs(px[i].y - alone[i].y),
                          std::abs(px[i].z - alone[i].z)});
      EXPECT_LE(worst, 1);
    }
    for (OffscreenView* v : views) root()->remove_child(v);
  }
}

// Nothing is drawn for a view that is hidden, under a hidden parent, or of no size: the frame
// costs what it costs without the view.
TEST_F(OffscreenViewRender, ViewThatIsNotShownIssuesNoDraw) {
  add_main_world();
  draw_ui();
  const int base = renderer_->stats().draw_calls;
  auto* holder = root()->make_child<Control>("Holder");
  holder->set_size({W, H});
  OffscreenView* view = add_view(Rect2({20, 20}, {60, 60}), {1, 0, 0}, flat({0, 0, 1}), holder);
  draw_ui();
  EXPECT_EQ(view->frames_drawn(), 1u);
  EXPECT_GT(renderer_->stats().draw_calls, base + 2);

  struct Case {
    const char* what;
    bool view_visible, holder_visible;
    glm::vec2 size;
  };
  const Case cases[] = {
      {"hidden", false, true, {60, 60}},
      {"parent hidden", true, false, {60, 60}},
      {"no width", true, true, {0, 60}},
      {"no height", true, true, {60, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->set_visible(c.view_visible);
    holder->set_visible(c.holder_visible);
    view->set_size(c.size);
    const uint64_t before = view->frames_drawn();
    const Pixels p = draw_ui();
    EXPECT_EQ(view->frames_drawn(), before);
    EXPECT_EQ(renderer_->stats().draw_calls, base);
    EXPECT_TRUE(near_color(p.at(50, 50), {0, 255, 0})) << text(p.at(50, 50));
  }
}

// A flat background with the sky's light: the sky is not drawn, but it lights a plain lit box
// from all around where the flat colour alone would leave it dark.
TEST_F(OffscreenViewRender, SkyLightsAFlatBackgroundWithoutBeingDrawn) {
  float lit[2] = {0, 0};
  for (int sky = 0; sky < 2; ++sky) {
    SCOPED_TRACE(sky);
    auto env = flat({0.075f, 0.08f, 0.09f});
    env->sky_lighting = sky == 1;
    env->sky_top = env->sky_horizon = env->ground_horizon = env->ground_bottom = {0.8f, 0.8f, 0.8f};
    env->ambient_energy = 0.9f;
    env->tone_map = Environment::ToneMap::FILMIC;
    OffscreenView* view = add_view(Rect2({0, 0}, {W, H}), {1, 1, 1}, env);
    view->get_node_as<MeshInstance3D>("Box")->set_material_override(Material::lit({1, 1, 1, 1}));
    const Pixels p = draw_ui();
    lit[sky] = p.brightness(W / 2, H / 2);
    EXPECT_TRUE(near_color(p.at(3, 3), {20, 20, 23}, 12)) << text(p.at(3, 3));
    root()->remove_child(view);
  }
  EXPECT_LT(lit[0], 40);
  EXPECT_GT(lit[1], 120);
}

// The views share the window frame's lists and targets: a window frame begun before an interface
// that shows one is drawn again after the view, and comes out as one drawn at once.
TEST_F(OffscreenViewRender, AFrameBegunBeforeAViewComesOutAsOneDrawnAtOnce) {
  add_main_world();
  add_sun({-0.9f, 0.4f, 0.0f});
  OffscreenView* view = add_view(Rect2({40, 20}, {80, 80}), {1, 0, 0}, flat({0, 0, 1}));
  const Pixels at_once = draw_ui();
  UiRoot& ui = UiRoot::of(*scene_);
  DrawList2D list;
  ui.draw(list);
  renderer_->begin(&world(), 0.0, {W, H});
  renderer_->submit(&world(), 0.0, &list, {W, H}, target_->framebuffer());
  renderer_->finish();
  EXPECT_EQ(Pixels({{W, H}, target_->read_rgba8()}).rgba, at_once.rgba);
  EXPECT_EQ(view->frames_drawn(), 2u);
}
