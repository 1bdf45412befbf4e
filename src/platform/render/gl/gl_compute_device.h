#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/compute_device.h"
#include "platform/scene/object.h"

/// The compute device on an OpenGL 4.3 context: compute programs, immutable storage textures
/// (image units) and storage buffers (shader storage bindings) at the list's slots, the 48
/// parameter bytes of every dispatch packed into one uniform buffer per list and bound by range,
/// `glMemoryBarrier` after each dispatch. A read copies the range into a staging buffer, sets a
/// fence and returns; `poll` checks the fences without waiting and fetches only what the GPU
/// has finished.
class GlComputeDevice : public ComputeDevice {
 public:
  GlComputeDevice() = default;
  ~GlComputeDevice() override;
  GlComputeDevice(const GlComputeDevice&) = delete;
  GlComputeDevice& operator=(const GlComputeDevice&) = delete;

  /// Reads the context's limits; "" when compute works on it.
  std::string init();

  ComputeRid build_program(const Shader& source, std::string* error = nullptr) override;
  ComputeRid create_image(int width, int height, StorageFormat format) override;
  ComputeRid create_buffer(size_t bytes) override;
  std::string upload_image(ComputeRid image, std::span<const uint8_t> bytes) override;
  std::string copy_image(ComputeRid from, ComputeRid to) override;
  std::string clear_image(ComputeRid image) override;
  std::string upload_buffer(ComputeRid buffer, size_t offset, std::span<const uint8_t> bytes) override;
  std::string zero_buffer(ComputeRid buffer, size_t offset, size_t bytes) override;
  std::string submit(const ComputeList& list) override;
  std::string read_buffer(ComputeRid buffer, size_t offset, size_t bytes, const Object* owner, uint64_t token,
                          ReadDone done) override;
  std::string read_image(ComputeRid image, const Object* owner, uint64_t token, ReadDone done) override;
  void poll() override;
  size_t pending_reads() const override { return reads_.size(); }
  std::shared_ptr<GpuImage> image_texture(ComputeRid image) override;
  std::string free(ComputeRid resource) override;
  bool exists(ComputeRid resource) const override { return resources_.count(resource) > 0; }

 private:
  enum class Kind { PROGRAM, IMAGE, BUFFER };
  struct Resource {
    Kind kind = Kind::BUFFER;
    unsigned name = 0;  // GL program, texture or buffer
    int width = 0, height = 0;
    StorageFormat format = StorageFormat::RGBA32F;
    size_t bytes = 0;  // buffers and images: the size of the contents
    std::shared_ptr<GpuImage> wrapper;
  };
  struct Read {
    unsigned staging;
    size_t bytes;
    void* fence;  // GLsync
    ObjectId owner;
    bool owned;
    uint64_t token;
    ReadDone done;
  };

  Resource* find(ComputeRid rid, Kind kind);
  ComputeRid add(Resource r);
  unsigned take_staging(size_t bytes);
  void give_back_staging(unsigned buffer);
  std::string queue_read(unsigned staging, size_t bytes, const Object* owner, uint64_t token, ReadDone done);

  std::unordered_map<ComputeRid, Resource> resources_;
  ComputeRid next_id_ = 1;
  std::deque<Read> reads_;
  std::vector<std::pair<unsigned, size_t>> spare_staging_;  // buffer, capacity
  std::unordered_map<unsigned, size_t> staging_size_;
  std::vector<uint8_t> push_scratch_;
  unsigned push_buffer_ = 0;
  size_t push_stride_ = 256;
  int max_image_units_ = 8;
  int max_storage_bindings_ = 8;
  int max_groups_[3] = {65535, 65535, 65535};
  bool clear_texture_ = false;  // glClearTexImage (4.4 or the extension)
};
