#pragma once
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <span>
#include <vector>

#include "platform/net/byte_reader.h"
#include "platform/net/byte_writer.h"

class LanEntity;

/// The bytes of one `_s_snap` call, little-endian: the host's tick number (u32), then entity
/// blocks to the end. A block is the entity id (u32), its body count n (u8), its visibility mask
/// (u32) and n body records of 20 bytes: the world position as three f32, the rotation's
/// quaternion x, y, z, w as four s16 of the component times 32767.
///
/// The writer turns a snapshot into its chunks: the host's registry walked in id order, every
/// entity that is due written, a new chunk (same tick number) begun whenever the next block would
/// take the open one past `CHUNK` bytes. The reader takes one chunk apart.
class LanSnapshotChunk {
 public:
  /// Largest chunk in bytes: each then fits one unfragmented datagram on a LAN, headers included.
  static constexpr size_t CHUNK = 1100;
  static constexpr size_t HEADER_BYTES = 4;
  static constexpr size_t BLOCK_BYTES = 9;
  static constexpr size_t BODY_BYTES = 20;
  /// A quaternion component of 1 is written as this.
  static constexpr float QUAT_SCALE = 32767.0f;

  /// Bytes of a block of `bodies` bodies: 329 for a whole ragdoll, 49 for a player, 29 for one body.
  static constexpr size_t block_bytes(size_t bodies) { return BLOCK_BYTES + BODY_BYTES * bodies; }
  /// A component clamped to -1..1, times 32767, rounded to nearest.
  static int16_t quat_to_wire(float component);

  // ---- writing
  /// The chunks of one snapshot: every entity of `entities` (in id order) that is due at
  /// snapshot number `snapshot` is read and written, and what was written becomes its last sent.
  /// Returns the chunks (only those holding a block); they stay valid until the next call.
  std::span<const ByteWriter> write(uint32_t tick, uint64_t snapshot, std::span<LanEntity> entities);
  /// Begins a snapshot's chunks by hand (the tests' own blocks).
  void begin(uint32_t tick);
  /// Appends one block, closing the open chunk first when the block would take it past `CHUNK`
  /// bytes and it already holds one. `xf` holds seven numbers a body.
  void add(uint32_t id, uint32_t mask, std::span<const float> xf);
  /// The chunks so far that hold a block (the open one among them).
  std::span<const ByteWriter> chunks() const;

  // ---- reading
  /// One body as read back: the rotation is the components divided by 32767, normalised.
  struct Body {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  /// One block as read back; its bodies are `bodies[first, first + count)` of the `Read`.
  struct Block {
    uint32_t id = 0;
    uint32_t mask = 0;
    size_t count = 0;
    size_t first = 0;
  };
  /// A chunk as read back (its buffers are reused by the next read into it).
  struct Read {
    uint32_t tick = 0;
    std::vector<Block> blocks;
    std::vector<Body> bodies;
  };
  /// What the reader dropped: chunks shorter than their tick number, and blocks that ran past
  /// their chunk's end (which ends the chunk; the blocks before it stand).
  struct Dropped {
    uint64_t short_chunks = 0;
    uint64_t torn_blocks = 0;
  };
  /// Reads a chunk into `out`; false (and counted) when it is shorter than 4 bytes.
  static bool read(std::span<const uint8_t> bytes, Read& out, Dropped& dropped);

 private:
  void _open_chunk();

  uint32_t tick_ = 0;
  /// The chunks of the snapshot being written, the last one open; kept with their capacity
  /// from snapshot to snapshot, so a steady stream allocates nothing.
  std::vector<ByteWriter> chunks_;
  size_t used_ = 0;
  size_t blocks_in_open_ = 0;
  std::vector<float> xf_;  // scratch of one entity's read
};
