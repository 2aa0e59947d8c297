// What the host and the editor see of the synthesizer's parameters: identity, the table,
// the conversions between normalised and raw values, and the display texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "SpindraPlugin.h"

namespace {

// A null host is enough here: naming, converting and displaying parameters must work with no host
// attached.
std::unique_ptr<SpindraPlugin> Make() { return std::make_unique<SpindraPlugin>(nullptr); }

TEST(SpindraParameters, IdentityAnswers)
{
    auto synth = Make();
    EXPECT_EQ(synth->GetName(), "TorvoSpindra");
    EXPECT_EQ(synth->GetVendor(), "Torvo");
    EXPECT_TRUE(synth->IsSynth());
    EXPECT_TRUE(synth->HasEditor());
    EXPECT_FALSE(synth->UsesChunks());
    // CreateEditor needs JUCE's GUI side: the editor window's tests check what it makes.
    int width = 0, height = 0;
    synth->GetEditorSize(&width, &height);
    EXPECT_EQ(width, 515);
    EXPECT_EQ(height, 480);
    // Four raw bytes without a terminator, hence the explicit length of 4 when both sides become
    // strings.
    char id[4] = {};
    synth->GetUniqueId(id);
    EXPECT_EQ(std::string(id, 4), std::string("\x40\x23\x72\x21", 4));
    EXPECT_EQ(synth->GetNumParameters(), 49);
    EXPECT_EQ(parameterCount, 49);
    // The table has one entry past its 49 rows, a null pointer that marks the end.
    EXPECT_EQ(parameterTable[49], nullptr);
    EXPECT_EQ(clockDivisionCount, 17);
}

// Offsets are byte positions of four-byte values. 49 different multiples of 4 from 0 to below 4 *
// 49 = 196 can only fit by filling every slot once, so an added row needs an offset of its own.
TEST(SpindraParameters, EveryRawValueHasItsOwnSlot)
{
    std::set<int> offsets;
    for (int i = 0; i < parameterCount; ++i) {
        // ASSERT rather than EXPECT, because the lines below dereference the row.
        ASSERT_NE(parameterTable[i], nullptr) << i;
        const int offset = parameterTable[i]->offset;
        EXPECT_EQ(offset % 4, 0) << i;
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, 4 * parameterCount);
        offsets.insert(offset);
        EXPECT_LT(parameterTable[i]->minValue, parameterTable[i]->maxValue) << i;
    }
    EXPECT_EQ(offsets.size(), size_t(parameterCount));
    // The two rows named alike share one string.
    EXPECT_EQ(parameterTable[41]->name, parameterTable[42]->name);
}

TEST(SpindraParameters, FreshInstanceRawValuesAndNormalisedValues)
{
    auto synth = Make();
    struct Row {
        int index;
        float raw;
        float normalised;
    };
    // Row 3 fits a linear range from 0.001 to 1: 0.001 + 0.099 * 0.999 = 0.099901.
    const Row rows[] = {{0, 0.5f, 0.5f},      {2, 0.001f, 0.0f},     {3, 0.099901f, 0.099f}, {6, 0.0f, 0.5f},
                        {7, 1.0f, 1.0f},      {23, 0.1f, 0.55f},     {28, 44.0f, 0.44f},     {29, 0.67f, 0.67f},
                        {31, 0.1f, 0.0f},     {38, -6.0f, 0.0f},     {47, -1.0f, 0.0f},      {48, 10.0f, 1.0f}};
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(synth->Raw(row.index), row.raw) << row.index;
        EXPECT_FLOAT_EQ(synth->GetParameter(row.index), row.normalised) << row.index;
    }
    // The ends are compared exactly, without the few units of rounding EXPECT_FLOAT_EQ allows.
    EXPECT_EQ(synth->GetParameter(48), 1.0f);
    EXPECT_EQ(synth->GetParameter(47), 0.0f);
}

TEST(SpindraParameters, SetThenGetGivesTheValueBack)
{
    auto synth = Make();
    // The last four values lie outside 0..1 and must still come back, so neither direction may
    // clamp.
    const float values[] = {0.0f, 0.25f, 0.5f, 0.77f, 1.0f, -0.5f, 1.7f, 40.0f, -3.25f};
    for (int i = 0; i < parameterCount; ++i) {
        for (float v : values) {
            synth->SetParameter(i, v);
            // Float rounding grows with the value, and so does the tolerance: 1.4e-6 up to 1, but
            // 4e-7 * 40 + 1e-6 = 1.7e-5 at 40.
            EXPECT_NEAR(synth->GetParameter(i), v, 4e-7 * std::max(1.0f, std::fabs(v)) + 1e-6)
                << parameterTable[i]->name << " " << v;
        }
    }
    // Out-of-table indices change and answer nothing.
    synth->SetParameter(49, 0.3f);
    synth->SetParameter(-1, 0.3f);
    EXPECT_EQ(synth->GetParameter(49), 0.0f);
    EXPECT_EQ(synth->GetParameter(-1), 0.0f);
    EXPECT_EQ(synth->GetParameterName(49), "");
    EXPECT_EQ(synth->GetParameterName(-1), "");
    EXPECT_EQ(synth->GetParameterDisplay(49), "");
    EXPECT_EQ(synth->GetParameterDisplay(-7), "");
    // Names are not unique, so only the index tells these two rows apart.
    EXPECT_EQ(synth->GetParameterName(41), "Mod.ToPitch");
    EXPECT_EQ(synth->GetParameterName(42), "Mod.ToPitch");
}

