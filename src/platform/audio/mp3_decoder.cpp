#include "platform/audio/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
struct HandleDeleter {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Memory reader handed to libmpg123 so that it can seek: with a seekable input it reads the
// encoder's gapless tag and trims the padding the encoder put around the sound.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;

  static mpg123_ssize_t read(void* self, void* buf, size_t count) {
    auto* r = static_cast<MemoryReader*>(self);
    const size_t n = std::min(count, r->bytes->size() - r->at);
    std::memcpy(buf, r->bytes->data() + r->at, n);
    r->at += n;
    return mpg123_ssize_t(n);
  }
  static off_t seek(void* self, off_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(self);
    const off_t size = off_t(r->bytes->size());
    off_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? off_t(r->at) + offset : size + offset;
    if (to < 0 || to > size) return -1;
    r->at = size_t(to);
    return to;
  }
};
}  // namespace

std::string Mp3Decoder::decode(const std::vector<uint8_t>& bytes, DecodedAudio& out) {
  static std::once_flag init_once;
  std::call_once(init_once, [] { mpg123_init(); });

  int err = MPG123_OK;
  Handle h(mpg123_new(nullptr, &err));
  if (!h) return std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(err);
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  // Ask for 16-bit output whatever the file holds; mpg123 converts.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i)
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  MemoryReader reader{&bytes};
  if (mpg123_replace_reader_handle(h.get(), &MemoryReader::read, &MemoryReader::seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(h.get(), &reader) != MPG123_OK)
    return std::string("cannot open MP3 data: ") + mpg123_strerror(h.get());

  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK) return "not MP3 audio";
  // The format is fixed from here on, so a later frame cannot change it under us.
  mpg123_format_none(h.get());
  mpg123_format(h.get(), rate, channels, encoding);

  out.samples.clear();
  unsigned char buf[16384];
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(h.get(), buf, sizeof buf, &done);
    const size_t old = out.samples.size();
    out.samples.resize(old + done / 2);
    std::memcpy(out.samples.data() + old, buf, done - done % 2);
    if (r == MPG123_DONE) break;
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) {
      if (!out.samples.empty()) break;  // a damaged tail: keep what decoded
      return std::string("cannot decode MP3 data: ") + mpg123_strerror(h.get());
    }
  }
  mpg123_close(h.get());
  if (out.samples.empty()) return "no audio in the MP3 data";
  out.channels = channels;
  out.mix_rate = int(rate);
  return "";
}
