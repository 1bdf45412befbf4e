// The stock layouts of the six guns and the detailed looks of the AK-74 and M4A1.
#include <cmath>

#include "game/weapons/guns.h"

namespace {
// Holds the shape of each gun as it comes, in gun space with the muzzle towards -z and y up.
// stock_layout builds a fresh set of boxes, hand points and moving nodes on each call, which
// _assemble may take apart. _look gives the finer blocks of two guns, built on first use and
// shared from then on. Both tag their pieces with slot ids, and _assemble drops the pieces of a
// fitted slot by that tag, so the tags of boxes and blocks must agree.
constexpr const char* F = "";  // a fixed box
}  // namespace

// clang-format off
GunLayout Guns::stock_layout(Gun::Id id) {
  GunLayout l;
  switch (id) {
    case Gun::PISTOL: {
      // Lies 0.01 ahead of the front box, which ends at -0.1 - 0.2 / 2 = -0.2.
      l.muzzle_z = -0.21f;
      l.trigger = {0, -0.035f, -0.055f};
      l.parts = {
          {{0.035f, 0.045f, 0.2f}, {0, 0, -0.1f}, "metal", F, ""},
          {{0.03f, 0.1f, 0.045f}, {0, -0.065f, -0.02f}, "metal", F, ""},
          {{0.037f, 0.01f, 0.06f}, {0, -0.018f, -0.15f}, "orange", F, ""},
          {{0.01f, 0.014f, 0.01f}, {0, 0.029f, -0.19f}, "metal", F, "sight"},
          {{0.026f, 0.012f, 0.01f}, {0, 0.028f, -0.01f}, "metal", F, "sight"},
      };
      l.hands = {{{0, -0.068f, -0.02f}, "two", F}};
      break;
    }
    case Gun::RIFLE: {
      // No trigger point is set for this gun, so the layout keeps its default one.
      l.muzzle_z = -0.62f;
      l.parts = {
          {{0.05f, 0.07f, 0.38f}, {0, 0, -0.12f}, "metal", F, ""},
          {{0.025f, 0.025f, 0.32f}, {0, 0.01f, -0.45f}, "metal", F, "barrel"},
          {{0.035f, 0.12f, 0.05f}, {0, -0.08f, -0.15f}, "metal", F, "mag"},
          {{0.04f, 0.08f, 0.2f}, {0, -0.02f, 0.15f}, "metal", F, "stock"},
          {{0.052f, 0.02f, 0.18f}, {0, -0.04f, -0.3f}, "orange", F, ""},
          {{0.03f, 0.03f, 0.1f}, {0, 0.055f, -0.12f}, "metal", F, "sight"},
      };
      l.hands = {{{0, -0.078f, -0.06f}, "grip", F}, {{0, -0.05f, -0.33f}, "under", F}};
      break;
    }
    case Gun::SHOTGUN: {
      l.muzzle_z = -0.68f;
      l.trigger = {0, -0.045f, -0.01f};
      // Boxes and hands that name a node are placed relative to its rest position. The pump's box
      // at the origin therefore rests at (0, -0.035, -0.4).
      l.moving = {{"Pump", {0, -0.035f, -0.4f}}};
      l.parts = {
          {{0.055f, 0.07f, 0.3f}, {0, 0, -0.08f}, "metal", F, ""},
          {{0.035f, 0.035f, 0.45f}, {0, 0.015f, -0.45f}, "metal", F, "barrel"},
          {{0.05f, 0.045f, 0.2f}, {0, 0, 0}, "orange", "Pump", ""},
          {{0.045f, 0.09f, 0.22f}, {0, -0.03f, 0.17f}, "metal", F, "stock"},
      };
      // The second hand is tied to the pump and travels with it; -0.0225 is half the pump's height
      // of 0.045, which puts the hand on its underside.
      l.hands = {{{0, -0.075f, 0.03f}, "grip", F}, {{0, -0.0225f, 0}, "under", "Pump"}};
      break;
    }
    case Gun::SNIPER: {
      l.muzzle_z = -0.9f;
      l.trigger = {0, -0.045f, 0.02f};
      // The handle's box is centred on this node, so it spans x 0.02 to 0.06 and sticks out past
      // the receiver's side at 0.025.
      l.moving = {{"Bolt", {0.04f, 0.02f, 0}}};
      l.parts = {
          {{0.05f, 0.07f, 0.42f}, {0, 0, -0.1f}, "metal", F, ""},
          {{0.022f, 0.022f, 0.6f}, {0, 0.01f, -0.6f}, "metal", F, "barrel"},
          {{0.045f, 0.1f, 0.3f}, {0, -0.03f, 0.24f}, "metal", F, "stock"},
          {{0.047f, 0.03f, 0.12f}, {0, -0.03f, 0.3f}, "orange", F, "stock"},
          {{0.045f, 0.045f, 0.32f}, {0, 0.075f, -0.1f}, "metal", F, "sight"},
          {{0.06f, 0.06f, 0.04f}, {0, 0.075f, -0.27f}, "metal", F, "sight"},
          {{0.05f, 0.05f, 0.005f}, {0, 0.075f, -0.293f}, "glass", F, "sight"},
          {{0.04f, 0.012f, 0.012f}, {0, 0, 0}, "metal", "Bolt", ""},
      };
      l.hands = {{{0, -0.085f, 0.02f}, "grip", F}, {{0, -0.035f, -0.27f}, "under", F}};
      break;
    }
    case Gun::AK74: {
      // Never drawn (the look is), but they collide, frame and give slot points.
      l.muzzle_z = -0.7626f;
      // The same point as the centre of the small tilted steel block in _look; move the two
      // together.
      l.trigger = {0, -0.0407f, -0.1114f};
      l.parts = {
          {{0.045f, 0.0909f, 0.4528f}, {0, 0.0189f, -0.4649f}, "metal", F, ""},
          {{0.03f, 0.0283f, 0.0764f}, {0, 0.0055f, -0.7244f}, "metal", F, "muzzle"},
          {{0.045f, 0.082f, 0.2326f}, {0, 0.0145f, -0.1431f}, "metal", F, ""},
          {{0.045f, 0.1476f, 0.0984f}, {0, -0.0944f, -0.2057f}, "metal", F, "mag"},
          {{0.045f, 0.0954f, 0.0581f}, {0, -0.0742f, -0.0589f}, "metal", F, ""},
          {{0.045f, 0.088f, 0.2072f}, {0, -0.0124f, 0.0768f}, "metal", F, "stock"},
      };
      l.hands = {{{0, -0.082f, -0.06f}, "grip", F}, {{0, 0, -0.323f}, "under", F}};
      break;
    }
    case Gun::M4A1: {
      // Again the front face of the muzzle box, -0.6088 - 0.0605 / 2, rounded to four places.
      l.muzzle_z = -0.6391f;
      l.trigger = {0, -0.06f, -0.112f};
      l.parts = {
          {{0.045f, 0.0276f, 0.0605f}, {0, 0.01f, -0.6088f}, "metal", F, "muzzle"},
          {{0.045f, 0.0973f, 0.1946f}, {0, 0.0435f, -0.4813f}, "metal", F, ""},
          {{0.045f, 0.0789f, 0.3635f}, {0, 0.0087f, -0.2023f}, "metal", F, ""},
          {{0.045f, 0.0527f, 0.2094f}, {0, 0.0744f, -0.1413f}, "metal", F, "sight"},
          {{0.045f, 0.0519f, 0.1762f}, {0, -0.0567f, -0.1448f}, "metal", F, ""},
          {{0.045f, 0.1308f, 0.096f}, {0, -0.1323f, -0.202f}, "metal", F, "mag"},
          {{0.045f, 0.1071f, 0.0776f}, {0, -0.1021f, -0.0561f}, "metal", F, ""},
          {{0.045f, 0.1426f, 0.2235f}, {0, -0.0317f, 0.0892f}, "metal", F, "stock"},
      };
      l.hands = {{{0, -0.1065f, -0.06f}, "grip", F}, {{0, 0.008f, -0.315f}, "under", F}};
      break;
    }
  }
  return l;
}

