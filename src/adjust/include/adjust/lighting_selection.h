// A save's settings applied to part of the loaded map: the lighting bytes of
// the selected faces' blocks through the settings' own transform, every
// other byte as loaded, and _light only on the lights of selected styles.
#pragma once

#include <cstdint>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/trailer_lighting.h"
#include "bsp/face_selection.h"
#include "bsp/map_store.h"

namespace lumivex {

// The filter that gives the bytes inside the ranges (ascending and apart)
// what inner gives them from the bytes as handed in, and leaves every other
// byte as it was. inner sees the whole lump, so a rule on samples or on
// where a byte lies reads what it reads without the ranges. Empty when
// inner is.
ByteFilter WithinRanges(ByteFilter inner, std::vector<ByteRange> ranges);

// What the selection holds of the loaded map: its faces and, in a lighting
// lump of the loaded size, their bytes.
SelectedFaces SelectedFacesOfLoadedMap(const FaceSelection& selection);

// LightingTransformOf the settings, written only inside the blocks their
// selection holds; the transform itself when it holds every face. With
// parts, each part's own transform is written over its blocks in turn, all
// of them from the bytes as loaded, a later part winning. The loaded map
// must hold its faces.
LightingTransform SelectedLightingTransformOf(const AdjustmentSettings& settings,
                                              std::vector<ByteRange> switchable_only = {});

// TrailerTransformOf the same way: RGBLIGHTING inside the same bytes,
// LIGHTING_E5BGR9 inside the same samples (4 bytes each for 3).
TrailerTransform SelectedTrailerTransformOf(const AdjustmentSettings& settings,
                                            std::vector<ByteRange> switchable_only = {});

// The light style a light entity's "style" gives; 0 without one.
std::int32_t LightStyleOf(std::int32_t entity);

// ScaleAllLights at the settings' factor and colour for a save holding every face;
// with light styles named, only the lights whose style is named; with a
// selection of other kinds, none: a light reaches faces of every texture,
// entity and place, and only its style ties it to the blocks it lit. A
// part naming a light's style scales it by the part's factor and colour instead, the
// last such part winning. brightness_factor is left at the settings'.
void ScaleSelectedLights(const AdjustmentSettings& settings);

// How many lighting bytes of the loaded map hold each value, inside the
// selection's blocks (the whole lump when it holds every face).
LightingHistogram HistogramOfLoadedSelection(const FaceSelection& selection);

}  // namespace lumivex
