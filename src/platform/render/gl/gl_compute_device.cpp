/*
 * Keeps compute programs, images and buffers behind numeric ids and runs dispatch lists over them.
 * `init` reads the device limits that `submit` later checks against, so it comes first. Most
 * operations look the id up, check sizes, and return an error text, empty on success, before
 * touching GL. Reads never wait: the data is copied to a staging buffer, a fence is queued behind
 * the copy, and `poll`, called regularly, hands over whatever has finished. The GL context must be
 * current throughout, the destructor included.
 */
#include "platform/render/gl/gl_compute_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "platform/render/gpu_image.h"
#include "platform/render/shader.h"
#include "platform/scene/scene.h"

namespace {
// The three helpers below have to agree for each format, since storage, transfers and image
// bindings combine them; a new format needs a case in all of them.
GLenum internal_format(StorageFormat f) {
  return f == StorageFormat::RGBA32F ? GL_RGBA32F : GL_R32F;
}
GLenum pixel_format(StorageFormat f) {
  return f == StorageFormat::RGBA32F ? GL_RGBA : GL_RED;
}
size_t texel_bytes(StorageFormat f) {
  return f == StorageFormat::RGBA32F ? 16 : 4;
}
// Whether [offset, offset + bytes) lies within `size` bytes, without overflowing.
bool within(size_t offset, size_t bytes, size_t size) {
  // The subtraction runs only once offset <= size holds, so it cannot wrap. For 20 bytes at 90 in
  // a buffer of 100, 20 <= 10 fails; offset 200 already fails the first test.
  return offset <= size && bytes <= size - offset;
}
std::string id_text(ComputeRid rid) {
  return std::to_string(rid);
}
}  // namespace

// Reads still in flight are dropped without calling their callbacks.
GlComputeDevice::~GlComputeDevice() {
  for (Read& r : reads_) glDeleteSync(static_cast<GLsync>(r.fence));
  for (const Read& r : reads_) glDeleteBuffers(1, &r.staging);
  for (auto& [buffer, cap] : spare_staging_) glDeleteBuffers(1, &buffer);
  // Freed in the order they were made.
  std::vector<ComputeRid> ids;
  // The ids are copied out first because `free` erases from the map being walked.
  for (const auto& [rid, r] : resources_) ids.push_back(rid);
  std::sort(ids.begin(), ids.end());
  for (ComputeRid rid : ids) free(rid);
  if (push_buffer_) glDeleteBuffers(1, &push_buffer_);
}

std::string GlComputeDevice::init() {
  if (epoxy_gl_version() < 43 && !epoxy_has_gl_extension("GL_ARB_compute_shader"))
    return "the context has no compute programs";
  GLint align = 256;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
  const size_t a = size_t(std::max(align, 16));
  // Rounds the parameter block up to the uniform offset alignment, which glBindBufferRange demands
  // of each offset. With an alignment of 256, a block of 128 bytes would take a step of 256. The
  // floor of 16 above also rules out a division by zero.
  push_stride_ = (ComputeList::PUSH_BYTES + a - 1) / a * a;
  glGetIntegerv(GL_MAX_IMAGE_UNITS, &max_image_units_);
  glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &max_storage_bindings_);
  for (int i = 0; i < 3; ++i) glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, GLuint(i), &max_groups_[i]);
  // Without this, `clear_image` uploads zeros instead.
  clear_texture_ = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_clear_texture");
  glGenBuffers(1, &push_buffer_);
  return "";
}

// An id of another kind counts as unknown, so a buffer id passed where an image is expected gives
// an error and not a wrong GL call.
GlComputeDevice::Resource* GlComputeDevice::find(ComputeRid rid, Kind kind) {
  auto it = resources_.find(rid);
  return it != resources_.end() && it->second.kind == kind ? &it->second : nullptr;
}

// Ids count up and are not handed out again after `free`, so a stale one fails its lookup instead
// of reaching a newer resource.
ComputeRid GlComputeDevice::add(Resource r) {
  const ComputeRid rid = next_id_++;
  resources_.emplace(rid, std::move(r));
  return rid;
}

// ---- programs ------------------------------------------------------------------------------

