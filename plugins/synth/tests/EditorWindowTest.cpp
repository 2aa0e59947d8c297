// The synthesizer's editor window in this process: its children in creation order with their
// texts, styles and bounds, which parameter each knob moves, what the mouse can hit, the
// painted backdrop, and what the knobs show before and after their first poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "EditorTestSupport.h"
#include "EditorWindow.h"
#include "HalcyrParamKnob.h"

using editor_support::Call;

namespace {

// Always in the editor's own pixels. The knobs and captions of a group are direct children of the
// editor too, so their boxes are not relative to the group.
struct Box {
    int x, y, w, h;
};

// A painted slot: its well, its caption (creation number, text, bounds) and its knob
// (creation number, parameter, bounds), or no knob (number 0).
struct Slot {
    // The section name only labels failures. Creation numbers count from 1, which leaves 0 free to
    // mean no knob; such rows carry parameter -1 and an empty box that no test reads.
    const char* section;
    int wellX, wellY;
    int captionNo;
    const char* caption;
    Box captionBox;
    int knobNo;
    int param;
    Box knobBox;
};

// There are 45 rows, of which 39 have a knob. In the first one the well starts at (16, 33) and
// knob 35 at (15, 32), so the knob overlaps its well's border by a pixel; it moves parameter 16.
const Slot kSlots[] = {
    {"Osc 1", 16, 33, 2, "SHAPE", {16, 69, 46, 24}, 35, 16, {15, 32, 40, 40}},
    {"Osc 1", 56, 33, 21, "P.WIDTH", {56, 69, 48, 24}, 36, 18, {55, 32, 40, 40}},
    {"Osc 1", 97, 33, 22, "PITCH", {100, 69, 40, 24}, 80, 43, {96, 32, 40, 40}},
    {"Osc 1", 137, 33, 20, "DETUNE", {132, 69, 48, 24}, 38, 19, {136, 32, 40, 40}},
    {"Osc 1", 177, 33, 1, "VOL", {181, 69, 32, 24}, 37, 17, {176, 32, 40, 40}},
    {"Osc 1", 217, 33, 26, "PHASE", {217, 69, 48, 24}, 0, -1, {}},
    {"Osc 2", 16, 124, 86, "SHAPE", {14, 159, 46, 24}, 39, 20, {15, 123, 40, 40}},
    {"Osc 2", 56, 124, 88, "P.WIDTH", {54, 159, 48, 24}, 40, 22, {55, 123, 40, 40}},
    {"Osc 2", 97, 124, 89, "PITCH", {98, 159, 40, 24}, 81, 44, {96, 123, 40, 40}},
    {"Osc 2", 137, 124, 87, "DETUNE", {130, 159, 48, 24}, 42, 23, {136, 123, 40, 40}},
    {"Osc 2", 177, 124, 85, "VOL", {182, 159, 32, 24}, 41, 21, {176, 123, 40, 40}},
    {"Osc 2", 217, 124, 90, "PHASE", {215, 159, 48, 24}, 0, -1, {}},
    {"Env 1", 17, 218, 3, "ATTACK", {17, 256, 40, 24}, 27, 2, {16, 217, 40, 40}},
    {"Env 1", 57, 218, 82, "DECAY", {56, 256, 48, 24}, 28, 3, {56, 217, 40, 40}},
    {"Env 1", 98, 218, 83, "SUSTAIN", {93, 256, 45, 24}, 29, 4, {97, 217, 40, 40}},
    {"Env 1", 138, 218, 84, "RELEASE", {134, 256, 45, 24}, 30, 5, {137, 217, 40, 40}},
    {"Env 2", 17, 311, 96, "ATTACK", {16, 349, 40, 24}, 31, 9, {16, 310, 40, 40}},
    {"Env 2", 57, 311, 97, "DECAY", {55, 349, 48, 24}, 32, 10, {56, 310, 40, 40}},
    {"Env 2", 98, 311, 98, "SUSTAIN", {92, 349, 45, 24}, 33, 11, {97, 310, 40, 40}},
    {"Env 2", 138, 311, 99, "RELEASE", {133, 349, 45, 24}, 34, 12, {137, 310, 40, 40}},
    {"Env 1 dest", 198, 219, 23, "PITCH", {200, 256, 42, 22}, 43, 8, {197, 218, 40, 40}},
    {"Env 1 dest", 238, 219, 24, "FILTER", {239, 255, 40, 24}, 44, 6, {237, 218, 40, 40}},
    {"Env 1 dest", 279, 219, 25, "VOL", {285, 255, 28, 24}, 45, 7, {278, 218, 40, 40}},
    {"Env 2 dest", 198, 312, 101, "PITCH", {199, 350, 42, 22}, 46, 15, {197, 311, 40, 40}},
    {"Env 2 dest", 238, 312, 102, "FILTER", {239, 349, 40, 24}, 47, 13, {237, 311, 40, 40}},
    {"Env 2 dest", 279, 312, 103, "VOL", {284, 349, 28, 24}, 48, 14, {278, 310, 40, 40}},
    {"LFO 1", 17, 404, 11, "SHAPE", {15, 442, 43, 24}, 49, 30, {16, 403, 40, 40}},
    {"LFO 1", 57, 404, 9, "CLOCK", {57, 442, 40, 24}, 50, 32, {56, 403, 40, 40}},
    {"LFO 1", 98, 404, 10, "RATE", {99, 442, 38, 24}, 51, 31, {97, 403, 40, 40}},
    {"LFO 1", 138, 404, 8, "CONTOUR", {137, 442, 42, 24}, 0, -1, {}},
    {"LFO 1 dest", 198, 405, 109, "PITCH", {198, 442, 42, 24}, 52, 35, {197, 404, 40, 40}},
    {"LFO 1 dest", 238, 405, 110, "FILTER", {242, 442, 40, 24}, 53, 33, {237, 404, 40, 40}},
    {"LFO 1 dest", 279, 405, 111, "VOL", {287, 442, 28, 24}, 54, 34, {278, 404, 40, 40}},
    {"Delay", 341, 219, 15, "SEND", {339, 256, 40, 24}, 59, 26, {340, 218, 40, 40}},
    {"Delay", 381, 219, 13, "CLOCK", {379, 256, 40, 24}, 60, 29, {380, 218, 40, 40}},
    {"Delay", 422, 219, 14, "TIME", {425, 256, 33, 24}, 61, 27, {421, 218, 40, 40}},
    {"Delay", 462, 219, 12, "FDBCK", {462, 256, 40, 24}, 62, 28, {461, 218, 40, 40}},
    {"Filter", 341, 311, 17, "TYPE", {344, 349, 34, 24}, 0, -1, {}},
    {"Filter", 381, 311, 16, "CUTOFF", {378, 349, 48, 24}, 57, 24, {380, 310, 40, 40}},
    {"Filter", 422, 311, 19, "RESO", {424, 349, 38, 24}, 58, 25, {421, 310, 40, 40}},
    {"Filter", 462, 311, 18, "N/A", {468, 348, 27, 24}, 0, -1, {}},
    {"Master", 340, 404, 7, "MONO", {338, 442, 40, 24}, 55, 1, {339, 403, 40, 40}},
    {"Master", 380, 404, 5, "PORTA", {379, 442, 40, 24}, 112, 48, {379, 403, 40, 40}},
    {"Master", 421, 404, 6, "N/A", {428, 442, 28, 24}, 0, -1, {}},
    {"Master", 461, 404, 4, "VOL", {466, 442, 40, 24}, 56, 0, {460, 403, 40, 40}},
};

// The two groups' knobs and their lower-case captions.
struct GroupSlot {
    // Unlike a Slot this has no well: the groups lie directly on the window's background, and a
    // knob is always present.
    int groupNo;
    int captionNo;
    const char* caption;
    Box captionBox;
    int knobNo;
    int param;
    Box knobBox;
};

// These seven knobs and the 39 of kSlots make up the 46 that the window must have.
const GroupSlot kGroupSlots[] = {
    {64, 70, "pitch", {347, 166, 35, 24}, 66, 38, {344, 132, 40, 40}},
    {64, 69, "filter", {387, 166, 31, 24}, 67, 36, {384, 132, 40, 40}},
    {64, 65, "volume", {419, 166, 47, 24}, 68, 37, {424, 132, 40, 40}},
    {71, 77, "pitch", {341, 91, 35, 24}, 73, 41, {336, 56, 40, 40}},
    {71, 76, "filter", {381, 91, 31, 24}, 74, 39, {376, 56, 40, 40}},
    {71, 72, "volume", {413, 91, 47, 24}, 75, 40, {416, 56, 40, 40}},
    {71, 78, "lfo", {464, 91, 20, 24}, 79, 42, {455, 56, 40, 40}},
};

struct Group {
    int no;
    const char* text;
    Box box;
};
// The two boxes overlap slightly: the mod.wheel group covers rows 38 to 118, while the velocity
// group starts at row 116.
const Group kGroups[] = {{64, "velocity destinations", {328, 116, 175, 72}},
                         {71, "mod.wheel destinations", {328, 38, 175, 81}}};

// The eleven sections in painting order: title, title plate, panel, stripe.
struct Section {
    // The title's label and the plate painted behind it have separate boxes because they do not
    // line up exactly. The label is a child component; plate, panel and stripe are painted by the
    // window itself.
    int titleNo;
    const char* title;
    Box titleBox;
    Box plate;
    Box panel;
    int stripeTop;  // the stripe spans stripeTop .. stripeTop + 12
    int stripeLeftNotchX;  // the left end's inward point, at mid-height
};

// For OSCILLATOR 1 the panel covers x 7 to 262 and y 26 to 94, and its stripe covers rows 75 to
// 86, with the left notch at x 13.
const Section kSections[] = {
    {91, "OSCILLATOR 1", {7, 3, 76, 24}, {7, 7, 75, 16}, {7, 26, 256, 69}, 75, 13},
    {92, "OSCILLATOR 2", {8, 94, 76, 24}, {7, 98, 75, 16}, {7, 117, 256, 69}, 165, 13},
    {93, "ENVELOPE 1", {9, 187, 76, 24}, {7, 191, 75, 16}, {7, 210, 176, 70}, 262, 14},
    {94, "ENVELOPE 2", {9, 280, 76, 24}, {7, 284, 75, 16}, {7, 303, 176, 70}, 355, 14},
    {100, "ENVELOPE 1 DESTINATIONS", {189, 187, 133, 24}, {188, 191, 137, 16}, {188, 210, 138, 70}, 262, 196},
    {104, "ENVELOPE 2 DESTINATIONS", {188, 281, 133, 24}, {188, 284, 137, 16}, {188, 303, 138, 70}, 355, 196},
    {95, "LFO 1", {11, 373, 76, 24}, {7, 377, 75, 16}, {7, 396, 176, 70}, 448, 14},
    {105, "LFO 1 DESTINATIONS", {191, 373, 133, 24}, {188, 377, 114, 16}, {188, 396, 138, 70}, 448, 196},
    {108, "MASTER", {333, 373, 54, 24}, {330, 377, 75, 16}, {330, 396, 176, 70}, 448, 337},
    {106, "FILTER", {332, 280, 54, 24}, {331, 284, 75, 16}, {331, 303, 176, 70}, 355, 338},
    {107, "DELAY", {333, 188, 54, 24}, {331, 192, 75, 16}, {331, 211, 176, 70}, 263, 338},
};

// Wells and the gaps between sections share this colour, so a well looks like a hole cut in its
// black panel.
const juce::Colour kBackground(0xff1e1e1e);
const juce::Colour kBlack(0xff000000);
const juce::Colour kBlue(0xff5f8bb6);

juce::Rectangle<int> R(const Box& b) { return {b.x, b.y, b.w, b.h}; }

// Every test gets a new plug-in, log and editor, so the parameter changes that the helpers make
// cannot reach another test. The helpers find children by creation number and so depend on the
// child order staying the order of creation.
class Window : public editor_support::EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        std::unique_ptr<juce::Component> made(plugin.CreateEditor());
        // If the cast fails, `made` still owns the component and deletes it. If it succeeds,
        // `made` has to let go, or the editor would be deleted at the end of SetUp and once more
        // by the fixture.
        editor.reset(dynamic_cast<EditorWindow*>(made.get()));
        if (editor != nullptr)
            made.release();
        ASSERT_NE(editor, nullptr) << "CreateEditor made no EditorWindow";
        // The mouse test depends on this as well: getComponentAt finds nothing in a component that
        // is not visible.
        editor->setVisible(true);  // as the framework's wrapper makes it
    }

    // Creation number 1 is child index 0. JUCE answers null for an index out of range, and the
    // casts in the callers pass that on, so a missing child fails their ASSERT_NE.
    juce::Component* Child(int no) { return editor->getChildComponent(no - 1); }
    HalcyrParamKnob* KnobNo(int no) { return dynamic_cast<HalcyrParamKnob*>(Child(no)); }

    // The parameters a change of the knob by the user writes (and reports, with the same value).
    std::vector<int> ParametersMovedBy(HalcyrParamKnob& knob)
    {
        // Earlier knobs' calls have to go first, because the pairs below are read from the start
        // of the log.
        log.clear();
        // A Slider reports nothing when set to the value it already has, so the other of two
        // values is taken if the knob is at 0.625. The synchronous notification puts the calls in
        // the log before setValue returns.
        knob.setValue(knob.getValue() == 0.625 ? 0.375 : 0.625, juce::sendNotificationSync);
        std::vector<int> written;
        // The log is read in pairs, a write and then its report. A knob for parameter 16 leaves
        // SetParameter(16, 0.625) and Automate(16, 0.625), which yields {16}. The bound keeps i +
        // 1 inside the log when a call has no partner; the size check after the loop reports that
        // case.
        for (size_t i = 0; i + 1 < log.size(); i += 2) {
            EXPECT_EQ(log[i].what, Call::set);
            // The parentheses around Call keep the macro from splitting its arguments at the
            // commas in the braces.
            EXPECT_EQ(log[i + 1], (Call{Call::automate, log[i].index, log[i].value}));
            written.push_back(log[i].index);
        }
        EXPECT_EQ(log.size() % 2, 0u);
        return written;
    }

    void ExpectLabel(int no, const char* text, const Box& box, const juce::String& typeface, float height, bool bold,
                     juce::Justification justification, juce::Colour colour)
    {
        auto* label = dynamic_cast<juce::Label*>(Child(no));
        // A fatal failure only leaves this helper, so the calling loop still checks the remaining
        // children.
        ASSERT_NE(label, nullptr) << "child " << no << " is no label";
        EXPECT_EQ(label->getText(), juce::String(text)) << "child " << no;
        EXPECT_EQ(label->getBounds(), R(box)) << "child " << no << " " << text;
        EXPECT_EQ(label->getFont().getTypefaceName(), typeface) << "child " << no;
        EXPECT_EQ(label->getFont().getHeight(), height) << "child " << no;
        EXPECT_EQ(label->getFont().isBold(), bold) << "child " << no;
        EXPECT_FALSE(label->getFont().isItalic()) << "child " << no;
        EXPECT_EQ(label->getJustificationType(), justification) << "child " << no;
        EXPECT_EQ(label->findColour(juce::Label::textColourId), colour) << "child " << no;
        EXPECT_FALSE(label->isEditableOnSingleClick() || label->isEditableOnDoubleClick()) << "child " << no;
        EXPECT_TRUE(label->isVisible()) << "child " << no;
    }

    void ExpectKnob(int no, int param, const Box& box)
    {
        HalcyrParamKnob* knob = KnobNo(no);
        ASSERT_NE(knob, nullptr) << "child " << no << " is no knob";
        EXPECT_EQ(knob->getBounds(), R(box)) << "child " << no;
        EXPECT_TRUE(knob->isVisible());
        EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        // This really moves the knob: it replaces the log and changes the plug-in's parameter.
        // Comparing whole vectors also fails a knob that writes nothing, writes twice or writes a
        // second parameter.
        EXPECT_EQ(ParametersMovedBy(*knob), std::vector<int>{param}) << "child " << no;
    }

    // As a member of the derived class it is destroyed before the fixture's plugin, host and JUCE
    // initialiser, all of which must outlive the window.
    std::unique_ptr<EditorWindow> editor;
};

