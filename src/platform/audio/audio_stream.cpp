/*
 * Builds sound streams, either from samples in memory or from a file. `load` reads the file, picks
 * a decoder by content and passes the result to `from_pcm16`, the one place that constructs a
 * stream, so its checks cover both routes.
 */
#include "platform/audio/audio_stream.h"

#include <filesystem>

#include "platform/audio/mp3_decoder.h"
#include "platform/audio/wav_decoder.h"
#include "platform/storage/atomic_file.h"

AudioStream::AudioStream(std::vector<int16_t> samples, int channels, int mix_rate)
    : samples_(std::move(samples)), channels_(channels), mix_rate_(mix_rate) {}

std::shared_ptr<AudioStream> AudioStream::from_pcm16(std::vector<int16_t> samples, int channels,
                                                     int mix_rate) {
  if (channels < 1 || channels > 2) return nullptr;
  if (mix_rate < MIN_MIX_RATE || mix_rate > MAX_MIX_RATE) return nullptr;
  // Seven samples in stereo become six, so the stream holds whole frames.
  samples.resize(samples.size() - samples.size() % size_t(channels));
  return std::shared_ptr<AudioStream>(new AudioStream(std::move(samples), channels, mix_rate));
}

std::string AudioStream::load(const std::string& path, std::shared_ptr<AudioStream>& out) {
  // Only a regular file is read: a folder or a FIFO under a sound's name is reported like a
  // missing file instead of throwing or blocking.
  std::error_code ec;
  // `status` follows symbolic links, so a link to a regular file passes.
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return "cannot open " + path;
  if (!std::filesystem::is_regular_file(st)) return path + ": not a regular file";
  std::string text;
  if (!AtomicFile::read(path, text)) return "cannot read " + path;
  const std::vector<uint8_t> bytes(text.begin(), text.end());

  DecodedAudio decoded;
  std::string err;
  // Whatever is not WAV goes to the MP3 decoder, so the error for an unknown format comes from
  // there.
  if (WavDecoder::looks_like_wav(bytes)) {
    err = WavDecoder::decode(bytes, decoded);
  } else {
    err = Mp3Decoder::decode(bytes, decoded);
  }
  if (!err.empty()) return path + ": " + err;
  auto stream = from_pcm16(std::move(decoded.samples), decoded.channels, decoded.mix_rate);
  if (!stream) return path + ": unsupported channel count or rate";
  out = std::move(stream);
  return "";
}
