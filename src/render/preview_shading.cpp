// Shading: what a drawing records of each opaque pixel, and the picture made
// from those records at a factor, a curve and a sky. A slider step runs only
// this, so nothing here finds a ray's texel or lightmap position again.
#include "render/preview_shading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "adjust/pre_factor.h"
#include "render/light_curve.h"
#include "render/preview_bands.h"
#include "render/sky_cube.h"

namespace lumivex::detail {

namespace {

std::uint8_t Mix(std::uint32_t a, std::uint32_t b) {
    // a * b / 255, rounded.
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// One coordinate of the lightmap: the lower sample, the weight of the upper
// one and the nearest sample, all within [0, samples).
struct LightAxis {
    std::int64_t lower;
    std::int64_t upper;
    double weight;
    std::int64_t nearest;
};

LightAxis AxisAt(double texture_coordinate, std::int32_t mins, std::int32_t samples) {
    double u = texture_coordinate / 16.0 - static_cast<double>(mins);
    const double last = static_cast<double>(samples - 1);
    // As fmin(last, fmax(0, u)), NaN to 0, without their library calls.
    u = u > 0.0 ? u : 0.0;
    u = u < last ? u : last;
    LightAxis axis;
    axis.lower = static_cast<std::int64_t>(std::floor(u));
    axis.upper = std::min<std::int64_t>(axis.lower + 1, samples - 1);
    axis.weight = u - static_cast<double>(axis.lower);
    axis.nearest = static_cast<std::int64_t>(std::floor(u + 0.5));
    axis.nearest = std::min<std::int64_t>(axis.nearest, samples - 1);
    return axis;
}

// The face's texel at s, t through the texture curve; the neutral grey
// where the face has no pixels to show.
std::array<std::uint8_t, 3> TexelAt(const PreviewScene& scene, const PreviewFace& face,
                                    const std::array<double, 2>& st) {
    std::array<std::uint8_t, 3> texel = {NEUTRAL_TEXTURE_GREY, NEUTRAL_TEXTURE_GREY, NEUTRAL_TEXTURE_GREY};
    if (const PreviewTexture* texture = TextureOf(scene, face)) {
        if (const std::optional<std::size_t> at = TexelIndex(*texture, st)) {
            const std::uint8_t* p = texture->rgb.data() + *at * 3;
            texel = {p[0], p[1], p[2]};
        }
    }
    const ByteTable& curve = TextureCurve();
    for (std::uint8_t& c : texel) {
        c = curve[c];
    }
    return texel;
}

// RecordedPixel::flags: how the pixel is shaded (neither: its colour as
// is) and, lit, which of the samples around it are other than the lower.
constexpr std::uint8_t kSkyPixel = 1;
constexpr std::uint8_t kLitPixel = 2;
constexpr std::uint8_t kUpperS = 4;     // the upper sample along s is the next one
constexpr std::uint8_t kUpperT = 8;     // along t
constexpr std::uint8_t kNearestS = 16;  // the nearest sample along s is the upper one
constexpr std::uint8_t kNearestT = 32;

// Where a sample's three bytes start in one style block of the face.
std::size_t SampleOffset(const PreviewFace& face, std::int64_t x, std::int64_t y) {
    return static_cast<std::size_t>((y * face.samples_wide + x) * 3);
}

// What shading the face's pixel will need at any factor: its colour, or
// its texel and the four lightmap samples around it with their weights.
void RecordPixel(const PreviewScene& scene, const PreviewFace& face, const Vec3& origin,
                 const Vec3& direction, RecordedPixel& pixel, std::array<double, 2>& weights) {
    pixel = {BACKGROUND_COLOUR, 0, 0};
    weights = {0.0, 0.0};
    if (face.look == FaceLook::kSky) {
        pixel.flags = kSkyPixel;
        return;
    }
    if (face.look == FaceLook::kPlainGrey) {
        pixel.colour = PLAIN_GREY;
        return;
    }
    if (face.look == FaceLook::kUnlit) {
        return;  // the background colour, without a texel to find
    }
    const std::array<double, 2> st = TextureCoordinates(face, origin, direction);
    const std::array<std::uint8_t, 3> texel = TexelAt(scene, face, st);
    if (face.look == FaceLook::kFullBright) {
        pixel.colour = texel;
        return;
    }
    const LightAxis u = AxisAt(st[0], face.light_mins[0], face.samples_wide);
    const LightAxis v = AxisAt(st[1], face.light_mins[1], face.samples_high);
    pixel.colour = texel;
    pixel.flags = static_cast<std::uint8_t>(
        kLitPixel | (u.upper != u.lower ? kUpperS : 0) | (v.upper != v.lower ? kUpperT : 0) |
        (u.nearest != u.lower ? kNearestS : 0) | (v.nearest != v.lower ? kNearestT : 0));
    pixel.sample = static_cast<std::uint32_t>(SampleOffset(face, u.lower, v.lower));
    weights = {u.weight, v.weight};
}

// Each lighting byte's kind under a selection: outside its ranges as
// loaded, inside as the scene's switchable_only gives it.
std::vector<std::uint8_t> KindsOfSelection(const PreviewScene& scene, const ShadeSelection& selection) {
    std::vector<std::uint8_t> kinds(scene.lighting.size(), static_cast<std::uint8_t>(kUnselectedByte));
    const auto size = static_cast<std::int64_t>(kinds.size());
    for (const ByteRange& range : selection.bytes) {
        for (std::int64_t i = std::max<std::int64_t>(range.begin, 0); i < std::min(range.end, size); ++i) {
            const auto at = static_cast<std::size_t>(i);
            kinds[at] = scene.switchable_only.empty() ? static_cast<std::uint8_t>(kBaseByte)
                                                      : scene.switchable_only[at];
        }
    }
    return kinds;
}

// As a save with a selection writes it: of the lump the colour or the hue
// rule made from the whole lump as loaded, only the selection's bytes, the
// rest as loaded, whose product at 1.0 is the byte itself.
void KeepUnselectedAsLoaded(const PreviewScene& scene, ShadeTables& tables) {
    if (tables.kinds.empty()) {
        return;
    }
    for (std::size_t i = 0; i < tables.kinds.size(); ++i) {
        if (tables.kinds[i] != kUnselectedByte) {
            continue;
        }
        if (!tables.hued.empty()) {
            tables.hued[i] = scene.lighting[i];
        }
        if (!tables.products.empty()) {
            tables.products[i] = scene.lighting[i];
        }
    }
}

}  // namespace

ShadeTables TablesFor(const PreviewScene& scene, const ShadeSettings& settings,
                      const std::optional<SkyCube>& sky) {
    ShadeTables tables;
    tables.sky = sky ? &*sky : nullptr;
    tables.limit = settings.visible_limit;
    for (const std::size_t kind : {kBaseByte, kSwitchableByte}) {
        const LightingCurve curve_of_bytes = CurveOfBytes(settings.curve, kind == kSwitchableByte);
        tables.product[kind] = ProductTableFor(settings.factor, curve_of_bytes);
        tables.scaled[kind] = LightingTableFor(settings.factor, curve_of_bytes);
    }
    // Outside the selection the map as loaded: factor 1.0 through the neutral curve.
    tables.product[kUnselectedByte] = ProductTableFor(1.0f);
    tables.scaled[kUnselectedByte] = LightingTableFor(1.0f, LightingCurve{});
    if (settings.selection) {
        tables.kinds = KindsOfSelection(scene, *settings.selection);
    }
    if (!settings.colour.IsNeutral() && !scene.lighting.empty()) {
        // The colour reads whole samples: the lump as a save writes it.
        const PreFactorRule rule(settings.curve, settings.colour, scene.switchable_ranges);
        tables.hued = scene.lighting;
        AdjustLighting(tables.hued, rule, settings.factor,
                       settings.keep_hue ? std::optional(tables.limit) : std::nullopt);
        tables.products = LightingProducts(scene.lighting, rule, settings.factor);
    } else if (settings.keep_hue && !scene.lighting.empty()) {
        tables.hued = scene.lighting;
        KeepHueOfSamples(tables.hued.data(), tables.hued.size(), tables.product[0], tables.product[1],
                         scene.switchable_only, tables.limit);
    }
    KeepUnselectedAsLoaded(scene, tables);
    if (!tables.hued.empty()) {
        for (ByteTable& scaled : tables.scaled) {
            for (std::size_t i = 0; i < scaled.size(); ++i) {
                scaled[i] = static_cast<std::uint8_t>(i);
            }
        }
    }
    // The game draws a face's summed light above the limit as the limit.
    const ByteTable& curve = LightCurve();
    for (std::size_t i = 0; i < tables.light.size(); ++i) {
        tables.light[i] = curve[std::min<std::size_t>(i, static_cast<std::size_t>(tables.limit))];
    }
    for (std::size_t kind = 0; kind < kByteKinds; ++kind) {
        for (std::size_t i = 0; i < 256; ++i) {
            tables.one_style[kind][i] = tables.light[tables.scaled[kind][i]];
        }
    }
    return tables;
}

void RecordRows(const PreviewScene& scene, const RayFrame& frame, std::int32_t row_begin,
                std::int32_t row_end, const Records& records) {
    for (std::int32_t y = row_begin; y < row_end; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        for (std::int32_t x = 0; x < records.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(records.width) +
                                   static_cast<std::size_t>(x);
            const std::int32_t index = records.face[at];
            if (index < 0 || static_cast<std::size_t>(index) >= scene.faces.size()) {
                records.pixels[at] = {BACKGROUND_COLOUR, 0, 0};
                continue;
            }
            const double px = static_cast<double>(x) + 0.5;
            RecordPixel(scene, scene.faces[static_cast<std::size_t>(index)], frame.OriginAt(px, py),
                        frame.DirectionAt(px, py), records.pixels[at], records.weights[at]);
        }
    }
}

namespace {

// The four samples around a lit pixel: offsets from the lower one in each block.
struct SampleSteps {
    std::size_t s;
    std::size_t t;
};

SampleSteps StepsOf(const PreviewFace& face, const RecordedPixel& pixel) {
    return {(pixel.flags & kUpperS) != 0 ? std::size_t{3} : 0,
            (pixel.flags & kUpperT) != 0 ? static_cast<std::size_t>(face.samples_wide) * 3 : 0};
}

// The shown light of one sample: each lit style's block through the save's
// table, added up and clamped as the game adds styles, then the light curve.
std::array<std::uint8_t, 3> SampleLight(const PreviewScene& scene, const PreviewFace& face,
                                        const ShadeTables& tables, std::size_t at) {
    const std::uint8_t* lighting = tables.Lighting(scene);
    if (face.light_block_count == 1) {
        const std::size_t first = static_cast<std::size_t>(face.light_blocks[0]) + at;
        const std::uint8_t* sample = lighting + first;
        return {tables.one_style[tables.KindOf(scene, first)][sample[0]],
                tables.one_style[tables.KindOf(scene, first + 1)][sample[1]],
                tables.one_style[tables.KindOf(scene, first + 2)][sample[2]]};
    }
    std::array<std::uint32_t, 3> sum{};
    for (std::int32_t k = 0; k < face.light_block_count; ++k) {
        const std::size_t first =
            static_cast<std::size_t>(face.light_blocks[static_cast<std::size_t>(k)]) + at;
        const std::uint8_t* sample = lighting + first;
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += tables.scaled[tables.KindOf(scene, first + c)][sample[c]];
        }
    }
    std::array<std::uint8_t, 3> shown{};
    for (std::size_t c = 0; c < 3; ++c) {
        shown[c] = tables.light[std::min<std::uint32_t>(sum[c], 255)];
    }
    return shown;
}

// True when a channel of the sample nearest the pixel passes the limit: its
// products over the lit blocks, added up before any hue rule.
bool ClipsNearest(const PreviewScene& scene, const PreviewFace& face, const ShadeTables& tables,
                  const RecordedPixel& pixel, const SampleSteps& steps) {
    const std::size_t at = pixel.sample + ((pixel.flags & kNearestS) != 0 ? steps.s : 0) +
                           ((pixel.flags & kNearestT) != 0 ? steps.t : 0);
    std::array<std::int32_t, 3> sum{};
    for (std::int32_t k = 0; k < face.light_block_count; ++k) {
        const std::size_t first =
            static_cast<std::size_t>(face.light_blocks[static_cast<std::size_t>(k)]) + at;
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += tables.products.empty()
                          ? tables.product[tables.KindOf(scene, first + c)][scene.lighting[first + c]]
                          : tables.products[first + c];
        }
    }
    return sum[0] > tables.limit || sum[1] > tables.limit || sum[2] > tables.limit;
}

// std::lround of a light, which is never negative, without its library
// call: taking the whole part off a double is exact.
std::uint32_t RoundedLight(double light) {
    const auto whole = static_cast<std::uint32_t>(light);
    return light - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The shown light of the four samples around a lit pixel, lower first.
using CornerLights = std::array<std::array<std::uint8_t, 3>, 4>;

CornerLights CornerLightsOf(const PreviewScene& scene, const PreviewFace& face, const ShadeTables& tables,
                            const RecordedPixel& pixel, const SampleSteps& steps) {
    const std::size_t at = pixel.sample;
    return {SampleLight(scene, face, tables, at), SampleLight(scene, face, tables, at + steps.s),
            SampleLight(scene, face, tables, at + steps.t),
            SampleLight(scene, face, tables, at + steps.s + steps.t)};
}

// The texel times one light. Between four samples alike the weighted sum
// is within 1e-12 of their light and rounds to it, whatever the weights.
std::array<std::uint8_t, 3> TimesLight(const RecordedPixel& pixel, const std::array<std::uint8_t, 3>& light) {
    return {Mix(pixel.colour[0], light[0]), Mix(pixel.colour[1], light[1]), Mix(pixel.colour[2], light[2])};
}

// The same lights as doubles, converted once for the pixels that share them.
using CornerValues = std::array<std::array<double, 3>, 4>;

CornerValues ValuesOf(const CornerLights& corners) {
    CornerValues values{};
    for (std::size_t k = 0; k < corners.size(); ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            values[k][c] = static_cast<double>(corners[k][c]);
        }
    }
    return values;
}

// The texel times the light between the four samples around the pixel.
std::array<std::uint8_t, 3> Lit(const CornerValues& corners, const RecordedPixel& pixel,
                                const std::array<double, 2>& weights) {
    const double ws = weights[0];
    const double wt = weights[1];
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double top = corners[0][c] * (1.0 - ws) + corners[1][c] * ws;
        const double bottom = corners[2][c] * (1.0 - ws) + corners[3][c] * ws;
        const std::uint32_t shown = RoundedLight(top * (1.0 - wt) + bottom * wt);
        colour[c] = Mix(pixel.colour[c], std::min<std::uint32_t>(shown, 255));
    }
    return colour;
}