TEST_F(Window, HasTheSizeTheEditorSizeAnswersAnd112Children)
{
    int w = 0, h = 0;
    plugin.GetEditorSize(&w, &h);
    EXPECT_EQ(editor->getWidth(), 515);
    EXPECT_EQ(editor->getHeight(), 480);
    EXPECT_EQ(w, 515);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(editor->getNumChildComponents(), 112);
    int labels = 0, groups = 0, knobs = 0;
    for (juce::Component* c : editor->getChildren()) {
        // Each comparison adds 0 or 1, so one pass counts all three kinds.
        labels += dynamic_cast<juce::Label*>(c) != nullptr;
        groups += dynamic_cast<juce::GroupComponent*>(c) != nullptr;
        knobs += dynamic_cast<HalcyrParamKnob*>(c) != nullptr;
    }
    // 45 slot captions, 7 group captions, 11 section titles and the version label make 64. With 2
    // groups and 46 knobs that is 112, which leaves no room for a child of another kind.
    EXPECT_EQ(labels, 64);
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(knobs, 46);
}

TEST_F(Window, SectionSlotsCaptionsAndKnobsAreWhereTheLayoutSays)
{
    const juce::String sans = juce::Font::getDefaultSansSerifFontName();
    for (const Slot& s : kSlots) {
        SCOPED_TRACE(std::string(s.section) + " " + s.caption);
        ExpectLabel(s.captionNo, s.caption, s.captionBox, sans, 10.0f, true, juce::Justification::centredLeft, kBlack);
        if (s.knobNo != 0) {
            ExpectKnob(s.knobNo, s.param, s.knobBox);
            // The knob lies one pixel left of and above its well; one lies a pixel higher.
            const int above = s.knobNo == 48 ? 2 : 1;
            // These two compare table columns with each other, since ExpectKnob has already tied
            // knobBox to the real knob. Knob 48 is the exception: its top is at 310 and its well's
            // at 312.
            EXPECT_EQ(s.knobBox.x, s.wellX - 1);
            EXPECT_EQ(s.knobBox.y, s.wellY - above);
        }
    }
    for (const Section& s : kSections) {
        SCOPED_TRACE(s.title);
        ExpectLabel(s.titleNo, s.title, s.titleBox, sans, 10.0f, true, juce::Justification::centredLeft, kBlue);
    }
}

