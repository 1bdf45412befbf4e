#pragma once

/// How tough a body is, how it bleeds and how much it feels: the knobs of the tuning panel,
/// set before the body enters the scene (1 is the body as it comes).
struct PhysiologyTuning {
  /// The default and largest `shred_at`.
  static constexpr float SHRED_AT = 0.7f;

  /// Multiplies the toughness of every part's tissue: lower values tear parts off sooner.
  float tissue_mult = 1.0f;
  /// How soon a torn part bursts off, 0..SHRED_AT: at SHRED_AT late, at 0 the first tear.
  float shred_at = SHRED_AT;
  /// Multiplies the bleeding rate of every new wound.
  float bleed_mult = 1.0f;
  /// Scales the shock and stun a hit adds and the pain felt.
  float pain_mult = 1.0f;
};