// The sky seen along a ray: the cube's image it points into, or the flat colour.
std::array<std::uint8_t, 3> SkyColour(const ShadeTables& tables, const Vec3& direction) {
    return tables.sky != nullptr ? SkyColourToward(*tables.sky, direction) : SKY_COLOUR;
}

// A blended face over the colour already at out: colour and texture mix by
// the amount, additive adds the texture times the amount; all full bright.
void BlendLayer(const PreviewScene& scene, const PreviewFace& face, const ShadeTables& tables,
                const Vec3& origin, const Vec3& direction, std::uint8_t* out) {
    std::array<std::uint8_t, 3> source = face.rendering.colour;
    if (face.rendering.mode != RenderMode::kColour) {
        source = face.look == FaceLook::kSky
                     ? SkyColour(tables, direction)
                     : TexelAt(scene, face, TextureCoordinates(face, origin, direction));
    }
    const std::uint32_t amount = face.rendering.amount;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t behind = out[c];
        if (face.rendering.mode == RenderMode::kAdditive) {
            out[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, behind + Mix(source[c], amount)));
        } else {
            out[c] = static_cast<std::uint8_t>((source[c] * amount + behind * (255 - amount) + 127) / 255);
        }
    }
}

// Shades opaque pixels from their records. Neighbouring pixels mostly lie
// between the same four samples, so the last four looked up are kept.
class RecordShader {
  public:
    RecordShader(const PreviewScene& scene, const ShadeTables& tables, bool show_clipping,
                 const RayFrame& frame)
        : scene_(scene), tables_(tables), show_clipping_(show_clipping), frame_(frame) {}