// The vectors are function statics, so the returned reference stays valid for the run. An empty
// result is how _assemble knows that a gun is drawn from its boxes and needs no blocks for its
// parts.
const std::vector<LookBlock>& Guns::_look(Gun::Id id) {
  static const std::vector<LookBlock> kNone;
  if (id == Gun::AK74) {
    static const std::vector<LookBlock> ak = [] {
      std::vector<LookBlock> v = {
          _block({0.026f, 0.0283f, 0.0075f}, {0, 0.0055f, -0.7589f}, "steel", 0, 1, 0, "muzzle"),
          _block({0.026f, 0.0075f, 0.0317f}, {0, 0.016f, -0.7393f}, "steel", 0, 1, 0, "muzzle"),
          _block({0.026f, 0.0045f, 0.0317f}, {0, -0.0064f, -0.7393f}, "steel", 0, 1, 0, "muzzle"),
          _block({0.026f, 0.0283f, 0.0373f}, {0, 0.0055f, -0.7048f}, "steel", 0, 1, 0, "muzzle"),
          _block({0.016f, 0.0164f, 0.2553f}, {0, 0.01f, -0.5585f}, "steel"),
          _block({0.026f, 0.0198f, 0.041f}, {0, 0.0117f, -0.5408f}, "steel"),
          _block({0.022f, 0.0268f, 0.0186f}, {0, 0.0346f, -0.5296f}, "steel"),
          _block({0.02f, 0.0179f, 0.1081f}, {0, 0.0391f, -0.4849f}, "steel"),
          _block({0.036f, 0.0335f, 0.129f}, {0, 0.0402f, -0.3723f}, "wood"),
          _block({0.046f, 0.0373f, 0.129f}, {0, 0.007f, -0.3723f}, "wood"),
          _block({0.048f, 0.0522f, 0.0499f}, {0, -0.0004f, -0.2829f}, "wood"),
          _block({0.036f, 0.0239f, 0.0716f}, {0, 0.0421f, -0.2743f}, "steel"),
      };
      // The two blocks sit on the 0.036 wide one below, flush with its sides, and leave a gap of
      // 0.012 down the middle.
      for (float x : {-0.012f, 0.012f}) v.push_back(_block({0.012f, 0.0089f, 0.0716f}, {x, 0.0585f, -0.2743f}, "steel"));
      v.push_back(_block({0.04f, 0.0522f, 0.2326f}, {0, -0.0004f, -0.1431f}, "steel"));
      v.push_back(_block({0.01f, 0.0358f, 0.0089f}, {0, -0.0429f, -0.1431f}, "steel"));
      v.push_back(_block({0.01f, 0.0075f, 0.0559f}, {0, -0.0571f, -0.1196f}, "steel"));
      v.push_back(_block({0.01f, 0.0358f, 0.0052f}, {0, -0.0429f, -0.0943f}, "steel"));
      v.push_back(_block({0.036f, 0.0462f, 0.0581f}, {0, -0.0034f, 0.0022f}, "wood", 0, 1, 0, "stock"));
      v.push_back(_block({0.044f, 0.088f, 0.1565f}, {0, -0.0124f, 0.1021f}, "wood", 0, 1, 0, "stock"));
      // Taper and shear are paired to keep the front face upright while the rear one slopes. The
      // depth shrinks from 0.0298 to 0.0168, so each end draws in by 0.0065, and the shear moves
      // the top forward by 0.1367 * 0.0477 = 0.0065. Changing the size or the taper alone would
      // make the front lean.
      v.push_back(_block({0.01f, 0.0477f, 0.0298f}, {0, 0.0406f, -0.6764f}, "steel", 0, 0.5625f, -0.1367f));
      v.push_back(_block({0.038f, 0.0298f, 0.2117f}, {0, 0.0406f, -0.1398f}, "steel", 0, 0.8662f, -0.475f));
      // A negative tilt swings the lower end back, here by about 0.005; the magazine's positive
      // tilt swings its lower end forward by about 0.02.
      v.push_back(_block({0.028f, 0.0959f, 0.0477f}, {0, -0.0742f, -0.06f}, "wood", -0.1012f));
      v.push_back(_block({0.005f, 0.0139f, 0.006f}, {0, -0.0407f, -0.1114f}, "steel", -0.2709f));
      // The curved magazine and its two grooves, turned with it.
      const glm::vec3 mag_at{0, -0.088f, -0.2054f};
      constexpr float kMagTilt = 0.277f;
      v.push_back(_block({0.026f, 0.1434f, 0.0581f}, mag_at, "plum", kMagTilt, 1, 0, "mag"));
      // The groove's offset is given in the magazine's own frame and must be turned as well;
      // tilting the groove alone would leave it off its line. The offset (x, 0, -0.012) becomes
      // about (x, 0.0033, -0.0115). At x 0.0135 the groove stands 0.0015 proud of the magazine's
      // side at 0.013.
      const Basis turn = Basis::from_axis_angle({1, 0, 0}, kMagTilt);
      for (float x : {-0.0135f, 0.0135f})
        v.push_back(_block({0.002f, 0.14f, 0.003f}, mag_at + turn.xform({x, 0, -0.012f}), "groove", kMagTilt, 1, 0, "mag"));
      return v;
    }();
    return ak;
  }
  if (id == Gun::M4A1) {
    static const std::vector<LookBlock> m4 = [] {
      std::vector<LookBlock> v = {
          _block({0.02f, 0.023f, 0.0381f}, {0, 0.0097f, -0.62f}, "gray", 0, 1, 0, "muzzle"),
          _block({0.016f, 0.0184f, 0.0039f}, {0, 0.0093f, -0.599f}, "gray", 0, 1, 0, "muzzle"),
          _block({0.024f, 0.0276f, 0.0184f}, {0, 0.01f, -0.5878f}, "gray", 0, 1, 0, "muzzle"),
          _block({0.016f, 0.0171f, 0.1117f}, {0, 0.01f, -0.5227f}, "gray"),
          _block({0.01f, 0.0138f, 0.0059f}, {0, 0.0314f, -0.4698f}, "gray"),
          _block({0.026f, 0.0243f, 0.0309f}, {0, 0.0333f, -0.4514f}, "gray"),
          _block({0.01f, 0.0467f, 0.0309f}, {0, 0.0688f, -0.4549f}, "gray", 0, 0.5532f, -0.1479f),
          _block({0.022f, 0.0237f, 0.0519f}, {0, 0.033f, -0.41f}, "gray"),
          _block({0.03f, 0.0263f, 0.0828f}, {0, 0.008f, -0.4254f}, "dark"),
          _block({0.05f, 0.0243f, 0.1387f}, {0, 0.0419f, -0.3147f}, "dark"),
          _block({0.056f, 0.0434f, 0.1387f}, {0, 0.008f, -0.3147f}, "gray"),
          _block({0.032f, 0.0246f, 0.2228f}, {0, 0.0328f, -0.1339f}, "dark"),
      };
      // A step of 0.0101 with teeth 0.0053 deep leaves gaps of 0.0048. The last tooth is centred
      // at -0.2403 + 21 * 0.0101 = -0.0282, still on the block beneath. The teeth carry no slot,
      // so they stay when the sight is replaced.
      for (int i = 0; i < 22; ++i)  // the rail's teeth
        v.push_back(_block({0.022f, 0.003f, 0.0053f}, {0, 0.04655f, -0.2403f + float(i) * 0.0101f}, "dark"));
      v.push_back(_block({0.036f, 0.0342f, 0.2248f}, {0, 0.0034f, -0.133f}, "dark"));
      // These blocks fill the layout's "sight" box and go with it when a sight is fitted. The
      // tapered post near z -0.455 has no slot and stays on the gun.
      v.push_back(_block({0.022f, 0.0414f, 0.0158f}, {0, 0.0688f, -0.2381f}, "gray", 0, 1, 0, "sight"));
      v.push_back(_block({0.022f, 0.0118f, 0.1485f}, {0, 0.0836f, -0.156f}, "gray", 0, 1, 0, "sight"));
      v.push_back(_block({0.022f, 0.0414f, 0.0592f}, {0, 0.0688f, -0.0662f}, "gray", 0, 0.6667f, -0.2381f, "sight"));
      for (float x : {-0.008f, 0.008f})
        v.push_back(_block({0.006f, 0.0112f, 0.0302f}, {x, 0.0951f, -0.0679f}, "gray", 0, 0.8261f, -0.2353f, "sight"));
      v.push_back(_block({0.032f, 0.0171f, 0.2241f}, {0, -0.0222f, -0.1333f}, "gray"));
      // Here the top is longer than the bottom, so the shear is positive: each end grows by 0.0092
      // and the top shifts back by 0.5185 * 0.0177 = 0.0092, which again keeps the front upright.
      v.push_back(_block({0.032f, 0.0177f, 0.1762f}, {0, -0.0396f, -0.1402f}, "gray", 0, 1.1045f, 0.5185f));
      v.push_back(_block({0.034f, 0.0289f, 0.0789f}, {0, -0.063f, -0.1934f}, "gray"));
      v.push_back(_block({0.01f, 0.0059f, 0.0592f}, {0, -0.0797f, -0.1244f}, "gray"));
      v.push_back(_block({0.01f, 0.0342f, 0.0072f}, {0, -0.0656f, -0.0985f}, "gray"));
      // Tapered without shear, so front and rear draw in equally towards the top before the tilt
      // is applied.
      v.push_back(_block({0.028f, 0.105f, 0.0552f}, {0, -0.0986f, -0.0601f}, "grip", -0.3037f, 0.6667f));
      v.push_back(_block({0.036f, 0.0644f, 0.1906f}, {0, 0.0047f, 0.0728f}, "alloy", 0, 1, 0, "stock"));
      v.push_back(_block({0.036f, 0.0427f, 0.1203f}, {0, -0.0488f, 0.1079f}, "alloy", 0, 1, 0, "stock"));
      v.push_back(_block({0.036f, 0.0283f, 0.0966f}, {0, -0.0843f, 0.1198f}, "alloy", 0, 1, 0, "stock"));
      // Ends at z 0.201, level with the rear of the layout's "stock" box, and has the same height
      // of 0.1426.
      v.push_back(_block({0.044f, 0.1426f, 0.0329f}, {0, -0.0317f, 0.1845f}, "gray", 0, 1, 0, "stock"));
      v.push_back(_block({0.024f, 0.1242f, 0.0644f}, {0, -0.1274f, -0.2049f}, "tan", 0.2296f, 1, 0, "mag"));
      return v;
    }();
    return m4;
  }
  return kNone;
}
// clang-format on
