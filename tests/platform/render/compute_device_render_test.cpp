// The GPU compute device on the GL backend: programs, storage images and buffers, dispatch
// lists and asynchronous read-back, drawn and read off-screen.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/render/compute_device.h"
#include "platform/render/gpu_image.h"
#include "platform/render/render_fixture.h"
#include "platform/render/shader.h"
#include "platform/ui/texture_rect.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {
struct Push {
  int32_t mode;
  int32_t n;
  int32_t count;
  float k;
};

// 8 x 8 groups over a 16-wide grid: the buffer gets index + 1000 * count, the image
// (x, y, k, 1), or in mode 1 red on its top half and blue below. At the highest slots the blood
// film binds.
constexpr const char* kPattern = R"(
layout(local_size_x = 8, local_size_y = 8) in;
layout(std140, binding = 12) uniform Push { int mode; int n; int count; float k; };
layout(std430, binding = 10) buffer Values { uint values[]; };
layout(rgba32f, binding = 11) uniform image2D picture;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(picture);
  if (p.x >= size.x || p.y >= size.y) return;
  if (mode == 1) {
    imageStore(picture, p, p.y < size.y / 2 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1));
    return;
  }
  uint i = uint(p.y * n + p.x);
  values[i] = i + uint(1000 * count);
  imageStore(picture, p, vec4(p.x, p.y, k, 1.0));
}
)";

// A chain over one buffer: 0 seeds i + 1, 1 doubles, 2 adds `count`, 3 wipes.
constexpr const char* kChain = R"(
layout(local_size_x = 64) in;
layout(std140, binding = 12) uniform Push { int mode; int n; int count; float k; };
layout(std430, binding = 5) buffer Values { uint values[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(n)) return;
  if (mode == 0) values[i] = i + 1u;
  else if (mode == 1) values[i] = values[i] * 2u;
  else if (mode == 2) values[i] = values[i] + uint(count);
  else values[i] = 0u;
}
)";

std::vector<uint32_t> as_words(std::span<const uint8_t> bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}
}  // namespace

class ComputeRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    device_ = world().compute();
    ASSERT_NE(device_, nullptr);
  }

  ComputeRid program(const char* source) {
    std::string err;
    const ComputeRid p = device_->build_program(*Shader::from_source(source, "test"), &err);
    EXPECT_EQ(err, "");
    return p;
  }

  // Frames as the game runs them (drawn, then stepped) until `done` or `frames` have passed;
  // the number of frames it took, or -1.
  template <class F>
  int frames_until(F done, int frames) {
    for (int f = 1; f <= frames; ++f) {
      draw();
      scene_->step();
      if (done()) return f;
    }
    return -1;
  }

  // The bytes of a buffer range, read back as the game would.
  std::vector<uint8_t> read_back(ComputeRid buffer, size_t offset, size_t bytes) {
    std::vector<uint8_t> out;
    bool got = false;
    EXPECT_EQ(device_->read_buffer(buffer, offset, bytes, nullptr, 0,
                                   [&](std::span<const uint8_t> b, uint64_t) {
                                     out.assign(b.begin(), b.end());
                                     got = true;
                                   }),
              "");
    EXPECT_GT(frames_until([&] { return got; }, 3), 0);
    return out;
  }

  ComputeDevice* device_ = nullptr;
};

// A program writes a pattern into a buffer and an RGBA32F image; both reads return at once,
// and their bytes come back with the callers' tokens within three frames.
TEST_F(ComputeRender, PatternComesBackAsynchronouslyWithinThreeFrames) {
  constexpr int kW = 16, kH = 8;
  const ComputeRid prog = program(kPattern);
  const ComputeRid buffer = device_->create_buffer(kW * kH * 4);
  const ComputeRid image = device_->create_image(kW, kH, StorageFormat::RGBA32F);
  ComputeList list;
  list.set_program(prog);
  list.bind(11, image);
  list.bind(10, buffer);
  list.dispatch(Push{0, kW, 7, 0.25f}, kW / 8, kH / 8);
  ASSERT_EQ(device_->submit(list), "");

  std::vector<uint32_t> words;
  std::vector<float> texels;
  uint64_t buffer_token = 0, image_token = 0;
  ASSERT_EQ(device_->read_buffer(buffer, 0, kW * kH * 4, root(), 41,
                                 [&](std::span<const uint8_t> b, uint64_t t) {
                                   words = as_words(b);
                                   buffer_token = t;
                                 }),
            "");
  ASSERT_EQ(device_->read_image(image, root(), 42,
                                [&](std::span<const uint8_t> b, uint64_t t) {
                                  texels.resize(b.size() / 4);
                                  std::memcpy(texels.data(), b.data(), b.size());
                                  image_token = t;
                                }),
            "");
  EXPECT_EQ(device_->pending_reads(), 2u);
  EXPECT_TRUE(words.empty() && texels.empty());  // nothing arrives inside the call

  EXPECT_GT(frames_until([&] { return !words.empty() && !texels.empty(); }, 3), 0);
  EXPECT_EQ(buffer_token, 41u);
  EXPECT_EQ(image_token, 42u);
  ASSERT_EQ(words.size(), size_t(kW * kH));
  for (uint32_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], i + 7000) << i;
  ASSERT_EQ(texels.size(), size_t(kW * kH * 4));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float* t = &texels[size_t(y * kW + x) * 4];
      EXPECT_EQ(t[0], float(x));
      EXPECT_EQ(t[1], float(y));  // rows from the top, as uploaded
      EXPECT_EQ(t[2], 0.25f);
    }
}