    void Shade(std::int32_t face, const RecordedPixel& pixel, const std::array<double, 2>& weights, double px,
               double py, std::uint8_t* out) {
        if ((pixel.flags & kSkyPixel) != 0) {
            Put(out, SkyColour(tables_, frame_.DirectionAt(px, py)));
            return;
        }
        if ((pixel.flags & kLitPixel) == 0) {
            Put(out, pixel.colour);
            return;
        }
        const PreviewFace& lit = scene_.faces[static_cast<std::size_t>(face)];
        const SampleSteps steps = StepsOf(lit, pixel);
        if (show_clipping_ && ClipsNearest(scene_, lit, tables_, pixel, steps)) {
            Put(out, CLIPPING_COLOUR);
            return;
        }
        const auto corner_flags = static_cast<std::uint8_t>(pixel.flags & (kUpperS | kUpperT));
        if (face != last_face_ || pixel.sample != last_sample_ || corner_flags != last_flags_) {
            corners_ = CornerLightsOf(scene_, lit, tables_, pixel, steps);
            even_ = corners_[1] == corners_[0] && corners_[2] == corners_[0] && corners_[3] == corners_[0];
            if (!even_) {
                values_ = ValuesOf(corners_);
            }
            last_face_ = face;
            last_sample_ = pixel.sample;
            last_flags_ = corner_flags;
        }
        Put(out, even_ ? TimesLight(pixel, corners_[0]) : Lit(values_, pixel, weights));
    }