ComputeRid GlComputeDevice::build_program(const Shader& source, std::string* error) {
  // A file that starts with its own version line keeps it; the stage define follows it.
  std::string text = source.source();
  std::string head = "#version 430 core\n";
  int first_line = 1;  // so that messages name the file's own lines
  if (text.rfind("#version", 0) == 0) {
    const size_t eol = text.find('\n');
    head = text.substr(0, eol == std::string::npos ? text.size() : eol + 1);
    text = eol == std::string::npos ? std::string() : text.substr(eol + 1);
    first_line = 2;
  }
  // GLSL wants the version directive before the define, so the define goes in between. The #line
  // then undoes the shift: the text after a file's own version line is numbered from 2, and a file
  // without one from 1.
  const std::string full = head + "#define COMPUTE_STAGE\n#line " + std::to_string(first_line) + "\n" + text;
  const char* src = full.c_str();
  const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  std::string err;
  auto log_of = [](GLuint id, bool program) {
    GLint n = 0;
    program ? glGetProgramiv(id, GL_INFO_LOG_LENGTH, &n) : glGetShaderiv(id, GL_INFO_LOG_LENGTH, &n);
    // The reported length counts the closing NUL and may be 0, hence at least one character here
    // and the cut at the first NUL below.
    std::string log(size_t(std::max(n, 1)), '\0');
    program ? glGetProgramInfoLog(id, n, nullptr, log.data())
            : glGetShaderInfoLog(id, n, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
  };
  GLuint program = 0;
  if (!ok) {
    err = "compile: " + log_of(shader, false);
  } else {
    program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      err = "link: " + log_of(program, true);
      glDeleteProgram(program);
      program = 0;
    }
  }
  // After a link the shader is still attached, so GL only marks it and frees it together with the
  // program; after a failed compile it goes at once.
  glDeleteShader(shader);
  // Runs on success as well, with an empty text.
  source.set_error(err);
  if (!program) {
    if (error) *error = "compute program " + source.name() + ": " + err;
    // 0 stands for "no resource" here, as in `create_image` and `create_buffer`.
    return 0;
  }
  Resource r;
  r.kind = Kind::PROGRAM;
  r.name = program;
  return add(std::move(r));
}

// ---- images and buffers ----------------------------------------------------------------------

ComputeRid GlComputeDevice::create_image(int width, int height, StorageFormat format) {
  if (width < 1 || height < 1) return 0;
  Resource r;
  r.kind = Kind::IMAGE;
  r.width = width;
  r.height = height;
  r.format = format;
  // The exact size that `upload_image` insists on: 64 x 64 in RGBA32F is 64 * 64 * 16 = 65536
  // bytes.
  r.bytes = size_t(width) * size_t(height) * texel_bytes(format);
  glGenTextures(1, &r.name);
  glBindTexture(GL_TEXTURE_2D, r.name);
  // Immutable storage with a single level; its contents are undefined until the clear below, which
  // needs the id and so follows `add`.
  glTexStorage2D(GL_TEXTURE_2D, 1, internal_format(format), width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  const ComputeRid rid = add(std::move(r));
  clear_image(rid);
  return rid;
}

ComputeRid GlComputeDevice::create_buffer(size_t bytes) {
  if (bytes == 0) return 0;
  Resource r;
  r.kind = Kind::BUFFER;
  r.bytes = bytes;
  glGenBuffers(1, &r.name);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.name);
  glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_COPY);
  // Null data fills with zeros; the store made above starts out undefined.
  glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  return add(std::move(r));
}

std::string GlComputeDevice::upload_image(ComputeRid image, std::span<const uint8_t> bytes) {
  Resource* r = find(image, Kind::IMAGE);
  if (!r) return "upload to unknown image " + id_text(image);
  // GL reads as many bytes as the image size implies, whatever the span holds, so a shorter span
  // would be read past its end.
  if (bytes.size() != r->bytes)
    return "upload of " + std::to_string(bytes.size()) + " bytes to an image of " + std::to_string(r->bytes);
  glBindTexture(GL_TEXTURE_2D, r->name);
  // Texels are 4 or 16 bytes, so every row is a multiple of 4 and the data is taken as tightly
  // packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r->width, r->height, pixel_format(r->format), GL_FLOAT,
                  bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return "";
}

