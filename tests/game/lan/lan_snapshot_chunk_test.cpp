// The snapshot chunk's bytes: the quaternion's rounding, cutting a snapshot into chunks, and the
// reader over what the writer made and over torn bytes.
#include "game/lan/lan_snapshot_chunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/lan/lan_entity.h"
#include "platform/net/byte_writer.h"
#include "platform/random/rng.h"

namespace {
using Chunk = LanSnapshotChunk;

/// `bodies` bodies of seven numbers, each at (k, 2k, 3k) with the identity rotation.
std::vector<float> still_bodies(size_t bodies) {
  std::vector<float> xf;
  // The seven numbers are the position, then the quaternion as x, y, z, w, so the closing 1 is w.
  for (size_t k = 0; k < bodies; ++k) xf.insert(xf.end(), {float(k), 2.0f * k, 3.0f * k, 0, 0, 0, 1});
  return xf;
}

TEST(LanSnapshotChunk, QuaternionComponentsAreClampedScaledAndRounded) {
  struct Case {
    float in;
    int16_t out;
  };
  // The scale is 32767 and halves round away from zero: 0.5 gives 16383.5 and so 16384, and -0.5
  // mirrors it. NaN needs its own rule, since converting it to an integer is undefined.
  for (const Case& c :
       {Case{1.0f, 32767}, Case{-1.0f, -32767}, Case{0.0f, 0}, Case{1.5f, 32767}, Case{-2.0f, -32767},
        Case{0.5f, 16384}, Case{-0.5f, -16384}, Case{0.70710678f, 23170}, Case{NAN, 0}})
    EXPECT_EQ(Chunk::quat_to_wire(c.in), c.out) << c.in;
}

TEST(LanSnapshotChunk, FourWholeRagdollsTakeTwoChunksOf991And333Bytes) {
  Chunk chunk;
  chunk.begin(77);
  const std::vector<float> body = still_bodies(16);
  // A block is a 9-byte header (id 4, body count 1, mask 4) and 20 bytes a body: three 4-byte
  // floats and four 2-byte quaternion components. Sixteen bodies make 9 + 320 = 329.
  for (uint32_t id = 1; id <= 4; ++id) chunk.add(id, 0xFFFF, body);
  const auto chunks = chunk.chunks();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 991u);  // 4 + 3 x 329: a fourth block would make 1,320
  EXPECT_EQ(chunks[1].size(), 333u);
  Chunk::Read read;
  Chunk::Dropped dropped;
  for (const ByteWriter& c : chunks) {
    ASSERT_TRUE(Chunk::read(c.bytes(), read, dropped));
    EXPECT_EQ(read.tick, 77u);  // every chunk of a snapshot carries its tick
  }
  // Each read replaces what the last one left, so after the loop only the second chunk's single
  // block is there.
  EXPECT_EQ(read.blocks.size(), 1u);
  EXPECT_EQ(read.blocks[0].id, 4u);
}

TEST(LanSnapshotChunk, ABlockLargerThanAChunkStillGoesAloneAndAnEmptySnapshotHasNoChunk) {
  Chunk chunk;
  chunk.begin(1);
  EXPECT_TRUE(chunk.chunks().empty());
  chunk.add(1, 1, still_bodies(2));
  chunk.add(2, 1, still_bodies(60));  // 1,209 bytes: a chunk of its own
  chunk.add(3, 1, still_bodies(1));
  const auto chunks = chunk.chunks();
  // Blocks stay in the order they were added. The third takes only 29 bytes and would fit behind
  // the first, but it is not moved ahead of the large one.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1].size(), 4u + Chunk::block_bytes(60));
  EXPECT_EQ(chunks[2].size(), 4u + Chunk::block_bytes(1));
}

