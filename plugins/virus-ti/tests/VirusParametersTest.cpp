// The parameter table: its pages, numbering and labels, and the way back from a page and
// number to the row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VirusParameters.h"

namespace {

TEST(VirusParameters, PagesHoldTheirRowsInRisingNumberOrder)
{
    struct Page {
        char page;
        int firstRow, lastRow, firstNumber, lastNumber;
    };
    // The three ranges join without a gap and cover rows 0 to 239. Numbers may be skipped inside a
    // page: page A has 94 rows for the numbers 5 to 119.
    const Page pages[] = {{'A', 0, 93, 5, 119}, {'B', 94, 202, 1, 127}, {'C', 203, 239, 1, 74}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_EQ(virusParameters[p.firstRow].number, p.firstNumber);
        EXPECT_EQ(virusParameters[p.lastRow].number, p.lastNumber);
        for (int i = p.firstRow; i <= p.lastRow; ++i)
            ASSERT_EQ(virusParameters[i].page, p.page) << "row " << i;
    }
    // Strictly rising keys, also across the page borders (119 for row 93, 129 for row 94), mean
    // that no two rows share a key. The way back from key to row depends on that.
    for (int i = 1; i < kVirusParameterCount; ++i)
        ASSERT_LT(ParameterKey(virusParameters[i - 1]), ParameterKey(virusParameters[i])) << "row " << i;
}

TEST(VirusParameters, LabelsAndNames)
{
    int uints = 0, ints = 0;
    for (int i = 0; i < kVirusParameterCount; ++i) {
        const std::string type = virusParameters[i].type;
        // These ten rows are the letters of the patch name, the only ones labelled char.
        const bool nameRow = i >= 190 && i <= 199;
        EXPECT_EQ(type == "char", nameRow) << "row " << i;
        uints += type == "uint";
        ints += type == "int";
        EXPECT_GT(std::strlen(virusParameters[i].name), 0u);
    }
    // 158 and 72 with the ten char rows make 240, so no row can have any other label.
    EXPECT_EQ(uints, 158);
    EXPECT_EQ(ints, 72);
    // Saved automation refers to these names as they are.
    EXPECT_STREQ(virusParameters[8].name, "osc2_pulse_witdh");
    EXPECT_STREQ(virusParameters[3].name, "osc1_pulse_width");
    EXPECT_STREQ(virusParameters[0].name, "portamento");
    EXPECT_STREQ(virusParameters[1].name, "panorama");
    EXPECT_STREQ(virusParameters[94].name, "arp_type");
    EXPECT_STREQ(virusParameters[190].name, "name0");
    EXPECT_STREQ(virusParameters[202].name, "selected_osc");
    EXPECT_STREQ(virusParameters[239].name, "dist_tone");
}

TEST(VirusParameters, IndexByNumberLeadsBackToTheRow)
{
    // A key used twice would leave fewer entries than rows, so the equal size shows that no row
    // was lost.
    ASSERT_EQ(parameterIndexByNumber.size(), size_t(kVirusParameterCount));
    EXPECT_EQ(BuildParameterIndex(), parameterIndexByNumber);
    // at() throws for a key that isn't there, so a missing row fails the test instead of adding an
    // entry.
    for (int i = 0; i < kVirusParameterCount; ++i)
        EXPECT_EQ(parameterIndexByNumber.at(ParameterKey(virusParameters[i])), i);

    struct Known {
        int row, key;
    };
    // The key is 128 times the page, counted from 0 for A, plus the number: the first and last
    // rows of B give 128 + 1 = 129 and 128 + 127 = 255, and those of C give 257 and 330.
    for (const Known& k : {Known{0, 5}, Known{93, 119}, Known{94, 129}, Known{202, 255}, Known{203, 257},
                           Known{239, 330}}) {
        EXPECT_EQ(ParameterKey(virusParameters[k.row]), k.key) << "row " << k.row;
        EXPECT_EQ(parameterIndexByNumber.at(k.key), k.row);
    }
    // A0, B0, C0, C75, C127, and gaps inside pages (A6, B122, C9).
    for (int key : {0, 128, 256, 331, 383, 6, 128 + 122, 256 + 9})
        EXPECT_EQ(parameterIndexByNumber.count(key), 0u) << "key " << key;
}

}  // namespace