  private:
    const PreviewScene& scene_;
    const ShadeTables& tables_;
    bool show_clipping_;
    const RayFrame& frame_;
    std::int32_t last_face_ = -1;
    std::uint32_t last_sample_ = 0;
    std::uint8_t last_flags_ = 0;
    CornerLights corners_{};
    CornerValues values_{};  // of corners_, where they differ
    bool even_ = false;      // the four alike
};

// The row's layers over its opaque pixels, in the order they were drawn.
// A layer laid as often as its face repeats: each lay moves every byte
// toward a fixed point and never back, so once a lay changes nothing the rest
// would not either.
void BlendRepeatedLayer(const PreviewScene& scene, const PreviewFace& face, std::int32_t repeats,
                        const ShadeTables& tables, const Vec3& origin, const Vec3& direction,
                        std::uint8_t* out) {
    for (std::int32_t k = 0; k < repeats; ++k) {
        const std::array<std::uint8_t, 3> before = {out[0], out[1], out[2]};
        BlendLayer(scene, face, tables, origin, direction, out);
        if (before[0] == out[0] && before[1] == out[1] && before[2] == out[2]) {
            return;
        }
    }
}

// repeats: for each face, how many times its layer is laid; empty: once.
// Only the layers over pixels in [x_begin, x_end).
void ShadeLayers(const PreviewScene& scene, const ShadeTables& tables, const RayFrame& frame,
                 const std::vector<PreviewLayer>& layers, const std::vector<std::int32_t>& repeats,
                 std::int32_t y, std::int32_t x_begin, std::int32_t x_end, RgbImage& image) {
    const double py = static_cast<double>(y) + 0.5;
    for (const PreviewLayer& layer : layers) {
        if (layer.x < x_begin || layer.x >= x_end) {
            continue;
        }
        const double px = static_cast<double>(layer.x) + 0.5;
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(layer.x);
        const auto face = static_cast<std::size_t>(layer.face);
        BlendRepeatedLayer(scene, scene.faces[face], repeats.empty() ? 1 : repeats[face], tables,
                           frame.OriginAt(px, py), frame.DirectionAt(px, py), image.pixels.data() + at * 3);
    }
}

}  // namespace

