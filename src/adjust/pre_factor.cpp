// Lighting values before the factor, their counts, and a save's lighting
// from them.
#include "adjust/pre_factor.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "support/invariant.h"

namespace lumivex {

// Both curve tables are built once, so a later pass is a lookup per byte. The ranges must be
// sorted and must not overlap, because CurvedInto finds its start by binary search.
PreFactorRule::PreFactorRule(const LightingCurve& curve, const LightingColour& colour,
                             std::vector<ByteRange> switchable_only)
    : base_(CurveTable(CurveOfBytes(curve, false))),
      switchable_(CurveTable(CurveOfBytes(curve, true))),
      colour_(colour),
      switchable_only_(std::move(switchable_only)) {}

// Saturation mixes the channels of a sample and tint depends on the channel, so a colour that is
// not neutral rules out treating bytes one by one.
bool PreFactorRule::IsBytewise() const { return colour_.IsNeutral() && TakesPiecesAlone(); }

void PreFactorRule::CurvedInto(const std::uint8_t* bytes, std::size_t first,
                               std::span<PreFactorValue> values) const {
    const auto through = [&](std::size_t from, std::size_t to, const ByteTable& table) {
        for (std::size_t i = from; i < to; ++i) {
            values[i] = table[bytes[i]];
        }
    };
    // bytes and values start at the piece, but the ranges count from the lump's start. The bounds
    // are kept in lump offsets and shifted back by begin for each lookup.
    const auto begin = static_cast<std::int64_t>(first);
    const auto end = begin + static_cast<std::int64_t>(values.size());
    // The first range that ends inside the piece or after it.
    auto range = std::lower_bound(switchable_only_.begin(), switchable_only_.end(), begin,
                                  [](const ByteRange& r, std::int64_t at) { return r.end <= at; });
    // at marks how far the piece is done. For a piece of 100 to 150 with ranges {90, 110} and
    // {130, 200}, the switchable table takes 100 to 110, the base table 110 to 130, and the
    // switchable table 130 to 150.
    std::int64_t at = begin;
    for (; range != switchable_only_.end() && range->begin < end; ++range) {
        // Clamping to at and end handles a range that starts before the piece or runs past it.
        const std::int64_t from = std::clamp(range->begin, at, end);
        const std::int64_t to = std::clamp(range->end, from, end);
        through(static_cast<std::size_t>(at - begin), static_cast<std::size_t>(from - begin), base_);
        through(static_cast<std::size_t>(from - begin), static_cast<std::size_t>(to - begin), switchable_);
        at = to;
    }
    // Covers what follows the last range, or the full piece when no range touches it.
    through(static_cast<std::size_t>(at - begin), values.size(), base_);
}

void PreFactorRule::ValuesOf(std::span<const std::uint8_t> lump, std::size_t first,
                             std::span<PreFactorValue> values) const {
    // A piece must start on a sample, since i % 3 is used as the channel below. Only the piece at
    // the lump's end may stop inside a sample.
    LUMIVEX_ASSERT(first % 3 == 0 && first + values.size() <= lump.size());
    LUMIVEX_ASSERT(values.size() % 3 == 0 || first + values.size() == lump.size());
    CurvedInto(lump.data() + first, first, values);
    // The order is curve, saturation, tint, each working on the result of the one before; swapping
    // them would change the values.
    if (!colour_.SaturationIsNeutral()) {
        // Saturation needs all three channels, so one or two bytes left at the lump's end keep
        // their curved value. The tint below still applies to them.
        for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
            const std::array<std::int32_t, 3> saturated =
                SaturatedSample({values[i], values[i + 1], values[i + 2]}, colour_.saturation);
            for (std::size_t c = 0; c < 3; ++c) {
                values[i + c] = static_cast<PreFactorValue>(saturated[c]);
            }
        }
    }
    if (!colour_.TintIsNeutral()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<PreFactorValue>(TintedChannel(values[i], colour_.tint[i % 3]));
        }
    }
}

namespace {

// Counts each value and also each sample by its largest value: 10, 200, 30 adds one to bytes at
// 10, 200 and 30, and one to samples at 200. The values must start on a sample, and a shorter last
// one still counts as a sample.
void CountValues(std::span<const PreFactorValue> values, PreFactorCounts& counts) {
    for (std::size_t i = 0; i < values.size(); i += 3) {
        const std::size_t end = std::min(i + 3, values.size());
        PreFactorValue largest = 0;
        for (std::size_t k = i; k < end; ++k) {
            ++counts.bytes[values[k]];
            largest = std::max(largest, values[k]);
        }
        ++counts.samples[largest];
    }
}

}  // namespace

PreFactorCounts PreFactorCountsOf(std::span<const std::uint8_t> lump, const PreFactorRule& rule) {
    PreFactorCounts counts;
    ForEachPreFactorPiece(lump, rule, [&](std::size_t, std::span<const PreFactorValue> values) {
        CountValues(values, counts);
    });
    return counts;
}

PreFactorCounts PreFactorCountsOf(std::span<const std::uint8_t> lump, const PreFactorRule& rule,
                                  const std::vector<ByteRange>& within) {
    PreFactorCounts counts;
    // One buffer serves all pieces, so memory use does not grow with the ranges.
    std::array<PreFactorValue, PRE_FACTOR_PIECE> values{};
    for (const ByteRange& range : within) {
        LUMIVEX_ASSERT(range.begin >= 0 && range.begin <= range.end &&
                       range.end <= static_cast<std::int64_t>(lump.size()));
        const auto end = static_cast<std::size_t>(range.end);
        // Each range is read in pieces that must meet the sample rules of ValuesOf. If a piece
        // held 300 values, {600, 990} would be read as 300 and then 90.
        for (auto first = static_cast<std::size_t>(range.begin); first < end; first += PRE_FACTOR_PIECE) {
            const std::span<PreFactorValue> piece(values.data(), std::min(PRE_FACTOR_PIECE, end - first));
            rule.ValuesOf(lump, first, piece);
            CountValues(piece, counts);
        }
    }
    return counts;
}

