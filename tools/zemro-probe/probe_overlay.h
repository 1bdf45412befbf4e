#pragma once
#include <nlohmann/json.hpp>
#include <string>

class ProbeSession;

/// The probe's view of the AI debug overlay.
struct ProbeOverlay {
  /// {"overlay": {}}: prints {"t", "overlay": {"shown", "notice", "labels": {ragdoll: text},
  /// "segments", "rings"}} from the overlay's last frame; "notice" is the HUD's notice text.
  struct Overlay {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Overlay& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Overlay& out);
    void run(ProbeSession& s) const;
  };
};
