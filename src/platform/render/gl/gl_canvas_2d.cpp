/*
 * Turns one interface list into a few indexed draws. `prepare` groups the commands into runs,
 * resolves their textures and fills the vertex and index buffers; `draw(size)` sets the GL state,
 * draws the runs and empties them. Runs, scale and buffer contents are what passes between the
 * two, so a second `prepare` before drawing replaces the first list. `init` has to succeed before
 * the first draw, and the GL context must be current from construction to destruction.
 */
#include "platform/render/gl/gl_canvas_2d.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/render/draw_list_2d.h"
#include "platform/render/gl/gl_shader_sources.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/image.h"

GlCanvas2D::GlCanvas2D() {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The vertex array remembers this index binding, so `prepare` gets it back by binding the array
  // and rebinds only the vertex buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = sizeof(Vertex2D);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, color)));
  glBindVertexArray(0);
}

GlCanvas2D::~GlCanvas2D() {
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ibo_);
}

std::string GlCanvas2D::init(const std::string& header) {
  std::string err = program_.build(header, GlShaderSources::CANVAS_VERTEX, GlShaderSources::CANVAS_FRAGMENT);
  if (!err.empty()) return "interface program: " + err;
  program_.bind_sampler("u_texture", 0);
  return "";
}

int GlCanvas2D::draw(const DrawList2D& list, glm::ivec2 size, GlTextureCache& textures) {
  return prepare(list, textures) ? draw(size) : 0;
}

bool GlCanvas2D::prepare(const DrawList2D& list, GlTextureCache& textures) {
  runs_.clear();
  if (list.commands.empty() || list.vertices.empty() || list.indices.empty()) return false;
  scale_ = list.scale;
  const uint32_t max_index = uint32_t(list.indices.size());
  size_t i = 0;
  while (i < list.commands.size()) {
    const DrawCommand2D& first = list.commands[i];
    uint32_t start = first.first_index;
    uint32_t end = start + first.index_count;
    size_t j = i + 1;
    // Merge following commands that continue the same index run with the same state.
    while (j < list.commands.size()) {
      // Commands covering indices 0 to 5 and 6 to 17 with equal state become one run of 18; a gap
      // or a state change starts a new run, which keeps the painting order.
      const DrawCommand2D& c = list.commands[j];
      if (c.texture != first.texture || c.coverage_mask != first.coverage_mask || c.clip != first.clip ||
          c.first_index != end)
        break;
      end += c.index_count;
      ++j;
    }
    i = j;
    // Keeps a run inside the uploaded indices: with 30 of them, a run from 24 to 36 is cut to 6,
    // and one starting at 30 or later is dropped.
    end = std::min(end, max_index);
    if (end <= start) continue;
    const unsigned texture = first.texture ? textures.texture(*first.texture, false) : textures.white();
    runs_.push_back({texture, first.coverage_mask, first.clip * list.scale, start, end - start});
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(Vertex2D)), list.vertices.data(),
               GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * 4), list.indices.data(),
               GL_STREAM_DRAW);
  glBindVertexArray(0);
  return !runs_.empty();
}

int GlCanvas2D::draw(glm::ivec2 size) {
  if (runs_.empty()) return 0;
  glBindVertexArray(vao_);
  program_.use();
  program_.set("u_screen", glm::vec2(size));
  program_.set("u_scale", scale_);
  glViewport(0, 0, size.x, size.y);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  glActiveTexture(GL_TEXTURE0);
  int calls = 0;
  for (const Run& run : runs_) {
    const glm::vec4& clip = run.clip;
    // Rounds outwards so that partly covered pixels stay in: x 10.4 with width 5.2 gives 10 to 16.
    const int x0 = std::clamp(int(std::floor(clip.x)), 0, size.x);
    const int y0 = std::clamp(int(std::floor(clip.y)), 0, size.y);
    const int x1 = std::clamp(int(std::ceil(clip.x + clip.z)), 0, size.x);
    const int y1 = std::clamp(int(std::ceil(clip.y + clip.w)), 0, size.y);
    if (x1 <= x0 || y1 <= y0) continue;
    // Scissor boxes count from the bottom: in a window 600 high, a clip ending at y 30 starts at
    // 570.
    glScissor(x0, size.y - y1, x1 - x0, y1 - y0);
    glBindTexture(GL_TEXTURE_2D, run.texture);
    program_.set("u_mask", run.coverage_mask ? 1 : 0);
    glDrawElements(GL_TRIANGLES, GLsizei(run.index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(size_t(run.first_index) * 4));
    ++calls;
  }
  // Each `prepare` is drawn once; another call without a new one returns 0.
  runs_.clear();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  // Depth clears obey this mask too, so leaving it off would stop the next one from working.
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  return calls;
}
