#pragma once
#include <cstdint>

/// What the renderer did in its last frame.
struct RenderStats {
  int draw_calls = 0;         ///< every draw call: shadows, scene, sky, screen passes, interface
  int scene_draw_calls = 0;   ///< draws of mesh surfaces seen by the camera
  int shadow_draw_calls = 0;  ///< draws into shadow maps
  int canvas_draw_calls = 0;  ///< interface draws
  int instances = 0;          ///< mesh instances drawn by the camera (after culling)
  int particles = 0;          ///< live particles of the bursts the camera sees
  int shadow_casters = 0;     ///< instance draws into shadow maps, all maps together
  int lights = 0;             ///< local lights shading the view
  int shadow_maps = 0;        ///< shadow map layers drawn
  int decals = 0;             ///< projected decals in view, sorted into the decal clusters
  int overlays = 0;           ///< instance draws of overlay materials
  int shadow_maps_kept = 0;   ///< shadow map layers kept from an earlier frame instead
  int lit_instances = 0;      ///< instances in view that a local light reaches (shaded with the light loop)
  int pieces = 0;             ///< pieces of grouped surfaces drawn by the camera (after culling)
  int lit_pieces = 0;         ///< of those, the ones a local light reaches
  int stand_ins = 0;          ///< instances the camera drew as their mesh's lighter stand-in
  int scene_programs = 0;     ///< scene programs built so far, every variant together
  /// Triangles handed to the GL by every 3D draw (depth pre-pass, shadows and scene together):
  /// the vertex work that a software rasteriser does on the calling thread.
  int64_t triangles = 0;
  /// Of those, the triangles drawn into shadow maps.
  int64_t shadow_triangles = 0;
};