TEST_F(Window, GroupsWithTheirCaptionsAndKnobs)
{
    for (const Group& g : kGroups) {
        auto* group = dynamic_cast<juce::GroupComponent*>(Child(g.no));
        ASSERT_NE(group, nullptr) << "child " << g.no;
        EXPECT_EQ(group->getText(), juce::String(g.text));
        EXPECT_EQ(group->getBounds(), R(g.box));
        EXPECT_EQ(group->getTextLabelPosition(), juce::Justification::centredLeft);
        EXPECT_TRUE(group->isVisible());
    }
    const juce::String sans = juce::Font::getDefaultSansSerifFontName();
    for (const GroupSlot& s : kGroupSlots) {
        SCOPED_TRACE(s.caption);
        // Group captions differ from the slot captions in style: height 14 and not bold, instead
        // of 10 and bold.
        ExpectLabel(s.captionNo, s.caption, s.captionBox, sans, 14.0f, false, juce::Justification::centredLeft,
                    kBlack);
        ExpectKnob(s.knobNo, s.param, s.knobBox);
        // Each group's children come after the group itself.
        EXPECT_GT(s.captionNo, s.groupNo);
        // JUCE draws later children in front of earlier ones, so a lower number would put the knob
        // behind its group's frame.
        EXPECT_GT(s.knobNo, s.groupNo);
    }
}