PreFactorHistogram PreFactorHistogramOf(const LightingHistogram& histogram, const LightingCurve& curve) {
    const ByteTable curved = CurveTable(curve);
    PreFactorHistogram values{};
    for (std::size_t byte = 0; byte < histogram.size(); ++byte) {
        // The counts are added, not assigned, because a curve can map several bytes to one value.
        // If bytes 4 and 5 both become 6, with counts 10 and 20, value 6 gets 30.
        values[curved[byte]] += histogram[byte];
    }
    return values;
}

std::int64_t CountAboveLimit(const PreFactorHistogram& histogram, float factor, std::int32_t limit) {
    std::int64_t count = 0;
    for (std::size_t value = 0; value < histogram.size(); ++value) {
        // A product equal to the limit does not count. With factor 1.5 and limit 150, value 100
        // gives 150 and is left out, while 101 gives 151 and counts.
        if (TruncatedProduct(static_cast<std::int32_t>(value), factor) > limit) {
            count += histogram[value];
        }
    }
    return count;
}

std::int64_t CountClamped(const PreFactorHistogram& histogram, float factor) {
    std::int64_t count = 0;
    for (std::size_t value = 0; value < histogram.size(); ++value) {
        // Asks the scaling itself whether it clamps, so this count does not depend on the visible
        // limit.
        if (ScalingClamps(static_cast<std::int32_t>(value), factor)) {
            count += histogram[value];
        }
    }
    return count;
}

std::int32_t AutoFactorPositionOf(const PreFactorHistogram& histogram, std::int64_t limit_units,
                                  std::int32_t visible_limit) {
    std::int64_t counted = 0;
    for (const std::int64_t count : histogram) {
        counted += count;
    }
    // above / counted <= limit / (100 * units), in integers: no count
    // reaches 2^31 bytes and no limit 10^8 units, so no product overflows.
    const auto within = [&](std::int32_t position) {
        const std::int64_t above = CountAboveLimit(histogram, FactorOfPosition(position), visible_limit);
        // If a percent had 10 units, a limit of 5 would mean half a percent. Of 1000 bytes, 5
        // above the limit pass, as 5000 <= 5000, and 6 fail.
        return above * 100 * CLIP_LIMIT_UNITS_PER_PERCENT <= limit_units * counted;
    };
    // The result does not go below the default position, even if that one already exceeds the
    // limit.
    std::int32_t chosen = DEFAULT_SLIDER_POSITION;
    // The scan continues after a position that fails, so the highest one that passes is chosen.
    for (std::int32_t position = DEFAULT_SLIDER_POSITION + 1; position <= MAX_SLIDER_POSITION; ++position) {
        if (within(position)) {
            chosen = position;
        }
    }
    return chosen;
}

// The float work is done once per possible value, which leaves AdjustLighting a lookup per byte.
PreFactorByteTable ScaledTableOf(float factor) {
    PreFactorByteTable table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value] = static_cast<std::uint8_t>(ScaleByFactor(static_cast<std::int32_t>(value), factor));
    }
    return table;
}

// Products are kept wider than a byte, because the hue step must see how far a channel exceeds the
// limit.
PreFactorProductTable ProductTableOf(float factor) {
    PreFactorProductTable table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value] = TruncatedProduct(static_cast<std::int32_t>(value), factor);
    }
    return table;
}

void AdjustLighting(std::span<std::uint8_t> lump, const PreFactorRule& rule, float factor,
                    std::optional<std::int32_t> hue_limit) {
    if (!hue_limit) {
        const PreFactorByteTable scaled = ScaledTableOf(factor);
        // The lump is overwritten while it is being read, so the callback writes only the bytes
        // that its values came from.
        ForEachPreFactorPiece(lump, rule, [&](std::size_t first, std::span<const PreFactorValue> values) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                lump[first + i] = scaled[values[i]];
            }
        });
        return;
    }
    const PreFactorProductTable product = ProductTableOf(factor);
    ForEachPreFactorPiece(lump, rule, [&](std::size_t first, std::span<const PreFactorValue> values) {
        for (std::size_t i = 0; i < values.size(); i += 3) {
            // The last sample may have one or two bytes; count keeps the reads and writes inside
            // the lump.
            const std::size_t count = std::min<std::size_t>(3, values.size() - i);
            std::array<std::int32_t, 3> q{};
            for (std::size_t c = 0; c < count; ++c) {
                q[c] = product[values[i + c]];
            }
            // The products of a sample go in together, as keeping its hue depends on how the
            // channels relate.
            KeepHueOfSample(q.data(), count, *hue_limit, lump.data() + first + i);
        }
    });
}

std::vector<std::uint16_t> LightingProducts(std::span<const std::uint8_t> lump, const PreFactorRule& rule,
                                            float factor) {
    const PreFactorProductTable product = ProductTableOf(factor);
    std::vector<std::uint16_t> products(lump.size());
    ForEachPreFactorPiece(lump, rule, [&](std::size_t first, std::span<const PreFactorValue> values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The result has one product per lump byte at the same offset. The cast relies on
            // products that fit 16 bits.
            products[first + i] = static_cast<std::uint16_t>(product[values[i]]);
        }
    });
    return products;
}

}  // namespace lumivex
