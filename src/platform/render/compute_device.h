#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/render/compute_list.h"
#include "platform/render/shader.h"

class GpuImage;
class Object;

/// Texel layouts of storage images.
enum class StorageFormat { RGBA32F, R32F };

/// The optional GPU compute facility: compute programs, storage images and buffers, ordered
/// dispatch lists and asynchronous read-back. Game code reaches it through its world
/// (`RenderWorld::compute()`), which is null when there is none (no GPU renderer, the 3.3
/// level, or compute switched off); callers then take their fallback paths.
///
/// Everything runs on the main thread and nothing waits for the GPU: work is queued, and what
/// is read back arrives later as a deferred call. Operations that are refused (an unknown
/// resource, a range outside it, a wrong size) return the reason and change nothing; "" means
/// done. Resources are zero-filled when made and freed when asked, in the order asked.
class ComputeDevice {
 public:
  /// Uniform block binding of the 48 bytes of each dispatch: programs declare
  /// `layout(std140, binding = 12) uniform Push { ... };`.
  static constexpr int PUSH_BINDING = 12;
  /// Storage slots a list may bind (images and buffers share the numbering).
  static constexpr int MAX_SLOTS = 16;

  /// What a read delivers: the bytes, and the token the caller gave with the request.
  using ReadDone = std::function<void(std::span<const uint8_t> bytes, uint64_t token)>;

  virtual ~ComputeDevice() = default;

  /// Builds the compute program of the file at `path` ("shaders/blood_film" reads
  /// shaders/blood_film.glsl, as `Shader::load` does). The file is compiled with
  /// `COMPUTE_STAGE` defined, so one file may also hold a surface program (the compute part
  /// inside `#ifdef COMPUTE_STAGE`). 0 with `error` set when the file is missing or does not
  /// build.
  ComputeRid load_program(const std::string& path, std::string* error = nullptr);
  /// The same, with `defines` put before the file's text (see `Shader::load`).
  ComputeRid load_program(const std::string& path, const std::vector<Shader::Define>& defines,
                          std::string* error = nullptr);
  /// Builds a compute program from `source` (compile and link errors go to `error` and the
  /// shader's `error()`); 0 when it does not build.
  virtual ComputeRid build_program(const Shader& source, std::string* error = nullptr) = 0;

  /// A storage image of `width` x `height` texels, zero-filled; 0 for a size below 1.
  virtual ComputeRid create_image(int width, int height, StorageFormat format) = 0;
  /// A storage buffer of `bytes` bytes, zero-filled; 0 for a size of 0.
  virtual ComputeRid create_buffer(size_t bytes) = 0;

  /// Replaces the whole image by `bytes` (rows from the top, width x height texels).
  virtual std::string upload_image(ComputeRid image, std::span<const uint8_t> bytes) = 0;
  /// Copies all of `from` into `to` (same size and format).
  virtual std::string copy_image(ComputeRid from, ComputeRid to) = 0;
  /// Sets every texel of the image to zero.
  virtual std::string clear_image(ComputeRid image) = 0;
  /// Writes `bytes` into the buffer at `offset`: only those bytes travel.
  virtual std::string upload_buffer(ComputeRid buffer, size_t offset, std::span<const uint8_t> bytes) = 0;
  /// Sets `bytes` bytes of the buffer from `offset` to zero.
  virtual std::string zero_buffer(ComputeRid buffer, size_t offset, size_t bytes) = 0;

  /// Runs a list: binds its program and resources, then its dispatches in order, each with its
  /// 48 bytes and followed by a memory barrier. A dispatch with a zero group count is skipped; a
  /// list whose program is missing (it did not build) does nothing.
  virtual std::string submit(const ComputeList& list) = 0;

  /// Asks for `bytes` bytes of the buffer from `offset`. The call returns at once; `done` runs
  /// later on the main thread as a deferred call, unless `owner` (may be null) is gone by then.
  virtual std::string read_buffer(ComputeRid buffer, size_t offset, size_t bytes, const Object* owner,
                                  uint64_t token, ReadDone done) = 0;
  /// Asks for the whole image (rows from the top), delivered as `read_buffer` delivers.
  virtual std::string read_image(ComputeRid image, const Object* owner, uint64_t token, ReadDone done) = 0;
  /// Hands finished reads to their callers; never waits. Run every frame and every tick.
  virtual void poll() = 0;
  /// Reads asked for and not yet handed over.
  virtual size_t pending_reads() const = 0;

  /// The image wrapped so that materials, custom shader uniforms and texture rectangles take it
  /// as they take an `Image` (the same object for every call); null for an unknown image.
  virtual std::shared_ptr<GpuImage> image_texture(ComputeRid image) = 0;

  /// Frees a program, image or buffer; its id is never valid again (a wrapped image then shows
  /// nothing).
  virtual std::string free(ComputeRid resource) = 0;
  /// Whether `resource` names something that exists.
  virtual bool exists(ComputeRid resource) const = 0;
};
