// The software rasteriser's light filters resolve a multisampled window frame in its tone
// mapping: the frame comes out as a resolve pass leaves it, also when off-screen views (whose
// own tone mappings come in between) are drawn with it.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/render/render_fixture.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/ui_root.h"

TEST_F(RenderFixture, AFrameResolvedInItsToneMappingMatchesAResolvePassAlsoBesideViews) {
  add_camera({0, 0, 5}, {0, 0, 0});
  MeshInstance3D* box = add_box({2, 2, 0.2f}, {0, 0, 0}, Material::unshaded({1, 1, 1, 1}));
  box->set_rotation({0, 0, 0.3f});
  renderer_->set_msaa(4);
  if (renderer_->msaa() < 2) GTEST_SKIP() << "the driver has no multisampling";
  const Pixels resolved = draw();
  // The resolved image left behind holds no box: a frame that read it would show none.
  box->hide();
  draw();
  box->show();
  // A small view in the top left corner, multisampled or not.
  auto* view = root()->make_child<OffscreenView>("View");
  view->set_position({0, 0});
  view->set_size({40, 30});
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::CLEAR_COLOR;
  env->clear_color = {0, 0, 1};
  view->set_environment(env);
  view->make_child<Camera3D>("Camera")->set_position({0, 0, 3});
  UiRoot& ui = UiRoot::of(*scene_);
  ui.set_window_size({W, H});
  renderer_->light_filters = true;
  for (const int view_msaa : {-1, 0, 4}) {
    SCOPED_TRACE(testing::Message() << "view msaa " << view_msaa);
    view->set_visible(view_msaa >= 0);
    view->set_msaa(std::max(view_msaa, 0));
    DrawList2D list;
    ui.draw(list);
    const Pixels light = draw(&list);
    dump(light, "resolve_in_tonemap");
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (x < 40 && y < 30) continue;  // under the view
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(light.at(x, y)[c] - resolved.at(x, y)[c]));
      }
    EXPECT_LE(worst, 1);
  }
}