// Dispatches run in order, each with its own parameters, each seeing what the one before it
// wrote; a dispatch of zero groups is skipped, and a list whose program failed to build does
// nothing at all.
TEST_F(ComputeRender, ListRunsDispatchesInOrderWithTheirOwnParameters) {
  constexpr int kN = 200;
  const ComputeRid chain = program(kChain);
  const ComputeRid buffer = device_->create_buffer(kN * 4);
  ComputeList list;
  list.set_program(chain);
  list.bind(5, buffer);
  const uint32_t groups = (kN + 63) / 64;
  list.dispatch(Push{0, kN, 0, 0}, groups);
  list.dispatch(Push{3, kN, 0, 0}, 0);  // would wipe everything
  list.dispatch(Push{2, kN, 5, 0}, groups);
  list.dispatch(Push{1, kN, 0, 0}, groups, 1, 0);  // zero along z: skipped too
  list.dispatch(Push{1, kN, 0, 0}, groups);
  ASSERT_EQ(device_->submit(list), "");
  const std::vector<uint32_t> v = as_words(read_back(buffer, 0, kN * 4));
  ASSERT_EQ(v.size(), size_t(kN));
  for (uint32_t i = 0; i < kN; ++i) ASSERT_EQ(v[i], (i + 1 + 5) * 2) << i;

  std::string err;
  const ComputeRid broken =
      device_->build_program(*Shader::from_source("void main() { nope(); }", "broken"), &err);
  EXPECT_EQ(broken, 0u);
  EXPECT_NE(err.find("broken"), std::string::npos) << err;
  ComputeList dead;
  dead.set_program(broken);
  dead.bind(5, buffer);
  dead.dispatch(Push{3, kN, 0, 0}, groups);
  EXPECT_EQ(device_->submit(dead), "");
  EXPECT_EQ(as_words(read_back(buffer, 0, 4))[0], 12u);
}

// A buffer starts at zero; uploads and zeroing touch only their byte range; bad requests are
// refused with a message and change nothing.
TEST_F(ComputeRender, UploadsTouchOnlyTheirRangeAndBadRequestsChangeNothing) {
  const ComputeRid buffer = device_->create_buffer(64);
  const ComputeRid image = device_->create_image(4, 2, StorageFormat::R32F);
  const uint8_t patch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(device_->upload_buffer(buffer, 20, patch), "");
  ASSERT_EQ(device_->zero_buffer(buffer, 22, 2), "");

  const std::vector<uint8_t> eight(8, 0xEE);
  struct Bad {
    const char* what;
    std::string message;
  };
  const Bad bad[] = {
      {"upload past the end", device_->upload_buffer(buffer, 60, eight)},
      {"upload at an offset past the end", device_->upload_buffer(buffer, 65, std::span<const uint8_t>())},
      {"zeroing past the end", device_->zero_buffer(buffer, 0, 65)},
      {"zeroing at a huge offset", device_->zero_buffer(buffer, SIZE_MAX - 2, 8)},
      {"upload to an unknown buffer", device_->upload_buffer(buffer + 100, 0, eight)},
      {"image upload of the wrong size", device_->upload_image(image, eight)},
      {"copy between images of different sizes",
       device_->copy_image(image, device_->create_image(2, 2, StorageFormat::R32F))},
      {"read past the end", device_->read_buffer(buffer, 60, 8, nullptr, 0, nullptr)},
      {"read of nothing", device_->read_buffer(buffer, 0, 0, nullptr, 0, nullptr)},
      {"free of an unknown resource", device_->free(buffer + 100)},
  };
  for (const Bad& b : bad) EXPECT_NE(b.message, "") << b.what;
  EXPECT_EQ(device_->pending_reads(), 0u);

  const std::vector<uint8_t> got = read_back(buffer, 0, 64);
  ASSERT_EQ(got.size(), 64u);
  for (size_t i = 0; i < 64; ++i) {
    const bool patched = i >= 20 && i < 28 && (i < 22 || i >= 24);
    EXPECT_EQ(got[i], patched ? patch[i - 20] : 0) << i;
  }
}

