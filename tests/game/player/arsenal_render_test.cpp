// The weapon chooser on the GL backend: every preview shows its weapon in the middle of its
// tile over the stage's background, and the hidden chooser draws no preview.
#include <memory>
#include <string>

#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/render_fixture.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/ui_root.h"

namespace {
constexpr int SW = 1280, SH = 720;
}  // namespace

class ArsenalRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    Player::builds.fill(GunBuild());
    UiRoot::of(*scene_).set_window_size({SW, SH});
    screen_ = std::make_unique<GlRenderTarget>();
    ASSERT_EQ(screen_->ensure({SW, SH}, GlRenderTarget::Format::RGBA8, false), "");
    arsenal = root()->make_child<Arsenal>(nullptr);
    arsenal->open();
  }
  void TearDown() override {
    screen_.reset();
    RenderFixture::TearDown();
  }
  Pixels draw_screen() {
    DrawList2D list;
    UiRoot::of(*scene_).draw(list);
    renderer_->draw(&world(), 0.0, &list, {SW, SH}, screen_->framebuffer());
    Pixels p;
    p.size = {SW, SH};
    p.rgba = screen_->read_rgba8();
    return p;
  }
  static bool background(const glm::ivec4& c) {
    // STAGE_BG (0.075, 0.08, 0.09), lifted a little by the filmic tone mapping.
    return std::abs(c.x - 23) <= 6 && std::abs(c.y - 24) <= 6 && std::abs(c.z - 27) <= 6 && c.z >= c.x;
  }
  std::unique_ptr<GlRenderTarget> screen_;
  Arsenal* arsenal = nullptr;
};

TEST_F(ArsenalRender, EveryPreviewShowsItsWeaponCentredOverTheStageBackground) {
  const Pixels p = draw_screen();
  dump(p, "arsenal");
  for (int i = 0; i < Arsenal::PREVIEWS; ++i) {
    SCOPED_TRACE(i);
    const OffscreenView* view = arsenal->preview(i);
    ASSERT_GE(view->frames_drawn(), 1u);
    const Rect2 r = view->global_rect();
    EXPECT_NEAR(r.size.y, Arsenal::STAGE_H, 0.5);
    EXPECT_GE(r.size.x, Arsenal::TILE_W);
    const int x0 = int(r.position.x) + 2, y0 = int(r.position.y) + 2;
    const int x1 = int(r.position.x + r.size.x) - 3, y1 = int(r.position.y + r.size.y) - 3;
    for (const glm::ivec2 corner : {glm::ivec2(x0, y0), glm::ivec2(x1, y1)})
      EXPECT_TRUE(background(p.at(corner.x, corner.y)))
          << p.at(corner.x, corner.y).x << " " << p.at(corner.x, corner.y).y << " "
          << p.at(corner.x, corner.y).z;
    double sx = 0, sy = 0;
    int n = 0, lo = x1, hi = x0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (!background(p.at(x, y))) {
          sx += x;
          sy += y;
          ++n;
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
    ASSERT_GT(n, 300) << "the weapon shows";
    const glm::vec2 mid = r.position + r.size * 0.5f;
    EXPECT_NEAR(sx / n, mid.x, r.size.x * 0.12);
    EXPECT_NEAR(sy / n, mid.y, r.size.y * 0.15);
    // The weapon's length spans most of the width and stays inside it as it sways.
    EXPECT_GT(hi - lo, r.size.x * 0.5);
  }
  // Hidden, the previews draw nothing more.
  const uint64_t drawn = arsenal->preview(0)->frames_drawn();
  arsenal->close();
  draw_screen();
  EXPECT_EQ(arsenal->preview(0)->frames_drawn(), drawn);
}

// The paused hall behind the chooser is drawn once and then shown from its last picture while
// the previews sway on; that frame is the one drawing the hall afresh gives.
TEST_F(ArsenalRender, TheHallBehindIsShownFromItsLastPictureWhileThePreviewsSway) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({2, 2, 2}, {0, 0, 0}, Material::unshaded({1, 1, 1, 1}));
  scene_->set_paused(true);
  Pixels shown;
  for (int i = 0; i < 4; ++i) {
    scene_->step();
    shown = draw_screen();
  }
  EXPECT_GE(renderer_->still_frames(), 1u);
  const uint64_t previews = arsenal->preview(0)->frames_drawn();
  const uint64_t still = renderer_->still_frames();
  world().set_still(false);  // the same moment, the hall drawn again
  const Pixels drawn = draw_screen();
  EXPECT_EQ(renderer_->still_frames(), still);
  EXPECT_EQ(arsenal->preview(0)->frames_drawn(), previews + 1);
  EXPECT_TRUE(shown.rgba == drawn.rgba);
  // The box shows dimmed through the gap under the tiles.
  EXPECT_GT(drawn.brightness(SW / 2, 470), 20.0f);
  EXPECT_LT(drawn.brightness(SW / 2, 470), 100.0f);
}
