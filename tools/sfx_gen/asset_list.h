#pragma once
#include <functional>
#include <string>
#include <vector>

#include "sound.h"

/// Every sound asset of the game that we author, by its path below the assets folder.
class AssetList {
 public:
  struct Asset {
    std::string path;  ///< e.g. "sfx/pistol_1.wav"
    std::function<Sound()> make;
  };
  static std::vector<Asset> all();
};
