#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

/// One gun's first-person hand hold: where the gun sits in the view at the hip and when aimed,
/// where each hand grips it, where each elbow points, how far the fingers curl and how the
/// thumb lies. Positions are metres and rotations Euler angles in degrees composed as
/// R = Ry * Rx * Rz; the gun's place, the eye and the poles are in view space, each hand in the
/// gun model's frame, the thumb in the hand's frame. Right-side keys begin "right_", left-side
/// ones "left_". Held in doubles so that a number read from a file or the table's text is
/// written back as it was read.
struct ArmPose {
  enum Side : int { RIGHT, LEFT };
  /// The key prefix of each side, by `Side`.
  static constexpr std::array<std::string_view, 2> SIDES{"right", "left"};

  /// One hand of one stance.
  struct Hand {
    glm::dvec3 pos{0.0};   ///< m, gun space: the hand's origin
    glm::dvec3 rot{0.0};   ///< degrees, gun space
    glm::dvec3 pole{0.0};  ///< view space: where the elbow points (used normalised)
    /// Index, middle, ring and little finger, 0 straight to 1 fully bent.
    std::array<double, 4> curl{};
    glm::dvec3 thumb{0.0};    ///< degrees, hand space: the thumb's turn at its root
    double thumb_bend = 0.0;  ///< -1..1: the tip against its root, negative bends it back
    /// m, hand space: the thumb's root; absent: the hand model's own.
    std::optional<glm::dvec3> thumb_pos;
    /// 0..1: how far the palm folds; absent: the sum of the curls / 8.
    std::optional<double> palm;

    bool operator==(const Hand&) const = default;
  };

  /// The aimed stance.
  struct Aim {
    glm::dvec3 gun{0.0};      ///< m, view space: the gun's origin fully aimed (the game reads z)
    glm::dvec3 gun_rot{0.0};  ///< degrees
    std::array<Hand, 2> hands{};

    bool operator==(const Aim&) const = default;
  };

  glm::dvec3 hip{0.0};      ///< m, view space: the gun's origin at the hip
  glm::dvec3 hip_rot{0.0};  ///< degrees: the gun's turn at the hip
  /// At the hip the gun and the arms are shown as seen from an eye placed here (m, view space)
  /// and turned by `eye_rot` (degrees; absent: zero); absent: no offset.
  std::optional<glm::dvec3> eye;
  std::optional<glm::dvec3> eye_rot;
  std::array<Hand, 2> hands{};  ///< by `Side`
  /// The aimed stance; absent: the hands stay as at the hip while aiming.
  std::optional<Aim> aim;

  bool operator==(const ArmPose&) const = default;

  /// The record as a file stores it: a vector is a list of three numbers, a curl list four;
  /// absent keys are left out.
  nlohmann::ordered_json to_json() const;
  /// A stored record when it holds what the game needs, with its numbers brought into range;
  /// none otherwise, and then `why` (when given) names the first fault. Required: "hip",
  /// "hip_rot" and each side's pos, rot, pole, curl, thumb and thumb_bend; a vector is three
  /// finite numbers, a curl list four, each curl clamped to 0..1, a thumb bend to -1..1 and a
  /// palm to 0..1. An optional key holding null is absent. "aim" is empty (no aimed stance) or
  /// holds "gun" and every required hand key; its missing "gun_rot" reads as zero. Other keys
  /// are dropped.
  static std::optional<ArmPose> from_json(const nlohmann::ordered_json& v, std::string* why = nullptr);
  static std::optional<ArmPose> from_json(const nlohmann::json& v, std::string* why = nullptr);
};