TEST_F(Window, VersionLabel)
{
    // This label is in none of the tables. It is the only one expected in the serif typeface and
    // centred.
    ExpectLabel(63, "Spindra z388", {330, 8, 172, 32}, juce::Font::getDefaultSerifFontName(), 20.0f, false,
                juce::Justification::centred, kBlue);
}

TEST_F(Window, ExactlyOneKnobForEachOfTheParameters0To44And48)
{
    // A multiset keeps duplicates, so two knobs on one parameter show up as a difference. The
    // knobs are found by type here and not by number, so a knob that the tables do not mention
    // counts too.
    std::multiset<int> moved;
    for (juce::Component* c : editor->getChildren())
        if (auto* knob = dynamic_cast<HalcyrParamKnob*>(c))
            for (int p : ParametersMovedBy(*knob))
                moved.insert(p);
    std::multiset<int> expected;
    for (int p = 0; p <= 44; ++p)
        expected.insert(p);
    // Parameters 45 to 47 have no knob, so the expected set jumps from 44 to 48.
    expected.insert(48);
    EXPECT_EQ(moved, expected);
}

// What the mouse finds at a point: the knob at its centre, the window itself (which reacts to
// nothing) in the wells that have no knob.
TEST_F(Window, TheMouseFindsKnobsAndNothingInTheEmptyWells)
{
    for (const Slot& s : kSlots) {
        // The middle stays clear of the captions, whose boxes can reach over a knob's lowest rows:
        // the first knob covers y 32 to 71 and its caption starts at 69. The point tested there is
        // (35, 52).
        const juce::Point<int> centre(s.wellX + 19, s.wellY + 19);
        juce::Component* hit = editor->getComponentAt(centre);
        if (s.knobNo != 0)
            EXPECT_EQ(hit, Child(s.knobNo)) << s.section << " " << s.caption;
        else
            EXPECT_EQ(hit, editor.get()) << s.section << " " << s.caption << " has something in its well";
    }
    // The group's box encloses these knobs, so this also shows that the group does not take the
    // mouse from them.
    for (const GroupSlot& s : kGroupSlots)
        EXPECT_EQ(editor->getComponentAt(R(s.knobBox).getCentre()), Child(s.knobNo)) << s.caption;
}