TEST(LanSnapshotChunk, TheReaderGivesBackRandomBlocks) {
  Rng rng(12345);
  Chunk chunk;
  // One writer and one reader serve all 50 rounds, so anything begin or read failed to clear would
  // show up in a later round.
  Chunk::Read read;
  Chunk::Dropped dropped;
  for (int round = 0; round < 50; ++round) {
    chunk.begin(uint32_t(round));
    struct Written {
      uint32_t id, mask;
      std::vector<float> xf;
    };
    std::vector<Written> written;
    const int blocks = rng.randi_range(1, 12);
    for (int b = 0; b < blocks; ++b) {
      Written w{uint32_t(rng.randi_range(1, 1'000'000)), uint32_t(rng.randi_range(0, 0xFFFF)), {}};
      // Sixteen bodies at most keep a block at 329 bytes; one too large for a chunk would go out
      // alone and break the size check below. Zero bodies are a valid block.
      const int bodies = rng.randi_range(0, 16);
      for (int k = 0; k < bodies; ++k) {
        glm::quat q(rng.randf_range(-1, 1), rng.randf_range(-1, 1), rng.randf_range(-1, 1),
                    rng.randf_range(-1, 1));
        q = glm::normalize(q);
        w.xf.insert(w.xf.end(), {rng.randf_range(-50, 50), rng.randf_range(-5, 20), rng.randf_range(-50, 50),
                                 q.x, q.y, q.z, q.w});
      }
      chunk.add(w.id, w.mask, w.xf);
      written.push_back(std::move(w));
    }
    // Counts on across the chunks of a round, matching blocks by order because random ids may
    // repeat. The check inside the loop catches a block too many, the one after it a block lost.
    size_t next = 0;
    for (const ByteWriter& c : chunk.chunks()) {
      ASSERT_LE(c.size(), Chunk::CHUNK);
      ASSERT_TRUE(Chunk::read(c.bytes(), read, dropped));
      EXPECT_EQ(read.tick, uint32_t(round));
      for (const Chunk::Block& b : read.blocks) {
        ASSERT_LT(next, written.size());
        const Written& w = written[next++];
        EXPECT_EQ(b.id, w.id);
        EXPECT_EQ(b.mask, w.mask);
        ASSERT_EQ(b.count * LanEntity::XF_NUMBERS, w.xf.size());
        for (size_t k = 0; k < b.count; ++k) {
          // The bodies of all blocks in a chunk lie in one array; first is where this block's run
          // begins.
          const Chunk::Body& got = read.bodies[b.first + k];
          const float* want = w.xf.data() + k * 7;
          EXPECT_EQ(got.position, glm::vec3(want[0], want[1], want[2]));  // floats go as they are
          // The glm constructor takes w first, while the written numbers have it last.
          const glm::quat q(want[6], want[3], want[4], want[5]);
          // q and -q are the same rotation, so the sign of the dot product does not matter. The
          // margin is for the 16-bit rounding; the length check below is tighter, as the reader's
          // result must be of unit length.
          EXPECT_GT(std::fabs(glm::dot(got.rotation, q)), 0.99999f);
          EXPECT_NEAR(glm::length(got.rotation), 1.0f, 1e-6f);
        }
      }
    }
    EXPECT_EQ(next, written.size());
  }
  EXPECT_EQ(dropped.short_chunks, 0u);
  EXPECT_EQ(dropped.torn_blocks, 0u);
}

TEST(LanSnapshotChunk, ATornBlockEndsItsChunkAndAShortChunkIsDropped) {
  Chunk chunk;
  chunk.begin(9);
  chunk.add(1, 3, still_bodies(2));
  chunk.add(2, 3, still_bodies(2));
  // Two blocks of 9 + 40 bytes after the tick make 102 bytes. The cuts below work on this one
  // buffer in turn, and the dropped counters add up from read to read.
  std::vector<uint8_t> bytes = chunk.chunks()[0].bytes();
  Chunk::Read read;
  Chunk::Dropped dropped;

  bytes.pop_back();  // the second block is a byte short
  // A torn block does not fail the read: the whole blocks before it are kept and it is only
  // counted.
  ASSERT_TRUE(Chunk::read(bytes, read, dropped));
  ASSERT_EQ(read.blocks.size(), 1u);
  EXPECT_EQ(read.blocks[0].id, 1u);
  EXPECT_EQ(dropped.torn_blocks, 1u);

  bytes.resize(4 + 9 + 20 + 3);  // the first block's header says two bodies, one is there
  ASSERT_TRUE(Chunk::read(bytes, read, dropped));
  EXPECT_TRUE(read.blocks.empty());
  EXPECT_EQ(dropped.torn_blocks, 2u);

  bytes.resize(6);  // a block header cut short
  ASSERT_TRUE(Chunk::read(bytes, read, dropped));
  EXPECT_EQ(dropped.torn_blocks, 3u);

  bytes.resize(4);  // the tick alone: a chunk with no block
  ASSERT_TRUE(Chunk::read(bytes, read, dropped));
  EXPECT_EQ(read.tick, 9u);
  EXPECT_EQ(dropped.torn_blocks, 3u);

  // Three bytes cannot hold the 4-byte tick, and only this makes the read itself fail.
  bytes.resize(3);
  EXPECT_FALSE(Chunk::read(bytes, read, dropped));
  EXPECT_EQ(dropped.short_chunks, 1u);
}

TEST(LanSnapshotChunk, AZeroQuaternionReadsAsTheIdentity) {
  ByteWriter w;
  w.put_u32(1);
  w.put_u32(5), w.put_u8(1), w.put_u32(1);
  w.put_f32(1), w.put_f32(2), w.put_f32(3);
  // Four zeros have no length to divide by, so plain normalizing would give NaN; the reader has to
  // put the identity in instead.
  for (int c = 0; c < 4; ++c) w.put_s16(0);
  Chunk::Read read;
  Chunk::Dropped dropped;
  ASSERT_TRUE(Chunk::read(w.bytes(), read, dropped));
  ASSERT_EQ(read.bodies.size(), 1u);
  EXPECT_EQ(read.bodies[0].rotation, glm::quat(1, 0, 0, 0));
}
}  // namespace
