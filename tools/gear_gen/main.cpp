// gear_gen: writes the game's two gear models (the older plate carrier and helmet) as glTF
// binary files into <assets>/gear. Everything is built from bevelled blocks here; nothing is
// read from anywhere.
#include <cstdio>
#include <filesystem>
#include <string>

#include "glb_file.h"
#include "helmet.h"
#include "model_builder.h"
#include "plate_carrier.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gear_gen <assets folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "gear";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gear_gen: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  ModelBuilder vest;
  vest.add(PlateCarrier::pieces());
  // Coyote nylon for the carrier, olive drab paint for the helmet.
  std::string err = GlbFile::write((dir / "plate_carrier.glb").string(), "plate_carrier", vest,
                                   {"coyote_nylon", {0.52f, 0.44f, 0.31f}, 0.86f, 0.0f});
  ModelBuilder helmet(1.0f / Helmet::WORN_SCALE);
  helmet.add(Helmet::pieces());
  if (err.empty())
    err = GlbFile::write((dir / "helmet.glb").string(), "helmet", helmet,
                         {"olive_drab_paint", {0.33f, 0.35f, 0.26f}, 0.7f, 0.05f});
  if (!err.empty()) {
    std::fprintf(stderr, "gear_gen: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