bool Near(juce::Colour a, juce::Colour b)
{
    // Two steps per channel allow for rounding in the drawing. The alpha of the seen pixel must be
    // full, because a pixel nobody painted is transparent black and would otherwise pass as black.
    return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
           std::abs(a.getBlue() - b.getBlue()) <= 2 && a.getAlpha() == 255;
}

// The alpha digits are included so that a failure message tells an unpainted pixel from a black
// one.
std::string Describe(juce::Colour c) { return c.toDisplayString(true).toStdString(); }

// The window's own painting, without its children: edges of every panel, plate, stripe and
// well, one pixel inside and one outside.
TEST_F(Window, PaintsPanelsWellsStripesAndPlates)
{
    // The image starts out fully transparent, so areas that paint leaves out can be recognised.
    juce::Image backdrop(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        // The inner scope ends the Graphics before any pixel is read, so that its drawing is
        // finished by then.
        juce::Graphics g(backdrop);
        // Calling paint directly leaves the children out. In a full snapshot the knobs would cover
        // the wells, and caption text could fall on the sampled stripe pixels.
        editor->paint(g);
    }
    auto expectAt = [&](int x, int y, juce::Colour colour, const std::string& what) {
        const juce::Colour seen = backdrop.getPixelAt(x, y);
        EXPECT_TRUE(Near(seen, colour)) << what << " at (" << x << ", " << y << "): " << Describe(seen) << ", not "
                                        << Describe(colour);
    };
    for (const Section& s : kSections) {
        const std::string name = s.title;
        for (const auto& [box, what] : {std::pair<Box, std::string>{s.panel, "panel"}, {s.plate, "title plate"}}) {
            // For the first panel, {7, 26, 256, 69}, the middle is (135, 60). The points are then
            // (7, 60), (262, 60) and (135, 26) inside, and (6, 60) and (135, 25) outside.
            const int midX = box.x + box.w / 2, midY = box.y + box.h / 2;
            expectAt(box.x, midY, kBlack, name + " " + what + ", left edge");
            expectAt(box.x + box.w - 1, midY, kBlack, name + " " + what + ", right edge");
            expectAt(midX, box.y, kBlack, name + " " + what + ", top edge");
            expectAt(box.x - 1, midY, kBackground, name + " " + what + ", left of it");
            expectAt(midX, box.y - 1, kBackground, name + " " + what + ", above it");
        }
        const int midX = s.panel.x + s.panel.w / 2;
        expectAt(midX, s.stripeTop, kBlue, name + " stripe, top row");
        expectAt(midX, s.stripeTop + 11, kBlue, name + " stripe, bottom row");
        expectAt(midX, s.stripeTop - 1, kBlack, name + " stripe, above it");
        expectAt(midX, s.stripeTop + 12, kBlack, name + " stripe, below it");
        // With the notch at 13 this samples x 14 and then x 11. The pixels between are left out,
        // since the slanted edges may blend blue and black there.
        expectAt(s.stripeLeftNotchX + 1, s.stripeTop + 6, kBlue, name + " stripe, at its left notch");
        expectAt(s.stripeLeftNotchX - 2, s.stripeTop + 6, kBlack, name + " stripe, left of its notch");
    }
    for (const Slot& s : kSlots) {
        const std::string name = std::string(s.section) + " " + s.caption + " well";
        expectAt(s.wellX + 19, s.wellY + 19, kBackground, name + ", centre");
        expectAt(s.wellX + 1, s.wellY + 19, kBackground, name + ", left edge");
        // For a well at x 16 the points across are 17, 35 and 52 inside and 15 outside. The
        // outermost columns are not sampled.
        expectAt(s.wellX + 36, s.wellY + 19, kBackground, name + ", right edge");
        expectAt(s.wellX + 19, s.wellY + 1, kBackground, name + ", top edge");
        expectAt(s.wellX - 1, s.wellY + 19, kBlack, name + ", left of it");
        expectAt(s.wellX + 19, s.wellY - 1, kBlack, name + ", above it");
    }
    // The version plate, and nothing behind the groups but the background.
    expectAt(331, 25, kBlack, "version plate, left edge");
    expectAt(499, 25, kBlack, "version plate, right edge");
    // This point and the next two lie inside the version label's box but outside the plate, which
    // is smaller than the label.
    expectAt(330, 25, kBackground, "left of the version plate");
    expectAt(415, 11, kBackground, "above the version plate");
    expectAt(415, 38, kBackground, "below the version plate");
    expectAt(400, 110, kBackground, "inside the mod.wheel group");
    expectAt(400, 180, kBackground, "inside the velocity group");
    expectAt(2, 2, kBackground, "the top left corner");
    expectAt(185, 250, kBackground, "between two sections");
    // The last pixel of the 515 x 480 window, so the background has to reach the far corner.
    expectAt(514, 479, kBackground, "the bottom right corner");
}

