// The workbench's stage on the GL backend: the gun stands left of the middle over the stage's
// background, and a slot's screen position is where the renderer draws its point.
#include <memory>
#include <string>

#include "game/player/player.h"
#include "game/player/slot_card.h"
#include "game/player/workbench.h"
#include "platform/render/render_fixture.h"
#include "platform/ui/control.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/ui_root.h"

class WorkbenchRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    Workbench::_loaded = true;
    Player::builds.fill(GunBuild());
    UiRoot::of(*scene_).set_window_size({W, H});
    bench = root()->make_child<Workbench>(nullptr, true);
    bench->open_on(1);  // the rifle
    // Only the stage: the cards, lines and panels would cover a picture this small.
    for (const auto& c : bench->children())
      if (auto* ctl = dynamic_cast<Control*>(c.get()); ctl && ctl != bench->stage()) ctl->hide();
  }
  void TearDown() override {
    Player::builds.fill(GunBuild());
    RenderFixture::TearDown();
  }
  Pixels draw_ui() {
    DrawList2D list;
    UiRoot::of(*scene_).draw(list);
    return draw(&list);
  }
  static bool background(const glm::ivec4& c) {
    // STAGE_BG (0.075, 0.08, 0.09), which reads (19, 20, 23), lifted a little by the filmic
    // tone mapping of the stage.
    return std::abs(c.x - 23) <= 6 && std::abs(c.y - 24) <= 6 && std::abs(c.z - 27) <= 6 && c.z >= c.x;
  }
  Workbench* bench = nullptr;
};

TEST_F(WorkbenchRender, TheGunStandsLeftOfTheMiddleOverTheStageBackground) {
  const Pixels p = draw_ui();
  dump(p, "workbench_stage");
  EXPECT_GE(bench->stage()->frames_drawn(), 1u);
  EXPECT_TRUE(background(p.at(2, 2))) << p.at(2, 2).x << " " << p.at(2, 2).y << " " << p.at(2, 2).z;
  EXPECT_TRUE(background(p.at(W - 3, H - 3)));
  double sum_x = 0;
  int n = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!background(p.at(x, y))) {
        sum_x += x;
        ++n;
      }
  ASSERT_GT(n, 200) << "the gun shows";
  const double mid = sum_x / n;
  EXPECT_LT(mid, W * 0.47) << "shifted left by the lens";
  EXPECT_GT(mid, W * 0.3);
  // Hidden, the stage draws nothing more.
  const uint64_t drawn = bench->stage()->frames_drawn();
  bench->cancel();
  draw_ui();
  EXPECT_EQ(bench->stage()->frames_drawn(), drawn);
}

TEST_F(WorkbenchRender, SlotScreenIsWhereTheSlotPointIsDrawn) {
  // A marker drawn over everything at each slot's point, in the model's own space.
  auto marker = Material::unshaded({0, 1, 0, 1});
  marker->no_depth_test = true;
  for (const char* slot : {"barrel", "mag", "stock"}) {
    SCOPED_TRACE(slot);
    glm::vec3 at(0.0f);
    for (const auto& [id, pt] : bench->_points)
      if (id == slot) at = pt;
    auto* m = bench->model()->make_child<MeshInstance3D>(
        "Marker", PrimitiveMesh::make(PrimitiveMesh::box(glm::vec3(0.012f)), marker));
    m->set_position(at);
    const Pixels p = draw_ui();
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (const glm::ivec4 c = p.at(x, y); c.y > 200 && c.x < 80 && c.z < 80) {
          sx += x + 0.5;
          sy += y + 0.5;
          ++n;
        }
    ASSERT_GT(n, 0);
    const glm::vec2 want = bench->slot_screen(slot);
    EXPECT_NEAR(sx / n, want.x, 1.0);
    EXPECT_NEAR(sy / n, want.y, 1.0);
    bench->model()->remove_child(m);
  }
}

// Hovering a card lays the accent over that slot's pieces.
TEST_F(WorkbenchRender, TheHoveredSlotIsLitInTheAccent) {
  const glm::vec2 at = bench->slot_screen("mag");
  const glm::ivec4 before = draw_ui().at(int(at.x), int(at.y));
  bench->card("mag")->mouse_entered.emit();
  ASSERT_FALSE(bench->lit_meshes().empty());
  const Pixels p = draw_ui();
  dump(p, "workbench_lit");
  const glm::ivec4 lit = p.at(int(at.x), int(at.y));
  EXPECT_GT(lit.x - lit.z, before.x - before.z + 60) << lit.x << " " << lit.y << " " << lit.z;
}
