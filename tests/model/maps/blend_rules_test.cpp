/*
 * Checks the colour blend rules one pixel at a time against fixed byte values. A rule computes a
 * target colour from a base and a source, and QTV_BlendMix then moves the base toward that target
 * by a weight from 0 to 255. The adapters Plain, Amount and Curve bring rules of different
 * signatures to one callable form, so that a table of RuleCase rows can be run through Apply. The
 * lookup tables have to be filled before the first rule runs, which the suite's setup sees to. The
 * last two tests call rules directly, since they look at signed offsets and at the bare targets.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "maps/QTV_BlendRules.h"

namespace {

using Rgb = std::array<int, 3>;

class BlendRulesTest : public ::testing::Test {
 protected:
  // The tables are global pointers shared with the rest of the test program, so they are built
  // once for the suite and only if one of them is still null.
  static void SetUpTestSuite() {
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
  }
  // The rule's target mixed into the base at `weight`.
  template <class Rule>
  static Rgb Apply(Rgb base, int weight, Rule rule) {
    const uint8_t b[3] = {uint8_t(base[0]), uint8_t(base[1]), uint8_t(base[2])};
    uint8_t target[3], out[3];
    // A false answer means that the rule does not apply to this base. The weight then drops to 0,
    // so that the mix gives the base back whatever the target holds.
    const bool applies = rule(b, target);
    // The weighted rows below fit a step of (target - base) * weight / 255 cut toward zero. From
    // 200 to 78 at weight 128 the step is -61.2, giving 139; from 200 to 255 it is 27.6, giving
    // 227 and not 228.
    QTV_BlendMix(b, target, applies ? weight : 0, out);
    return {out[0], out[1], out[2]};
  }
  // Channels must lie in 0 to 255, as the cast keeps the low eight bits: 256 would become 0.
  static std::array<uint8_t, 3> Bytes(Rgb c) { return {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])}; }
};

// A rule of base and source that always applies.
template <void (*F)(const uint8_t*, const uint8_t*, uint8_t*)>
auto Plain(Rgb source) {
  // The source is captured by value because the rule is stored in a table and called long after
  // Plain has returned.
  return [source](const uint8_t* b, uint8_t* t) {
    const uint8_t s[3] = {uint8_t(source[0]), uint8_t(source[1]), uint8_t(source[2])};
    F(b, s, t);
    return true;
  };
}
// For rules that also take a strength: 255 stands for 1 and 127 for 0.5 in the case names below.
template <void (*F)(const uint8_t*, const uint8_t*, int32_t, uint8_t*)>
auto Amount(Rgb source, int amount) {
  return [source, amount](const uint8_t* b, uint8_t* t) {
    const uint8_t s[3] = {uint8_t(source[0]), uint8_t(source[1]), uint8_t(source[2])};
    F(b, s, amount, t);
    return true;
  };
}
// Unlike the two adapters above, this one passes on the rule's own answer, so a rule that declines
// a colour reaches the zero weight in Apply.
template <bool (*F)(const uint8_t*, const uint8_t*, int32_t, uint8_t*)>
auto Curve(Rgb source, int amount) {
  return [source, amount](const uint8_t* b, uint8_t* t) {
    const uint8_t s[3] = {uint8_t(source[0]), uint8_t(source[1]), uint8_t(source[2])};
    return F(b, s, amount, t);
  };
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// A rule applied at `weight` to `base`, and the colour it gives.
struct RuleCase {
  const char* name;
  Rgb base;
  int weight;
  // Each adapter call returns a lambda of its own type; std::function lets them share one table.
  std::function<bool(const uint8_t*, uint8_t*)> rule;
  Rgb expected;
};

TEST_F(BlendRulesTest, ChannelProducts) {
  // Multiply gives 200 * 100 / 255 = 78. Lighten and darken move the three channels by one common
  // value, 60 for the source (30, 60, 90), and stop at 255 and 0, while rgb up and down use the
  // source channel by channel. Dodge with black and burn with white are not exact identities: 8
  // becomes 7 and 0 becomes 1, so these rows must not be tidied to the base colour.
  const RuleCase cases[] = {
      {"multiply", {200, 200, 200}, 255, Plain<QTV_BlendRule_Multiply>({100, 100, 100}), {78, 78, 78}},
      {"multiply A 128", {200, 200, 200}, 128, Plain<QTV_BlendRule_Multiply>({100, 100, 100}), {139, 139, 139}},
      {"overlay", {128, 128, 128}, 255, Plain<QTV_BlendRule_Overlay>({255, 0, 128}), {191, 64, 128}},
      {"overlay ends", {0, 255, 0}, 255, Plain<QTV_BlendRule_Overlay>({77, 3, 255}), {0, 255, 0}},
      {"lighten", {10, 250, 10}, 255, Amount<QTV_BlendRule_Lighten>(kWhite, 100), {110, 255, 110}},
      {"lighten sample", {10, 20, 30}, 255, Amount<QTV_BlendRule_Lighten>({30, 60, 90}, 255), {70, 80, 90}},
      {"lighten only", {150, 150, 150}, 255, Plain<QTV_BlendRule_LightenOnly>({100, 200, 150}), {150, 200, 150}},
      {"lighten only A 51", {150, 150, 150}, 51, Plain<QTV_BlendRule_LightenOnly>({100, 200, 150}), {150, 160, 150}},
      {"dodge white", {1, 2, 7}, 255, Plain<QTV_BlendRule_Dodge>(kWhite), {31, 63, 223}},
      {"dodge black", {8, 255, 7}, 255, Plain<QTV_BlendRule_Dodge>(kBlack), {7, 254, 5}},
      {"dodge grey", {64, 64, 64}, 255, Plain<QTV_BlendRule_Dodge>({128, 128, 128}), {127, 127, 127}},
      {"burn black", {248, 250, 254}, 255, Plain<QTV_BlendRule_Burn>(kBlack), {32, 96, 224}},
      {"burn white", {0, 250, 255}, 255, Plain<QTV_BlendRule_Burn>(kWhite), {1, 253, 255}},
      {"burn A 128", {64, 192, 64}, 128, Plain<QTV_BlendRule_Burn>(kBlack), {32, 96, 32}},
      {"darken A 100", {150, 80, 255}, 255, Amount<QTV_BlendRule_Darken>(kWhite, 100), {50, 0, 155}},
      {"darken sample", {150, 80, 255}, 255, Amount<QTV_BlendRule_Darken>({90, 90, 90}, 255), {60, 0, 165}},
      {"darken only", {100, 100, 100}, 255, Plain<QTV_BlendRule_DarkenOnly>({200, 50, 50}), {100, 50, 50}},
      {"darken only A 128", {100, 100, 100}, 128, Plain<QTV_BlendRule_DarkenOnly>({200, 50, 50}), {100, 75, 75}},
      {"rgb up", {200, 100, 0}, 255, Plain<QTV_BlendRule_RgbUp>({100, 100, 100}), {255, 200, 100}},
      {"rgb down", {200, 100, 0}, 255, Plain<QTV_BlendRule_RgbDown>({100, 100, 100}), {100, 0, 0}},
      {"rgb up A 128", {100, 100, 100}, 128, Plain<QTV_BlendRule_RgbUp>({100, 100, 100}), {150, 150, 150}},
      {"screen", {0, 77, 200}, 255, Plain<QTV_BlendRule_Screen>({40, 255, 0}), {40, 255, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.base, c.weight, c.rule), c.expected) << c.name;
}

TEST_F(BlendRulesTest, ToneCurves) {
  // Highlight and shade split between 127 and 128: at full strength highlight keeps 127 and raises
  // 128 to 142, while shade lowers 127 to 112 and keeps 128. Highlight looks at the whole colour
  // and not at single channels: 150 rises to 231 within (200, 150, 150), yet a grey of 160 rises
  // only to 202. Full contrast down squeezes the range 0 to 255 into 123 to 131.
  const RuleCase cases[] = {
      {"contrast up 1", {100, 128, 200}, 255, Amount<QTV_BlendRule_ContrastUp>(kWhite, 255), {0, 142, 255}},
      {"contrast up 1, A 128", {100, 128, 200}, 128, Amount<QTV_BlendRule_ContrastUp>(kWhite, 255), {50, 135, 227}},
      {"contrast up 0.5", {100, 128, 200}, 255, Amount<QTV_BlendRule_ContrastUp>(kWhite, 127), {63, 128, 255}},
      {"contrast down 1", {0, 128, 255}, 255, Amount<QTV_BlendRule_ContrastDown>(kWhite, 255), {123, 127, 131}},
      {"contrast down 0.5", {100, 128, 200}, 255, Amount<QTV_BlendRule_ContrastDown>(kWhite, 127), {115, 127, 158}},
      {"natural up", {128, 128, 128}, 255, Amount<QTV_BlendRule_NaturalContrastUp>(kWhite, 255), {142, 142, 142}},
      {"natural down", {255, 255, 255}, 255, Amount<QTV_BlendRule_NaturalContrastDown>(kWhite, 255), {131, 131, 131}},
      {"highlight 1", {128, 128, 128}, 255, Curve<QTV_BlendRule_Highlight>(kWhite, 255), {142, 142, 142}},
      {"highlight 1, A 128", {128, 128, 128}, 128, Curve<QTV_BlendRule_Highlight>(kWhite, 255), {135, 135, 135}},
      {"highlight keeps darker", {127, 127, 127}, 255, Curve<QTV_BlendRule_Highlight>(kWhite, 255), {127, 127, 127}},
      {"highlight 0.5", {200, 150, 150}, 255, Curve<QTV_BlendRule_Highlight>(kWhite, 127), {243, 231, 231}},
      {"highlight 0.5 grey", {160, 160, 160}, 255, Curve<QTV_BlendRule_Highlight>(kWhite, 127), {202, 202, 202}},
      {"shade 124", {124, 124, 124}, 255, Curve<QTV_BlendRule_Shade>(kWhite, 255), {21, 21, 21}},
      {"shade 127", {127, 127, 127}, 255, Curve<QTV_BlendRule_Shade>(kWhite, 255), {112, 112, 112}},
      {"shade 128", {128, 128, 128}, 255, Curve<QTV_BlendRule_Shade>(kWhite, 255), {128, 128, 128}},
      {"shade 200", {200, 150, 150}, 255, Curve<QTV_BlendRule_Shade>(kWhite, 255), {200, 150, 150}},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.base, c.weight, c.rule), c.expected) << c.name;
}

TEST_F(BlendRulesTest, HueLightnessAndSaturation) {
  uint8_t ramp[256];
  // The second argument is the saturation cutoff. Below it the rule is held back, which keeps a
  // grey from taking on a colour; with a cutoff of 0 the same grey turns into (255, 1, 1).
  QTV_FillRampTable(ramp, 0.1f);
  uint8_t fullRamp[256];
  QTV_FillRampTable(fullRamp, 0.0f);
  // The ramp is captured as a bare pointer, so the two arrays above must outlive the rules made
  // here.
  auto saturationUp = [&](Rgb source, const uint8_t* r) {
    return [source, r](const uint8_t* b, uint8_t* t) {
      const auto s = Bytes(source);
      QTV_BlendRule_SaturationUp(b, s.data(), r, t);
      return true;
    };
  };
  auto saturation = [&](Rgb source, const uint8_t* r) {
    return [source, r](const uint8_t* b, uint8_t* t) {
      const auto s = Bytes(source);
      QTV_BlendRule_Saturation(b, s.data(), r, t);
      return true;
    };
  };
  // A saturation byte of 13 at lightness 127: (134, 121, 121).
  const Rgb saturation13{134, 121, 121};
  {
    const uint8_t b[3] = {134, 121, 121};
    uint8_t hls[3];
    RGBToHSLBytes(hls, b);
    // Maximum less minimum is 13 and their sum is 255, so the saturation is 13 / 255, byte 13. The
    // check is fatal because the expected value further down starts from this byte. The conversion
    // takes its destination first, whereas the rules take it last.
    ASSERT_EQ(hls[2], 13);
  }
  // A full hue shift is a third of the colour circle: red goes up to green or down to blue, and
  // half of it reaches yellow. Colorize keeps the base's lightness, so pure red under a grey
  // source becomes 127, the mean of 255 and 0. Small deviations such as 254 or 6 come from the
  // byte conversion and are part of the expected values.
  const RuleCase cases[] = {
      {"colorize", {128, 128, 128}, 255, Plain<QTV_BlendRule_Color>({255, 0, 0}), {255, 1, 1}},
      {"colorize A 128", {128, 128, 128}, 128, Plain<QTV_BlendRule_Color>({255, 0, 0}), {191, 65, 65}},
      {"colorize grey", {255, 0, 0}, 255, Plain<QTV_BlendRule_Color>({128, 128, 128}), {127, 127, 127}},
      {"hue to blue", {255, 0, 0}, 255, Plain<QTV_BlendRule_Hue>({0, 0, 255}), {0, 0, 254}},
      {"hue up", {255, 0, 0}, 255, Amount<QTV_BlendRule_HueUp>(kWhite, 255), {0, 254, 0}},
      {"hue down", {255, 0, 0}, 255, Amount<QTV_BlendRule_HueDown>(kWhite, 255), {6, 0, 254}},
      {"hue up 0.5", {255, 0, 0}, 255, Amount<QTV_BlendRule_HueUp>(kWhite, 127), {254, 251, 0}},
      {"lightness A 128", {200, 100, 50}, 128, Plain<QTV_BlendRule_Lightness>(kBlack), {100, 50, 25}},
      {"lightness grey", {128, 128, 128}, 255, Plain<QTV_BlendRule_Lightness>({255, 0, 0}), {127, 127, 127}},
      {"lightness near black", {1, 0, 0}, 255, Plain<QTV_BlendRule_Lightness>({128, 128, 128}), {128, 128, 128}},
      {"saturation up", {140, 120, 100}, 255, saturationUp(kWhite, fullRamp), {240, 119, 0}},
      {"saturation up grey, full ramp", {128, 128, 128}, 255, saturationUp(kWhite, fullRamp), {255, 1, 1}},
      {"saturation up grey, cutoff", {128, 128, 128}, 255, saturationUp(kWhite, ramp), {128, 128, 128}},
      {"saturation down", {200, 100, 50}, 255, Plain<QTV_BlendRule_SaturationDown>(kWhite), {125, 125, 125}},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.base, c.weight, c.rule), c.expected) << c.name;
  // Toward black's saturation 0 under the 0.1 cutoff: 13 keeps part of its saturation.
  const Rgb toBlack = Apply(saturation13, 255, saturation(kBlack, ramp));
  const uint8_t base13[3] = {134, 121, 121};
  uint8_t hls[3], expected[3];
  RGBToHSLBytes(hls, base13);
  // Saturation 13 is about 0.05, half of the 0.1 cutoff, so roughly half of the way to 0 is taken
  // and 7 is left. The expected colour is made by the same conversion back, which ties the test to
  // the saturation byte and not to single channel values.
  hls[2] = 7;
  HSLToRGBBytes(expected, hls);
  EXPECT_EQ(toBlack, (Rgb{expected[0], expected[1], expected[2]}));
  // Without a cutoff the colour goes all the way to the grey of its own lightness, (200 + 50) / 2
  // = 125.
  EXPECT_EQ(Apply({200, 100, 50}, 255, saturation(kBlack, fullRamp)), (Rgb{125, 125, 125}));
}

TEST_F(BlendRulesTest, ToneDriftDelta) {
  const struct {
    Rgb primary, secondary;
    std::array<int32_t, 3> delta;
  } cases[] = {
      {{255, 0, 0}, {255, 255, 255}, {128, -127, -127}},
      {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
      {{255, 0, 0}, {255, 0, 0}, {0, 0, 0}},
      {{40, 90, 200}, {40, 90, 200}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto p = Bytes(c.primary), s = Bytes(c.secondary);
    std::array<int32_t, 3> delta;
    // The offsets are signed, hence int32_t. For red against white they equal red's channels less
    // its lightness of 127: 255 - 127 = 128 and 0 - 127 = -127. A black primary or two equal
    // colours give no drift.
    QTV_BlendToneDriftDelta(p.data(), s.data(), delta.data());
    EXPECT_EQ(delta, c.delta);
  }
  const uint8_t base[3] = {100, 100, 100};
  const int32_t delta[3] = {128, -127, -127};
  uint8_t target[3];
  QTV_BlendRule_ToneDrift(base, delta, target);
  // 100 + 128 = 228, while 100 - 127 would be negative and stops at 0.
  EXPECT_EQ(Rgb({target[0], target[1], target[2]}), (Rgb{228, 0, 0}));
}

// Rules whose amounts change nothing give every colour back unchanged: no
// drift through the byte conversion.
TEST_F(BlendRulesTest, ZeroAmountsLeaveEveryColourAsItIs) {
  uint8_t zeroRamp[256] = {};
  int changed = 0;
  std::string first;
  // The steps 3, 5 and 7 give 86 * 52 * 37 = 165464 colours, enough to meet many hues and
  // lightnesses without trying all 16.7 million.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 7) {
        const uint8_t base[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        uint8_t hls[3];
        RGBToHSLBytes(hls, base);
        // A source with the base's own hue and saturation (the base itself).
        uint8_t targets[10][3];
        QTV_BlendRule_ContrastUp(base, base, 0, targets[0]);
        QTV_BlendRule_NaturalContrastUp(base, base, 0, targets[1]);
        QTV_BlendRule_NaturalContrastDown(base, base, 0, targets[2]);
        // The answers of highlight and shade are dropped here, so these rules have to fill the
        // target even where they decline the colour.
        QTV_BlendRule_Highlight(base, base, 0, targets[3]);
        QTV_BlendRule_Shade(base, base, 0, targets[4]);
        QTV_BlendRule_HueUp(base, base, 0, targets[5]);
        QTV_BlendRule_SaturationUp(base, base, zeroRamp, targets[6]);
        QTV_BlendRule_Saturation(base, base, zeroRamp, targets[7]);
        // Hue and Color take no amount; using the base as its own source is their case of no
        // change.
        QTV_BlendRule_Hue(base, base, targets[8]);
        QTV_BlendRule_Color(base, base, targets[9]);
        for (int k = 0; k < 10; ++k)
          if (targets[k][0] != r || targets[k][1] != g || targets[k][2] != b) {
            // Counts every mismatch but describes just the first, so that a broken rule gives one
            // readable failure. The rule number is the row in targets.
            if (changed++ == 0)
              first = "rule " + std::to_string(k) + " on " + std::to_string(r) + "," + std::to_string(g) + "," +
                      std::to_string(b);
          }
      }
  EXPECT_EQ(changed, 0) << first;
  // The drift examples that now stay: (50, 128, 200) under row 127, red on red.
  const uint8_t drift[3] = {50, 128, 200}, red[3] = {255, 0, 0};
  uint8_t t[3];
  QTV_BlendRule_ContrastDown(drift, red, 0, t);
  EXPECT_EQ(Rgb({t[0], t[1], t[2]}), (Rgb{50, 128, 200}));
  QTV_BlendRule_Hue(red, red, t);
  EXPECT_EQ(Rgb({t[0], t[1], t[2]}), (Rgb{255, 0, 0}));
}

}  // namespace