// Images start at zero; a whole-image upload, a copy and a clear each do what they say.
TEST_F(ComputeRender, ImagesUploadCopyAndClear) {
  const ComputeRid a = device_->create_image(3, 2, StorageFormat::R32F);
  const ComputeRid b = device_->create_image(3, 2, StorageFormat::R32F);
  auto read = [&](ComputeRid image) {
    std::vector<float> out;
    bool got = false;
    EXPECT_EQ(device_->read_image(image, nullptr, 0,
                                  [&](std::span<const uint8_t> bytes, uint64_t) {
                                    out.resize(bytes.size() / 4);
                                    std::memcpy(out.data(), bytes.data(), bytes.size());
                                    got = true;
                                  }),
              "");
    EXPECT_GT(frames_until([&] { return got; }, 3), 0);
    return out;
  };
  EXPECT_EQ(read(a), std::vector<float>(6, 0.0f));
  const float values[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(device_->upload_image(a, {reinterpret_cast<const uint8_t*>(values), sizeof(values)}), "");
  ASSERT_EQ(device_->copy_image(a, b), "");
  ASSERT_EQ(device_->clear_image(a), "");
  EXPECT_EQ(read(b), std::vector<float>(values, values + 6));
  EXPECT_EQ(read(a), std::vector<float>(6, 0.0f));
}

// A read whose owner is freed before it arrives is dropped; a freed image shows nothing
// through its wrapper and its id stays invalid.
TEST_F(ComputeRender, ReadsOfAGoneOwnerAreDroppedAndFreedResourcesStayGone) {
  const ComputeRid buffer = device_->create_buffer(16);
  Node* owner = root()->make_child<Node>("Owner");
  bool called = false;
  ASSERT_EQ(device_->read_buffer(buffer, 0, 16, owner, 0,
                                 [&](std::span<const uint8_t>, uint64_t) { called = true; }),
            "");
  root()->remove_child(owner);
  EXPECT_EQ(frames_until([&] { return device_->pending_reads() == 0 && called; }, 3), -1);
  EXPECT_EQ(device_->pending_reads(), 0u);
  EXPECT_FALSE(called);

  const ComputeRid image = device_->create_image(2, 2, StorageFormat::RGBA32F);
  std::shared_ptr<GpuImage> wrapped = device_->image_texture(image);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(device_->image_texture(image), wrapped);
  EXPECT_NE(wrapped->texture(), 0u);
  EXPECT_EQ(device_->free(image), "");
  EXPECT_EQ(wrapped->texture(), 0u);
  EXPECT_FALSE(device_->exists(image));
  EXPECT_NE(device_->clear_image(image), "");
  EXPECT_EQ(device_->image_texture(image), nullptr);
}

// Programs load by path like surface shaders: a file may hold both kinds, a missing file or a
// broken one reports why and yields no program.
TEST_F(ComputeRender, ProgramsLoadByPathAndReportWhatFailed) {
  TempDir dir(false);
  std::filesystem::create_directories(dir.file("shaders"));
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.file("shaders/" + name + ".glsl")) << text;
  };
  write("p7_both",
        std::string("#ifdef COMPUTE_STAGE\n") + kChain +
            "#else\nuniform float tint;\nuniform sampler2D film;\n"
            "void surface(inout Surface s) { s.albedo = texture(film, vec2(0.5, 0.25)).rgb * tint; }\n"
            "#endif\n");
  write("p7_broken",
        "#ifdef COMPUTE_STAGE\nlayout(local_size_x = 1) in;\nvoid main() { undefined_call(); }\n#endif\n");
  Shader::set_search_root(dir.path());
  std::string err;
  const ComputeRid both = device_->load_program("shaders/p7_both", &err);
  EXPECT_NE(both, 0u);
  EXPECT_EQ(err, "");
  EXPECT_EQ(device_->load_program("shaders/p7_missing", &err), 0u);
  EXPECT_NE(err.find("p7_missing"), std::string::npos) << err;
  err.clear();
  EXPECT_EQ(device_->load_program("shaders/p7_broken", &err), 0u);
  EXPECT_NE(err, "");
  EXPECT_NE(Shader::load("shaders/p7_broken")->error(), "");
  Shader::set_search_root("");

  // The surface half of the same file draws, reading a storage image (red over blue, uploaded
  // from the CPU) through its uniform as it would read any image.
  const ComputeRid image = device_->create_image(1, 2, StorageFormat::RGBA32F);
  const float texels[8] = {1, 0, 0, 1, 0, 0, 1, 1};
  ASSERT_EQ(device_->upload_image(image, {reinterpret_cast<const uint8_t*>(texels), sizeof(texels)}), "");
  add_camera({0, 0, 3}, {0, 0, 0});
  auto m = Material::unshaded({1, 1, 1, 1});
  m->shader = Shader::load("shaders/p7_both");
  m->set_uniform("tint", 0.5f);
  m->set_uniform("film", std::shared_ptr<Image>(device_->image_texture(image)));
  add_box({4, 4, 0.1f}, {0, 0, 0}, m);
  const Pixels p = draw();
  EXPECT_TRUE(renderer_->shader_errors().empty());
  EXPECT_NEAR(p.at(W / 2, H / 2).x, 188, 6);  // 0.5 linear, shown in sRGB
  EXPECT_LT(p.at(W / 2, H / 2).z, 20);
}

