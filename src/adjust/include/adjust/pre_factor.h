// Each lighting byte's value before the factor: its style's curve, then the
// colour. Every step before the factor is independent of it, so these values
// give a save's bytes at any factor, and one count of them gives the bytes
// above the limit and the clamped ones at every factor: the one place the
// save, the preview and the counts take them from.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/lighting_colour.h"
#include "bsp/face_blocks.h"

namespace lumivex {

// 0 to MAX_PRE_FACTOR_VALUE.
using PreFactorValue = std::uint16_t;

// How many lighting bytes are worked on at a time: whole samples, so that
// each piece starts at a sample.
inline constexpr std::size_t PRE_FACTOR_PIECE = std::size_t{3} * 4096;

class PreFactorRule {
  public:
    // switchable_only: the bytes that only switchable styles' blocks cover
    // (SwitchableOnlyBytes), ascending and apart; they take the neutral curve.
    PreFactorRule(const LightingCurve& curve, const LightingColour& colour,
                  std::vector<ByteRange> switchable_only = {});

    // The values of lump bytes [first, first + values.size()): first is a
    // multiple of 3, and the piece holds whole samples unless it ends the lump.
    void ValuesOf(std::span<const std::uint8_t> lump, std::size_t first,
                  std::span<PreFactorValue> values) const;

    // True when the colour is neutral and every byte takes one curve, so
    // that each byte's value is its curve's entry for it.
    bool IsBytewise() const;
    // True when besides the lump's bytes only their places from its start
    // count, so that any piece of whole samples from a sample on may go alone.
    bool TakesPiecesAlone() const { return switchable_only_.empty() || base_ == switchable_; }

  private:
    void CurvedInto(const std::uint8_t* bytes, std::size_t first, std::span<PreFactorValue> values) const;

    ByteTable base_;
    ByteTable switchable_;
    LightingColour colour_;
    std::vector<ByteRange> switchable_only_;
};

// visit(first, values) for each piece of the lump in turn, its values read
// before visit may write the piece's bytes.
template <typename Visit>
void ForEachPreFactorPiece(std::span<const std::uint8_t> lump, const PreFactorRule& rule, Visit visit) {
    std::array<PreFactorValue, PRE_FACTOR_PIECE> values{};
    for (std::size_t first = 0; first < lump.size(); first += PRE_FACTOR_PIECE) {
        const std::span<PreFactorValue> piece(values.data(), std::min(PRE_FACTOR_PIECE, lump.size() - first));
        rule.ValuesOf(lump, first, piece);
        visit(first, std::span<const PreFactorValue>(piece));
    }
}

using PreFactorHistogram = std::array<std::int64_t, MAX_PRE_FACTOR_VALUE + 1>;

struct PreFactorCounts {
    PreFactorHistogram bytes{};    // lighting bytes of each value
    PreFactorHistogram samples{};  // samples (a shorter tail too) of each largest value
};

PreFactorCounts PreFactorCountsOf(std::span<const std::uint8_t> lump, const PreFactorRule& rule);
// The same over the bytes of within only: ranges of the lump, ascending and
// apart, each of whole samples from a sample on (a shorter tail ending the
// lump), as a selection's blocks are.
PreFactorCounts PreFactorCountsOf(std::span<const std::uint8_t> lump, const PreFactorRule& rule,
                                  const std::vector<ByteRange>& within);

// The bytes of a histogram through a curve alone.
PreFactorHistogram PreFactorHistogramOf(const LightingHistogram& histogram, const LightingCurve& curve);

// How many of the counted values at the factor have a truncated product
// above the limit; how many reach 256, which a save clamps to 255.
std::int64_t CountAboveLimit(const PreFactorHistogram& histogram, float factor, std::int32_t limit);
std::int64_t CountClamped(const PreFactorHistogram& histogram, float factor);

// The highest slider position from DEFAULT_SLIDER_POSITION up whose share
// of the counted values above the visible limit is at most limit_units
// (CLIP_LIMIT_UNITS_PER_PERCENT); the default position when none is.
std::int32_t AutoFactorPositionOf(const PreFactorHistogram& histogram, std::int64_t limit_units,
                                  std::int32_t visible_limit);

// The factor on each value: truncated and clamped, or truncated only.
using PreFactorByteTable = std::array<std::uint8_t, MAX_PRE_FACTOR_VALUE + 1>;
using PreFactorProductTable = std::array<std::int32_t, MAX_PRE_FACTOR_VALUE + 1>;
PreFactorByteTable ScaledTableOf(float factor);
PreFactorProductTable ProductTableOf(float factor);

// A save's lighting in place: each value through the factor and its clamp,
// or with a hue limit the hue rule on each sample's products.
void AdjustLighting(std::span<std::uint8_t> lump, const PreFactorRule& rule, float factor,
                    std::optional<std::int32_t> hue_limit);

// Each byte's unclamped product at the factor, one a byte, for the marks
// of what passes the limit.
std::vector<std::uint16_t> LightingProducts(std::span<const std::uint8_t> lump, const PreFactorRule& rule,
                                            float factor);

}  // namespace lumivex