std::string GlComputeDevice::copy_image(ComputeRid from, ComputeRid to) {
  Resource* a = find(from, Kind::IMAGE);
  Resource* b = find(to, Kind::IMAGE);
  if (!a || !b) return "copy between unknown images " + id_text(from) + " and " + id_text(to);
  if (a->width != b->width || a->height != b->height || a->format != b->format)
    return "copy between images of different size or format";
  // Tested after the lookup, so an unknown id is still reported. GL leaves a copy of a region onto
  // itself undefined.
  if (from == to) return "";
  glCopyImageSubData(a->name, GL_TEXTURE_2D, 0, 0, 0, 0, b->name, GL_TEXTURE_2D, 0, 0, 0, 0, a->width,
                     a->height, 1);
  return "";
}

std::string GlComputeDevice::clear_image(ComputeRid image) {
  Resource* r = find(image, Kind::IMAGE);
  if (!r) return "clear of unknown image " + id_text(image);
  if (clear_texture_) {
    glClearTexImage(r->name, 0, pixel_format(r->format), GL_FLOAT, nullptr);
    return "";
  }
  // Sized from the image itself, so the length check in `upload_image` holds.
  const std::vector<uint8_t> zeros(r->bytes, 0);
  return upload_image(image, zeros);
}

std::string GlComputeDevice::upload_buffer(ComputeRid buffer, size_t offset, std::span<const uint8_t> bytes) {
  Resource* r = find(buffer, Kind::BUFFER);
  if (!r) return "upload to unknown buffer " + id_text(buffer);
  if (!within(offset, bytes.size(), r->bytes))
    return "upload of " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
           " outside a buffer of " + std::to_string(r->bytes);
  // An empty range succeeds anywhere up to and including the end of the buffer.
  if (bytes.empty()) return "";
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, r->name);
  glBufferSubData(GL_SHADER_STORAGE_BUFFER, GLintptr(offset), GLsizeiptr(bytes.size()), bytes.data());
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  return "";
}

std::string GlComputeDevice::zero_buffer(ComputeRid buffer, size_t offset, size_t bytes) {
  Resource* r = find(buffer, Kind::BUFFER);
  if (!r) return "zeroing of unknown buffer " + id_text(buffer);
  if (!within(offset, bytes, r->bytes))
    return "zeroing of " + std::to_string(bytes) + " bytes at " + std::to_string(offset) +
           " outside a buffer of " + std::to_string(r->bytes);
  if (bytes == 0) return "";
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, r->name);
  // A one-byte format lets any offset and length through; a wider one would require both to be
  // multiples of its size.
  glClearBufferSubData(GL_SHADER_STORAGE_BUFFER, GL_R8UI, GLintptr(offset), GLsizeiptr(bytes), GL_RED_INTEGER,
                       GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  return "";
}

// ---- dispatch lists ----------------------------------------------------------------------------