void ShadeRows(const PreviewScene& scene, const ShadeTables& tables, bool show_clipping,
               const RayFrame& frame, const Records& records,
               const std::vector<std::vector<PreviewLayer>>& layers, const std::vector<std::int32_t>& repeats,
               std::int32_t row_begin, std::int32_t row_end, std::int32_t x_begin, std::int32_t x_end,
               RgbImage& image, StopFlag stop) {
    RecordShader shader(scene, tables, show_clipping, frame);
    for (std::int32_t y = row_begin; y < row_end && !StopRequested(stop); ++y) {
        const double py = static_cast<double>(y) + 0.5;
        for (std::int32_t x = x_begin; x < x_end; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(records.width) +
                                   static_cast<std::size_t>(x);
            shader.Shade(records.face[at], records.pixels[at], records.weights[at],
                         static_cast<double>(x) + 0.5, py, image.pixels.data() + at * 3);
        }
        ShadeLayers(scene, tables, frame, layers[static_cast<std::size_t>(y)], repeats, y, x_begin, x_end,
                    image);
    }
}

void OutlineSelection(const ShadeSelection& selection, const std::int32_t* face, std::int32_t x_begin,
                      std::int32_t x_end, RgbImage& image) {
    const std::int32_t width = image.width;
    const std::int32_t height = image.height;
    const auto selected = [&](std::int32_t x, std::int32_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return false;
        }
        const std::int32_t index =
            face[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        return index >= 0 && static_cast<std::size_t>(index) < selection.faces.size() &&
               selection.faces[static_cast<std::size_t>(index)] != 0;
    };
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = x_begin; x < x_end; ++x) {
            if (selected(x, y) &&
                (!selected(x - 1, y) || !selected(x + 1, y) || !selected(x, y - 1) || !selected(x, y + 1))) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(x);
                Put(image.pixels.data() + at * 3, SELECTION_OUTLINE_COLOUR);
            }
        }
    }
}

}  // namespace lumivex::detail
