// sfx_gen: writes the game's own sound assets (effects, interface sound, room tone, music) as
// 16-bit PCM WAV files. Every sound is synthesized from a fixed seed, so a build always
// produces the same bytes.
//
//   sfx_gen OUT_DIR           writes OUT_DIR/sfx/*.wav and OUT_DIR/music/*.wav
//   sfx_gen --list            prints the paths it would write, one a line
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "asset_list.h"
#include "wav_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sfx_gen OUT_DIR | --list\n");
    return 2;
  }
  const std::vector<AssetList::Asset> assets = AssetList::all();
  const std::string arg = argv[1];
  if (arg == "--list") {
    for (const auto& a : assets) std::printf("%s\n", a.path.c_str());
    return 0;
  }

  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path out_dir(arg);
  std::error_code ec;
  for (const char* sub : {"sfx", "music"}) {
    std::filesystem::create_directories(out_dir / sub, ec);
    if (ec) {
      std::fprintf(stderr, "sfx_gen: cannot create %s: %s\n", (out_dir / sub).string().c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  // Each asset is independent: render them side by side.
  std::vector<std::future<std::string>> jobs;
  for (const auto& a : assets)
    jobs.push_back(std::async(std::launch::async, [&a, &out_dir] {
      return WavFile::write((out_dir / a.path).string(), a.make());
    }));
  int failed = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string err = jobs[i].get();
    if (!err.empty()) {
      std::fprintf(stderr, "sfx_gen: %s: %s\n", assets[i].path.c_str(), err.c_str());
      ++failed;
    }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("sfx_gen: wrote %zu sound assets in %.2f s\n", assets.size() - size_t(failed), secs);
  return failed ? 1 : 0;
}