std::string GlComputeDevice::submit(const ComputeList& list) {
  const Resource* program = find(list.program(), Kind::PROGRAM);
  // A list whose program id is 0 counts as nothing to do and succeeds; any other id that is not a
  // program is an error.
  if (!program) return list.program() ? "list with unknown program " + id_text(list.program()) : "";
  // Check every binding before anything is bound, so a bad list changes nothing.
  for (const ComputeList::Binding& b : list.bindings()) {
    auto it = resources_.find(b.resource);
    if (it == resources_.end() || it->second.kind == Kind::PROGRAM)
      return "list binds unknown resource " + id_text(b.resource) + " at slot " + std::to_string(b.slot);
    // Images and storage buffers have separate slot ranges in GL, so each is held to its own
    // device limit as well as to MAX_SLOTS.
    const int limit = it->second.kind == Kind::IMAGE ? max_image_units_ : max_storage_bindings_;
    if (b.slot < 0 || b.slot >= std::min(limit, MAX_SLOTS))
      return "slot " + std::to_string(b.slot) + " is beyond what the device binds";
  }
  // The parameters of all dispatches travel in one upload.
  const auto& dispatches = list.dispatches();
  // One stride per dispatch, so with a stride of 256 the third block starts at 512. The buffer is
  // at least one stride long even without dispatches, and the bytes between blocks are zero.
  push_scratch_.assign(std::max<size_t>(dispatches.size(), 1) * push_stride_, 0);
  for (size_t i = 0; i < dispatches.size(); ++i)
    std::copy(dispatches[i].push.begin(), dispatches[i].push.end(),
              reinterpret_cast<std::byte*>(push_scratch_.data() + i * push_stride_));
  glBindBuffer(GL_UNIFORM_BUFFER, push_buffer_);
  // Replaces the whole store, so dispatches of an earlier list that are still running keep their
  // own parameters.
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(push_scratch_.size()), push_scratch_.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  glUseProgram(program->name);
  // The lookup by `at` cannot fail, as every id was found in the check above.
  for (const ComputeList::Binding& b : list.bindings()) {
    const Resource& r = resources_.at(b.resource);
    if (r.kind == Kind::IMAGE)
      glBindImageTexture(GLuint(b.slot), r.name, 0, GL_FALSE, 0, GL_READ_WRITE, internal_format(r.format));
    else
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(b.slot), r.name);
  }
  std::string skipped;
  for (size_t i = 0; i < dispatches.size(); ++i) {
    const uint32_t* g = dispatches[i].groups;
    // Zero groups along any axis means no work and is not reported.
    if (g[0] == 0 || g[1] == 0 || g[2] == 0) continue;
    if (g[0] > uint32_t(max_groups_[0]) || g[1] > uint32_t(max_groups_[1]) ||
        g[2] > uint32_t(max_groups_[2])) {
      // The remaining dispatches still run; if several are too large, the text names the last of
      // them.
      skipped = "dispatch " + std::to_string(i) + " asks for more groups than the device runs";
      continue;
    }
    glBindBufferRange(GL_UNIFORM_BUFFER, PUSH_BINDING, push_buffer_, GLintptr(i * push_stride_),
                      GLsizeiptr(ComputeList::PUSH_BYTES));
    glDispatchCompute(g[0], g[1], g[2]);
    // Whatever reads the results next (a dispatch, a copy, a texture fetch) sees them.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, PUSH_BINDING, 0);
  glUseProgram(0);
  return skipped;
}

// ---- read-back --------------------------------------------------------------------------------

unsigned GlComputeDevice::take_staging(size_t bytes) {
  // Takes the first spare that is large enough, so the buffer may be larger than asked for; the
  // read carries its own byte count for that reason.
  for (size_t i = 0; i < spare_staging_.size(); ++i) {
    if (spare_staging_[i].second < bytes) continue;
    const unsigned b = spare_staging_[i].first;
    spare_staging_.erase(spare_staging_.begin() + long(i));
    return b;
  }
  unsigned b = 0;
  glGenBuffers(1, &b);
  glBindBuffer(GL_COPY_WRITE_BUFFER, b);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // Remembers the real capacity, which `give_back_staging` needs because a read may have used only
  // part of the buffer.
  staging_size_[b] = bytes;
  return b;
}

void GlComputeDevice::give_back_staging(unsigned buffer) {
  // A few staging buffers cover the reads in flight; more than that are let go.
  constexpr size_t kKept = 8;
  if (spare_staging_.size() < kKept) {
    spare_staging_.push_back({buffer, staging_size_[buffer]});
    return;
  }
  staging_size_.erase(buffer);
  glDeleteBuffers(1, &buffer);
}

std::string GlComputeDevice::queue_read(unsigned staging, size_t bytes, const Object* owner, uint64_t token,
                                        ReadDone done) {
  // Has to follow the copy into the staging buffer: the fence signals once all commands queued
  // before it are done.
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sends the queued work on its way, so the fence is reached without anyone waiting for it.
  glFlush();
  // Keeps the owner's id and not its pointer, since the owner may be gone by the time the data
  // arrives; the separate flag tells "had no owner" from "owner has died".
  reads_.push_back(
      {staging, bytes, fence, owner ? owner->id() : ObjectId{}, owner != nullptr, token, std::move(done)});
  return "";
}

std::string GlComputeDevice::read_buffer(ComputeRid buffer, size_t offset, size_t bytes, const Object* owner,
                                         uint64_t token, ReadDone done) {
  Resource* r = find(buffer, Kind::BUFFER);
  if (!r) return "read of unknown buffer " + id_text(buffer);
  // Unlike uploads, an empty read is refused. The checks come before a staging buffer is taken, so
  // a refusal leaves nothing to give back.
  if (bytes == 0 || !within(offset, bytes, r->bytes))
    return "read of " + std::to_string(bytes) + " bytes at " + std::to_string(offset) +
           " outside a buffer of " + std::to_string(r->bytes);
  const unsigned staging = take_staging(bytes);
  glBindBuffer(GL_COPY_READ_BUFFER, r->name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, staging);
  // The data is fixed at this point in the command stream: later writes to the buffer, or freeing
  // it, do not change what the read delivers.
  glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(offset), 0, GLsizeiptr(bytes));
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return queue_read(staging, bytes, owner, token, std::move(done));
}