// With its children: every knob shows frame 0 until its first poll, then its parameter.
TEST_F(Window, KnobsShowTheirParametersFromTheirFirstPollOn)
{
    // The editor already exists, so its knobs can learn of these values only by polling. HostSets
    // bypasses the logging override, which keeps the log empty for the check at the end.
    plugin.HostSets(41, 0.5f);
    plugin.HostSets(42, 1.0f);
    struct Placed {
        int param;
        int x, y;
    };
    std::vector<Placed> knobs;
    for (const Slot& s : kSlots)
        if (s.knobNo != 0)
            knobs.push_back({s.param, s.knobBox.x, s.knobBox.y});
    for (const GroupSlot& s : kGroupSlots)
        knobs.push_back({s.param, s.knobBox.x, s.knobBox.y});
    // 39 from the slots and 7 from the groups; a shorter list would let the checks below pass
    // without looking at every knob.
    ASSERT_EQ(knobs.size(), 46u);

    // At scale 1 an image pixel is an editor pixel, so the boxes of the tables can be used
    // directly to find the knobs in the picture.
    auto snapshot = [&] { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); };
    // No message loop has run since the editor was made, so no timer can have fired yet.
    const juce::Image first = snapshot();
    for (const Placed& k : knobs)
        EXPECT_EQ(ShownFrame(first, k.x, k.y), 0) << "parameter " << k.param << " before the first poll";

    // The snapshot is taken anew at each try, because the polls that run between tries change the
    // picture.
    auto allShowTheirParameters = [&] {
        const juce::Image now = snapshot();
        return std::all_of(knobs.begin(), knobs.end(), [&](const Placed& k) {
            return ShownFrame(now, k.x, k.y) == knob_frames::FrameForValue(plugin.GetParameter(k.param));
        });
    };
    // A timeout is not fatal here, so the loop below still names each knob that shows the wrong
    // frame.
    EXPECT_TRUE(DispatchUntil(allShowTheirParameters));
    const juce::Image later = snapshot();
    for (const Placed& k : knobs)
        EXPECT_EQ(ShownFrame(later, k.x, k.y), knob_frames::FrameForValue(plugin.GetParameter(k.param)))
            << "parameter " << k.param << " at " << plugin.GetParameter(k.param);
    // A few of them, by hand: the volume at 0.5, the portamento at 1, the two Mod.ToPitch.
    EXPECT_EQ(ShownFrame(later, 460, 403), 32);
    // The literal frames do not go through FrameForValue, on which both the wait and the loop
    // rely: value 1 is the last of the 64 frames, and 0.5, which is 31.5 steps of 63, shows 32.
    EXPECT_EQ(ShownFrame(later, 379, 403), 63);
    EXPECT_EQ(ShownFrame(later, 336, 56), 32);
    EXPECT_EQ(ShownFrame(later, 455, 56), 63);
    EXPECT_TRUE(log.empty()) << "the knobs wrote back what they read";
}

TEST_F(Window, DeletingTheWindowStopsEveryKnobsPolling)
{
    // Polling has to be under way first, or the unchanged count below would prove nothing. 46 is
    // one read per knob if they all take turns.
    EXPECT_TRUE(DispatchUntil([&] { return plugin.reads >= 46; }));
    editor.reset();
    // Taken after the deletion, so reads made up to and during it do not count.
    const int reads = plugin.reads;
    // The loop runs for the full time because there is no event to wait for; a timer that outlived
    // its knob would fire in it and raise the count.
    Dispatch(std::chrono::milliseconds(300));
    EXPECT_EQ(plugin.reads, reads);
}

}  // namespace
