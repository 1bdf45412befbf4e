#pragma once

/// The vital signs of one body: hit points, blood volume, oxygen, heart and lungs, the heart-beat
/// wave and adrenaline.
///
/// Who writes it: the physiology layer that owns it, alone (its per-tick step, the hits and
/// death). Other layers and subsystems ask through that layer's intent calls (`set_health`,
/// `top_up_blood`) and read the values through it.
class VitalSigns {
 public:
  static constexpr float BLOOD_MAX = 5000.0f;  ///< ml a whole body holds

  /// How the signs move by themselves.
  struct Tuning {
    /// Heart cycles a second at rest, and added at full shock: 69 to 135 beats a minute.
    float beat_hz, beat_hz_shock;
    /// Power of the sine that shapes one beat of the pulse wave: a short sharp peak.
    float beat_sharpness;
    /// Oxygen moves toward its target by at most this much per second, up and down; a dead
    /// body's falls toward 0 at the last.
    float oxygen_up, oxygen_down, oxygen_dead;
    float adrenaline_fade_s;  ///< s for a full rush to fade
  };
  static constexpr Tuning TUNING{1.15f, 1.1f, 6.0f, 6.0f, 9.0f, 5.0f, 15.0f};

  /// The values themselves, under the names the rest of the game knows them by.
  struct Levels {
    float health = 100.0f;    ///< hit points; death at 0 or below
    float blood = BLOOD_MAX;  ///< ml, 0..BLOOD_MAX
    float oxygen = 100.0f;    ///< 0..100
    float lung_func = 1.0f;   ///< 0..1
    bool heart_ok = true;
    float pulse = 0.0f;        ///< 0..1 heart-beat wave
    float pulse_phase = 0.0f;  ///< heart cycles so far
    float adrenaline = 0.0f;   ///< 0..1
  };

  float health() const { return now_.health; }
  float blood() const { return now_.blood; }
  float oxygen() const { return now_.oxygen; }
  float lung_func() const { return now_.lung_func; }
  bool heart_ok() const { return now_.heart_ok; }
  float pulse() const { return now_.pulse; }
  /// Heart cycles so far; its fraction says where in a beat the heart is.
  float pulse_phase() const { return now_.pulse_phase; }
  float adrenaline() const { return now_.adrenaline; }
  /// The blood left as a share of a whole body's.
  float blood_ratio() const { return now_.blood / BLOOD_MAX; }

  /// Takes hit points off (a wound, a blow, a blast).
  void hurt(float dmg) { now_.health -= dmg; }
  /// The hit points now: a body's full health, a refill or a raise. A value that is not a finite
  /// number changes nothing.
  void set_health(float hp);
  /// At death: at most 0 hit points.
  void end_health();
  /// Raises the blood to at least `ml`, at most to BLOOD_MAX; a value that is not a finite number
  /// changes nothing.
  void top_up_blood(float ml);
  /// Takes `ml` of blood out, down to none at the least.
  void lose_blood(float ml);
  /// A heart that stops, as a hit heart or death stops it.
  void stop_heart() { now_.heart_ok = false; }
  /// What the lungs still do, 0..1.
  void set_lung_func(float share);
  /// Raises adrenaline by `amount`, at most to 1.
  void rush(float amount);

  /// One tick of the heart: the wave runs faster as shock rises, and lies flat without a beat.
  void beat(float dt, float shock);
  /// One tick of the lungs of a living body with this share of its blood left: oxygen moves
  /// toward what the lungs, the heart and the blood volume supply.
  void breathe(float dt, float blood_ratio);
  /// One tick of a dead body: its oxygen runs out and no adrenaline is left.
  void run_down(float dt);
  /// Adrenaline fading with time.
  void fade_adrenaline(float dt);

 private:
  Levels now_;

  friend class RagdollInspector;
};