std::string GlComputeDevice::read_image(ComputeRid image, const Object* owner, uint64_t token,
                                        ReadDone done) {
  Resource* r = find(image, Kind::IMAGE);
  if (!r) return "read of unknown image " + id_text(image);
  const unsigned staging = take_staging(r->bytes);
  // Into a pixel buffer: the call only queues the copy.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, staging);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, r->name);
  // With a pack buffer bound, the null pointer means offset 0 in that buffer. It is unbound
  // afterwards, or later pixel reads into memory would take their pointers as offsets.
  glGetTexImage(GL_TEXTURE_2D, 0, pixel_format(r->format), GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return queue_read(staging, r->bytes, owner, token, std::move(done));
}

void GlComputeDevice::poll() {
  while (!reads_.empty()) {
    Read& r = reads_.front();
    GLint status = GL_UNSIGNALED;
    // Asks for the state without waiting, so a read that is not ready costs one query.
    glGetSynciv(static_cast<GLsync>(r.fence), GL_SYNC_STATUS, 1, nullptr, &status);
    // Fences are reached in the order they were set: the first unfinished one ends the round.
    if (status != GL_SIGNALED) break;
    // Moved out and popped before the callback can run: a callback invoked directly below may
    // queue another read and change the list.
    Read done = std::move(r);
    reads_.pop_front();
    glDeleteSync(static_cast<GLsync>(done.fence));
    const Object* owner = done.owned ? Object::from_id(done.owner) : nullptr;
    // A read whose owner has died is dropped, but its staging buffer returns to the pool.
    if (done.owned && !owner) {
      give_back_staging(done.staging);
      continue;
    }
    std::vector<uint8_t> bytes(done.bytes);
    glBindBuffer(GL_COPY_READ_BUFFER, done.staging);
    // The fence has signalled, so the copy is complete and this need not wait for it.
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(done.bytes), bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    give_back_staging(done.staging);
    if (!done.done) continue;
    // Takes the bytes along by value, because a deferred call runs after this function's locals
    // are gone.
    auto deliver = [fn = std::move(done.done), data = std::move(bytes), token = done.token] {
      fn(data, token);
    };
    // With a main scene the callback is deferred through it together with its owner; without one
    // it runs right here, inside `poll`.
    if (Scene* scene = Scene::main())
      scene->call_deferred(std::move(deliver), owner);
    else
      deliver();
  }
}

// ---- wrapping and freeing ---------------------------------------------------------------------

std::shared_ptr<GpuImage> GlComputeDevice::image_texture(ComputeRid image) {
  Resource* r = find(image, Kind::IMAGE);
  if (!r) return nullptr;
  // Made on first request and then shared, so repeated calls return the same wrapper. The texture
  // itself is still deleted by `free`.
  if (!r->wrapper) {
    r->wrapper = std::make_shared<GpuImage>(
        r->width, r->height, r->format == StorageFormat::RGBA32F ? ImageFormat::RGBAF : ImageFormat::RF);
    r->wrapper->attach(r->name, r->width, r->height);
  }
  return r->wrapper;
}

std::string GlComputeDevice::free(ComputeRid resource) {
  auto it = resources_.find(resource);
  if (it == resources_.end()) return "free of unknown resource " + id_text(resource);
  Resource& r = it->second;
  switch (r.kind) {
    case Kind::PROGRAM:
      glDeleteProgram(r.name);
      break;
    case Kind::IMAGE:
      // Others may hold the shared wrapper beyond this call, so it is detached before its texture
      // name is deleted.
      if (r.wrapper) r.wrapper->detach();
      glDeleteTextures(1, &r.name);
      break;
    case Kind::BUFFER:
      glDeleteBuffers(1, &r.name);
      break;
  }
  // Ends the life of `r` and of the wrapper reference kept here, so it comes after their last use.
  resources_.erase(it);
  return "";
}