TEST(SpindraParameters, DisplayTexts)
{
    struct Row {
        int index;
        float value;  // normalised
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Truncation goes towards zero, so the first choice also covers values slightly below 0: shape
    // -0.3 gives -0.818 and index 0, while -0.4 gives -1.09 and "?". For a clock, 0.67 / 0.0594118
    // = 11.28 selects entry 11, "1/4". NaN and huge values need a range check before the
    // conversion to int, which C++ leaves undefined for them.
    const Row rows[] = {
        // Shapes follow trunc(raw * 30/11) and trunc(raw * 40/11).
        {16, 0.5f, "pulse"}, {16, 0.3f, "sine"}, {16, 1.0f, "saw"}, {16, 0.36666f, "sine"},
        {16, 0.36667f, "pulse"}, {16, 0.7333f, "pulse"}, {16, 0.7334f, "saw"}, {16, -0.3f, "sine"},
        {16, 1.1f, "?"}, {16, -0.4f, "?"}, {16, nan, "?"}, {16, 1e30f, "?"},
        {30, 1.0f, "square"}, {30, 0.6f, "saw"}, {30, 0.3f, "triangle"}, {30, 0.1f, "sine"},
        {30, 0.275f, "triangle"}, {30, 0.825f, "saw"}, {30, 0.8251f, "square"}, {30, 1.2f, "?"},
        // Clocks: index trunc(raw / (1.01 / 17)).
        {32, 1.0f, "3/4"}, {32, 0.06f, "1/64"}, {32, 0.0f, "off"}, {29, 0.67f, "1/4"},
        {29, 0.6535f, "3/16"}, {29, 0.65353f, "1/4"}, {29, 0.9505f, "2/3"}, {29, 0.9506f, "3/4"},
        {29, 0.12f, "1/32"}, {29, 0.18f, "1/24"}, {29, 0.24f, "3/64"}, {29, 0.3f, "1/16"},
        {29, 0.36f, "1/12"}, {29, 0.42f, "3/32"}, {29, 0.48f, "1/8"}, {29, 0.54f, "1/6"},
        {29, 0.72f, "1/3"}, {29, 0.78f, "3/8"}, {29, 0.84f, "1/2"}, {29, 0.9f, "2/3"},
        {29, -0.05f, "off"}, {29, -0.06f, "?"}, {29, 1.009f, "3/4"}, {29, 1.01f, "?"}, {29, nan, "?"},
        {29, -1e30f, "?"},
        // Mono from raw 0.5 up.
        {1, 0.5f, "yes"}, {1, 0.49f, "no"}, {1, 3.0f, "yes"}, {1, nan, "no"},
        // Values: four significant digits, no newline.
        {0, 0.5f, "0.5"}, {28, 0.44f, "44"}, {3, 0.099f, "0.0999"}, {38, 0.0f, "-6"}, {2, 0.0f, "0.001"},
        {27, 0.123456f, "12.35"}, {27, 1000.0f, "1e+05"}, {0, 0.00001234f, "1.234e-05"}, {0, 1.0f, "1"},
        {48, 0.5f, "5.5"},
    };
    for (const Row& row : rows) {
        // A new instance per row keeps an earlier row's value from hiding a failed set.
        auto synth = Make();
        synth->SetParameter(row.index, row.value);
        EXPECT_EQ(synth->GetParameterDisplay(row.index), row.text) << row.index << " at " << row.value;
    }
}

TEST(SpindraParameters, ClockIndexIsAlwaysInsideTheTable)
{
    for (float raw = -2.0f; raw <= 2.0f; raw += 0.001f) {
        const int i = ClockIndex(raw);
        ASSERT_TRUE(i == -1 || (i >= 0 && i < clockDivisionCount)) << raw;
        // The lower bound is minus one step, -1.01 / 17: anything above it truncates to 0 or more.
        // Both bounds are exclusive, since reaching them gives -1 or 17.
        ASSERT_EQ(i >= 0, raw > -0.0594118f && raw < 1.01f) << raw;
    }
    EXPECT_EQ(ClockIndex(std::numeric_limits<float>::infinity()), -1);
    EXPECT_EQ(ClockIndex(-std::numeric_limits<float>::infinity()), -1);
    // Pins the order of the table, which the display texts depend on: entry 11 is a quarter and
    // entry 0 is the "off" setting.
    EXPECT_EQ(clockDivisions[11].numerator, 1);
    EXPECT_EQ(clockDivisions[11].denominator, 4);
    EXPECT_EQ(clockDivisions[0].numerator, 0);
}

}  // namespace
