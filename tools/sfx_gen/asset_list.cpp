#include "asset_list.h"

#include "ambient_score.h"
#include "blade_swish.h"
#include "grunt_voice.h"
#include "gun_shot.h"
#include "impact.h"
#include "interface_tick.h"
#include "room_tone.h"

std::vector<AssetList::Asset> AssetList::all() {
  std::vector<Asset> out;
  // Recorded takes are numbered from 1; take t is the generator's take t - 1.
  auto takes = [&](const std::string& stem, int count, Sound (*make)(int)) {
    for (int t = 1; t <= count; ++t)
      out.push_back({"sfx/" + stem + "_" + std::to_string(t) + ".wav", [make, t] { return make(t - 1); }});
  };
  // The longest job first, so it starts at once when the jobs run side by side.
  out.push_back({"music/beneath_a_heavy_sky.wav", AmbientScore::beneath_a_heavy_sky});
  takes("pistol", 3, GunShot::pistol);
  takes("rifle", 3, GunShot::rifle);
  takes("concrete_hit", 4, Impact::concrete);
  takes("katana_wall", 3, Impact::katana_wall);
  takes("katana_swing", 3, BladeSwish::swing);
  takes("kick", 3, Impact::kick);
  takes("grunt", 3, GruntVoice::grunt);
  out.push_back({"sfx/menu_hover.wav", InterfaceTick::hover});
  out.push_back({"sfx/room_tone.wav", RoomTone::hall});
  return out;
}