// A storage image shown by a material and by a texture rectangle, as any image is: red on its
// top half, blue below, with its rows from the top.
TEST_F(ComputeRender, StorageImageShowsThroughAMaterialAndATextureRect) {
  const ComputeRid prog = program(kPattern);
  const ComputeRid image = device_->create_image(8, 8, StorageFormat::RGBA32F);
  ComputeList list;
  list.set_program(prog);
  list.bind(11, image);
  list.dispatch(Push{1, 8, 0, 0}, 1, 1);
  ASSERT_EQ(device_->submit(list), "");
  std::shared_ptr<GpuImage> picture = device_->image_texture(image);

  // The box's front face fills the left half of the frame; the texture rectangle the right.
  add_camera({0, 0, 3}, {0, 0, 0}, 60.0f);
  auto m = Material::unshaded({1, 1, 1, 1});
  m->albedo_texture = picture;
  add_box({10, 10, 0.1f}, {0, 0, 0}, m);
  UiRoot& ui = UiRoot::of(*scene_);
  ui.set_window_size({W, H});
  auto* rect = root()->make_child<TextureRect>(picture);
  rect->set_expand(true);
  rect->set_position({W / 2, 0});
  rect->set_size({W / 2, H});
  DrawList2D list2d;
  ui.draw(list2d);
  const Pixels p = draw(&list2d);
  dump(p, "storage_image");

  // The material: both colours of the image and nothing of the white stand-in.
  int red = 0, blue = 0, white = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W / 2; ++x) {
      const glm::ivec4 c = p.at(x, y);
      red += c.x > 200 && c.z < 40;
      blue += c.z > 200 && c.x < 40;
      white += c.x > 200 && c.z > 200;
    }
  EXPECT_GT(red, W * H / 8);
  EXPECT_GT(blue, W * H / 8);
  EXPECT_EQ(white, 0);
  // The rectangle: red on top, blue at the bottom.
  const glm::ivec4 top = p.at(3 * W / 4, H / 4), bottom = p.at(3 * W / 4, 3 * H / 4);
  EXPECT_GT(top.x, 200);
  EXPECT_LT(top.z, 40);
  EXPECT_GT(bottom.z, 200);
  EXPECT_LT(bottom.x, 40);
}

class ComputeRenderGl33 : public RenderFixture {
 protected:
  FeatureLevel level() const override { return FeatureLevel::GL33; }
};

// At the 3.3 level there is no device, so callers take their fallback paths.
TEST_F(ComputeRenderGl33, NoDeviceAtTheCompatibilityLevel) {
  EXPECT_EQ(world().compute(), nullptr);
  EXPECT_EQ(renderer_->compute(), nullptr);
}

// The renderer option keeps the device off at the full level too; a renderer with it on
// offers one, and none is left once that renderer is gone.
TEST_F(RenderFixture, ComputeDeviceFollowsTheRendererOption) {
  ASSERT_EQ(renderer_->level(), FeatureLevel::GL43);
  EXPECT_NE(world().compute(), nullptr);
  renderer_.reset();
  EXPECT_EQ(world().compute(), nullptr);
  renderer_ = std::make_unique<GlRenderer>();
  renderer_->compute_enabled = false;
  ASSERT_EQ(renderer_->init(), "");
  EXPECT_EQ(world().compute(), nullptr);
  EXPECT_EQ(renderer_->compute(), nullptr);
}
