// What a save does to the lighting a map's BSPX trailer holds besides the
// lighting lump: RGBLIGHTING by the lighting lump's own rule, and the HDR
// samples of LIGHTING_E5BGR9 by the factor alone.
#pragma once

#include <array>
#include <cstdint>

#include "adjust/adjustments.h"
#include "bsp/map_store.h"

namespace lumivex {

// An E5BGR9 sample's three channels: mantissa * 2^(exponent - 24) each.
std::array<double, 3> DecodeE5bgr9(std::uint32_t sample);

// The sample nearest the channels, encoded as the shared-exponent format
// does: each channel clamped to 0 and the largest value (511 * 2^7), the
// exponent from the largest channel (at least 0), each mantissa rounded to
// nearest with halves up, and the exponent raised by one when the largest
// mantissa rounds to 512.
std::uint32_t EncodeE5bgr9(const std::array<double, 3>& channels);

// The sample decoded, each channel times the factor in double, encoded again.
std::uint32_t ScaleE5bgr9(std::uint32_t sample, float factor);

// The filters a save at the settings hands the store for the BSPX lumps:
// RGBLIGHTING through the lighting lump's transform, which shares the
// lighting lump's blocks (switchable_only as LightingTransformOf takes
// it); LIGHTING_E5BGR9 by ScaleE5bgr9 of each
// whole little-endian sample, the curve not applied, and a last piece
// shorter than a sample kept. No filter where the lump would keep every
// byte, so that a save at 1.0 writes each lump as it is.
TrailerTransform TrailerTransformOf(const AdjustmentSettings& settings,
                                    std::vector<ByteRange> switchable_only = {});

}  // namespace lumivex
