/*
 * Builds the editor from two constant tables and paints what lies behind its controls. The
 * constructor walks kChildren to make each knob, group or label, and resized takes the bounds from
 * the same rows, so a row's index ties a component to its place. kSections feeds the painted part
 * in two steps: resized turns its corner points into the stripe paths, and paint fills those along
 * with the panels, wells and plates. The children therefore have to exist before the first resize,
 * and the stripes before a paint can show them.
 */
#include "EditorWindow.h"

#include "HalcyrParamKnob.h"

namespace {

// The kind decides how the constructor makes a child. Knobs and groups have their own branches
// there; the other four become labels in MakeLabel and differ in font, justification and colour.
enum class Kind { caption, title, groupCaption, version, group, knob };

// One row of the child table. The constructor reads kind, text and param; resized reads the
// bounds, in pixels from the window's top left corner. The table has a fixed size, so a row too
// few still compiles: the last entry is then zeroed, which makes it a caption with no text and no
// size.
struct ChildSpec {
    Kind kind;
    const char* text;  // labels and groups
    int param;         // knobs
    int x, y, width, height;
};

// Fills param in rows that are not knobs. Only the constructor's knob branch reads param, so this
// value never reaches the plug-in.
constexpr int kNone = -1;

constexpr ChildSpec Caption(const char* text, int x, int y, int w, int h) { return {Kind::caption, text, kNone, x, y, w, h}; }
constexpr ChildSpec Title(const char* text, int x, int y, int w, int h) { return {Kind::title, text, kNone, x, y, w, h}; }
constexpr ChildSpec GroupCaption(const char* text, int x, int y, int w, int h)
{
    return {Kind::groupCaption, text, kNone, x, y, w, h};
}
constexpr ChildSpec Group(const char* text, int x, int y, int w, int h) { return {Kind::group, text, kNone, x, y, w, h}; }
// The size matches the painted wells, which are 38 pixels wide and as a rule start one pixel
// further in. Eg1.Attack at 16, 217 covers the well at 17, 218 and leaves a rim of one pixel on
// every side. When a knob in a section moves, its well in kSections has to move with it.
constexpr ChildSpec Knob(int param, int x, int y) { return {Kind::knob, nullptr, param, x, y, 40, 40}; }

// Every child, in creation order (entry i is child number i + 1).
constexpr ChildSpec kChildren[EditorWindow::kChildCount] = {
    Caption("VOL", 181, 69, 32, 24),         // 1, oscillator 1
    Caption("SHAPE", 16, 69, 46, 24),        // 2, oscillator 1
    Caption("ATTACK", 17, 256, 40, 24),      // 3, envelope 1
    Caption("VOL", 466, 442, 40, 24),        // 4, master
    Caption("PORTA", 379, 442, 40, 24),      // 5, master
    Caption("N/A", 428, 442, 28, 24),        // 6, master
    Caption("MONO", 338, 442, 40, 24),       // 7, master
    Caption("CONTOUR", 137, 442, 42, 24),    // 8, LFO 1
    Caption("CLOCK", 57, 442, 40, 24),       // 9, LFO 1
    Caption("RATE", 99, 442, 38, 24),        // 10, LFO 1
    Caption("SHAPE", 15, 442, 43, 24),       // 11, LFO 1
    Caption("FDBCK", 462, 256, 40, 24),      // 12, delay
    Caption("CLOCK", 379, 256, 40, 24),      // 13, delay
    Caption("TIME", 425, 256, 33, 24),       // 14, delay
    Caption("SEND", 339, 256, 40, 24),       // 15, delay
    Caption("CUTOFF", 378, 349, 48, 24),     // 16, filter
    Caption("TYPE", 344, 349, 34, 24),       // 17, filter
    Caption("N/A", 468, 348, 27, 24),        // 18, filter
    Caption("RESO", 424, 349, 38, 24),       // 19, filter
    Caption("DETUNE", 132, 69, 48, 24),      // 20, oscillator 1
    Caption("P.WIDTH", 56, 69, 48, 24),      // 21, oscillator 1
    Caption("PITCH", 100, 69, 40, 24),       // 22, oscillator 1
    Caption("PITCH", 200, 256, 42, 22),      // 23, envelope 1 destinations
    Caption("FILTER", 239, 255, 40, 24),     // 24, envelope 1 destinations
    Caption("VOL", 285, 255, 28, 24),        // 25, envelope 1 destinations
    Caption("PHASE", 217, 69, 48, 24),       // 26, oscillator 1
    Knob(2, 16, 217),                        // 27 Eg1.Attack
    Knob(3, 56, 217),                        // 28 Eg1.Decay
    Knob(4, 97, 217),                        // 29 Eg1.Sustain
    Knob(5, 137, 217),                       // 30 Eg1.Release
    Knob(9, 16, 310),                        // 31 Eg2.Attack
    Knob(10, 56, 310),                       // 32 Eg2.Decay
    Knob(11, 97, 310),                       // 33 Eg2.Sustain
    Knob(12, 137, 310),                      // 34 Eg2.Release
    Knob(16, 15, 32),                        // 35 Osc1.Shape
    Knob(18, 55, 32),                        // 36 Osc1.PWidth
    Knob(17, 176, 32),                       // 37 Osc1.Vol
    Knob(19, 136, 32),                       // 38 Osc1.Detune
    Knob(20, 15, 123),                       // 39 Osc2.Shape
    Knob(22, 55, 123),                       // 40 Osc2.PWidth
    Knob(21, 176, 123),                      // 41 Osc2.Vol
    Knob(23, 136, 123),                      // 42 Osc2.Detune
    Knob(8, 197, 218),                       // 43 Eg1.ToPitch
    Knob(6, 237, 218),                       // 44 Eg1.ToFlt
    Knob(7, 278, 218),                       // 45 Eg1.ToVol
    Knob(15, 197, 311),                      // 46 Eg2.ToPitch
    Knob(13, 237, 311),                      // 47 Eg2.ToFlt
    Knob(14, 278, 310),                      // 48 Eg2.ToVol, one pixel higher than its well
    Knob(30, 16, 403),                       // 49 Lfo1.Shape
    Knob(32, 56, 403),                       // 50 Lfo1.Clock
    Knob(31, 97, 403),                       // 51 Lfo1.Rate
    Knob(35, 197, 404),                      // 52 Lfo1.ToPitch
    Knob(33, 237, 404),                      // 53 Lfo1.ToFilter
    Knob(34, 278, 404),                      // 54 Lfo1.ToVol
    Knob(1, 339, 403),                       // 55 Misc.Mono
    Knob(0, 460, 403),                       // 56 Volume
    Knob(24, 380, 310),                      // 57 Flt1.Cut
    Knob(25, 421, 310),                      // 58 Flt1.Res
    Knob(26, 340, 218),                      // 59 Delay.Send
    Knob(29, 380, 218),                      // 60 Delay.Clock
    Knob(27, 421, 218),                      // 61 Delay.Time
    Knob(28, 461, 218),                      // 62 Delay.Feedback
    {Kind::version, "", kNone, 330, 8, 172, 32},                // 63, text set once built
    Group("velocity destinations", 328, 116, 175, 72),          // 64
    GroupCaption("volume", 419, 166, 47, 24),                   // 65
    Knob(38, 344, 132),                                         // 66 Vel.ToPitch
    Knob(36, 384, 132),                                         // 67 Vel.ToFilter
    Knob(37, 424, 132),                                         // 68 Vel.ToVol
    GroupCaption("filter", 387, 166, 31, 24),                   // 69
    GroupCaption("pitch", 347, 166, 35, 24),                    // 70
    Group("mod.wheel destinations", 328, 38, 175, 81),          // 71
    GroupCaption("volume", 413, 91, 47, 24),                    // 72
    Knob(41, 336, 56),                                          // 73 Mod.ToPitch, captioned "pitch"
    Knob(39, 376, 56),                                          // 74 Mod.ToFilter
    Knob(40, 416, 56),                                          // 75 Mod.ToVol
    GroupCaption("filter", 381, 91, 31, 24),                    // 76
    GroupCaption("pitch", 341, 91, 35, 24),                     // 77
    GroupCaption("lfo", 464, 91, 20, 24),                       // 78
    Knob(42, 455, 56),                                          // 79 the second Mod.ToPitch, captioned "lfo"
    Knob(43, 96, 32),                                           // 80 Osc1.Pitch
    Knob(44, 96, 123),                                          // 81 Osc2.Pitch
    Caption("DECAY", 56, 256, 48, 24),                          // 82, envelope 1
    Caption("SUSTAIN", 93, 256, 45, 24),                        // 83, envelope 1
    Caption("RELEASE", 134, 256, 45, 24),                       // 84, envelope 1
    Caption("VOL", 182, 159, 32, 24),                           // 85, oscillator 2
    Caption("SHAPE", 14, 159, 46, 24),                          // 86, oscillator 2
    Caption("DETUNE", 130, 159, 48, 24),                        // 87, oscillator 2
    Caption("P.WIDTH", 54, 159, 48, 24),                        // 88, oscillator 2
    Caption("PITCH", 98, 159, 40, 24),                          // 89, oscillator 2
    Caption("PHASE", 215, 159, 48, 24),                         // 90, oscillator 2
    Title("OSCILLATOR 1", 7, 3, 76, 24),                        // 91
    Title("OSCILLATOR 2", 8, 94, 76, 24),                       // 92
    Title("ENVELOPE 1", 9, 187, 76, 24),                        // 93
    Title("ENVELOPE 2", 9, 280, 76, 24),                        // 94
    Title("LFO 1", 11, 373, 76, 24),                            // 95
    Caption("ATTACK", 16, 349, 40, 24),                         // 96, envelope 2
    Caption("DECAY", 55, 349, 48, 24),                          // 97, envelope 2
    Caption("SUSTAIN", 92, 349, 45, 24),                        // 98, envelope 2
    Caption("RELEASE", 133, 349, 45, 24),                       // 99, envelope 2
    Title("ENVELOPE 1 DESTINATIONS", 189, 187, 133, 24),        // 100
    Caption("PITCH", 199, 350, 42, 22),                         // 101, envelope 2 destinations
    Caption("FILTER", 239, 349, 40, 24),                        // 102, envelope 2 destinations
    Caption("VOL", 284, 349, 28, 24),                           // 103, envelope 2 destinations
    Title("ENVELOPE 2 DESTINATIONS", 188, 281, 133, 24),        // 104
    Title("LFO 1 DESTINATIONS", 191, 373, 133, 24),             // 105
    Title("FILTER", 332, 280, 54, 24),                          // 106
    Title("DELAY", 333, 188, 54, 24),                           // 107
    Title("MASTER", 333, 373, 54, 24),                          // 108
    Caption("PITCH", 198, 442, 42, 24),                         // 109, LFO 1 destinations
    Caption("FILTER", 242, 442, 40, 24),                        // 110, LFO 1 destinations
    Caption("VOL", 287, 442, 28, 24),                           // 111, LFO 1 destinations
    Knob(48, 379, 403),                                         // 112 Porta
};

// Counted from 0, so child number 63 is entry 62. The constructor casts this entry to a label
// unchecked, so the constant has to follow when rows are added or removed ahead of the version.
constexpr int kVersionChild = 62;  // child number 63

struct Point {
    int x, y;
};

struct Rect {
    int x, y, width, height;
};

// One painted section: the plate is the small box behind the title, the panel the large one 3
// pixels below it. For oscillator 1 the plate ends at 7 + 16 = 23 and the panel starts at 26. The
// title's label box is centred on the plate: 3 + 24 / 2 and 7 + 16 / 2 are both 15.
struct SectionSpec {
    Rect plate;
    Rect panel;
    // The wells of a section stand in one row and share this y. Together with wellX it gives the
    // top left corner of the circle's box, not its centre.
    int wellY;
    int wellCount;
    // Only the first wellCount entries are painted. Shorter lists leave the rest at 0, so a count
    // that is too high would draw a well at the window's left edge.
    int wellX[6];
    // The outline starts at the lower left, climbs the left edge, crosses and comes down the right
    // edge. The second and fifth points lie further in and form the notches: 11, 13, 10 on the
    // left of oscillator 1 and 258, 256, 258 on the right. Its captions, 24 high from y 69, are
    // centred on 81, the middle of the stripe from 75 to 87.
    Point stripe[6];
};

// In painting order, which is also the order of EditorWindow::stripes.
constexpr SectionSpec kSections[EditorWindow::kSectionCount] = {
    // oscillator 1
    {{7, 7, 75, 16}, {7, 26, 256, 69}, 33, 6, {16, 56, 97, 137, 177, 217},
     {{11, 87}, {13, 81}, {10, 75}, {258, 75}, {256, 81}, {258, 87}}},
    // oscillator 2
    {{7, 98, 75, 16}, {7, 117, 256, 69}, 124, 6, {16, 56, 97, 137, 177, 217},
     {{11, 177}, {13, 171}, {10, 165}, {258, 165}, {256, 171}, {258, 177}}},
    // envelope 1
    {{7, 191, 75, 16}, {7, 210, 176, 70}, 218, 4, {17, 57, 98, 138},
     {{12, 274}, {14, 268}, {11, 262}, {177, 262}, {174, 268}, {178, 274}}},
    // envelope 2
    {{7, 284, 75, 16}, {7, 303, 176, 70}, 311, 4, {17, 57, 98, 138},
     {{12, 367}, {14, 361}, {11, 355}, {177, 355}, {174, 361}, {178, 367}}},
    // envelope 1 destinations
    {{188, 191, 137, 16}, {188, 210, 138, 70}, 219, 3, {198, 238, 279},
     {{194, 274}, {196, 268}, {193, 262}, {319, 262}, {316, 268}, {319, 274}}},
    // envelope 2 destinations
    {{188, 284, 137, 16}, {188, 303, 138, 70}, 312, 3, {198, 238, 279},
     {{194, 367}, {196, 361}, {193, 355}, {319, 355}, {316, 361}, {319, 367}}},
    // LFO 1
    {{7, 377, 75, 16}, {7, 396, 176, 70}, 404, 4, {17, 57, 98, 138},
     {{12, 460}, {14, 454}, {11, 448}, {177, 448}, {174, 454}, {178, 460}}},
    // LFO 1 destinations
    {{188, 377, 114, 16}, {188, 396, 138, 70}, 405, 3, {198, 238, 279},
     {{194, 460}, {196, 454}, {193, 448}, {319, 448}, {316, 454}, {319, 460}}},
    // master
    {{330, 377, 75, 16}, {330, 396, 176, 70}, 404, 4, {340, 380, 421, 461},
     {{335, 460}, {337, 454}, {334, 448}, {500, 448}, {497, 454}, {501, 460}}},
    // filter
    {{331, 284, 75, 16}, {331, 303, 176, 70}, 311, 4, {341, 381, 422, 462},
     {{336, 367}, {338, 361}, {335, 355}, {501, 355}, {498, 361}, {502, 367}}},
    // delay
    {{331, 192, 75, 16}, {331, 211, 176, 70}, 219, 4, {341, 381, 422, 462},
     {{336, 275}, {338, 269}, {335, 263}, {501, 263}, {498, 269}, {502, 275}}},
};

constexpr int kWellSize = 38;
constexpr float kCorner = 4.0f;
const juce::Colour kBackground(0xff1e1e1e);
const juce::Colour kBlack(0xff000000);
const juce::Colour kBlue(0xff5f8bb6);

// Graphics takes a float rectangle for rounded corners while the tables hold whole pixels. The
// casts are required, because an initializer in braces rejects the narrowing from int to float.
juce::Rectangle<float> AsFloat(const Rect& r)
{
    return {float(r.x), float(r.y), float(r.width), float(r.height)};
}

// Returns a new label that the caller has to own; the constructor stores it in children. Knobs and
// groups must not be passed here, since they would come out as labels in the version's style.
juce::Label* MakeLabel(const ChildSpec& spec)
{
    auto* label = new juce::Label({}, spec.text);
    // Sizes are JUCE font heights, the unit its Font constructor takes.
    switch (spec.kind) {
    case Kind::caption:
        label->setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::bold));
        label->setJustificationType(juce::Justification::centredLeft);
        // Section captions lie on the blue stripe and so are black; titles lie on a black plate
        // and so are blue.
        label->setColour(juce::Label::textColourId, kBlack);
        break;
    case Kind::title:
        label->setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::bold));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setColour(juce::Label::textColourId, kBlue);
        break;
    case Kind::groupCaption:
        label->setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setColour(juce::Label::textColourId, kBlack);
        break;
    // A kind added to the enum without its own case here also ends up in this style.
    default:  // the version
        label->setFont(juce::Font(juce::Font::getDefaultSerifFontName(), 20.0f, juce::Font::plain));
        label->setJustificationType(juce::Justification::centred);
        label->setColour(juce::Label::textColourId, kBlue);
        break;
    }
    // The first two flags rule out editing by a single or a double click, so the user cannot
    // change the text.
    label->setEditable(false, false, false);
    return label;
}

}  // namespace

EditorWindow::EditorWindow(HALCYR::IPlugin* p, HALCYR::IHost* h) : plugin(p), host(h)
{
    for (int i = 0; i < kChildCount; ++i) {
        const ChildSpec& spec = kChildren[i];
        juce::Component* child = nullptr;
        if (spec.kind == Kind::knob) {
            // The knob starts its polling timer while it is being constructed. Ticks are delivered
            // by the message loop, which cannot run until this constructor has returned.
            child = new HalcyrParamKnob(plugin, host, spec.param);
        } else if (spec.kind == Kind::group) {
            auto* group = new juce::GroupComponent({}, spec.text);
            group->setTextLabelPosition(juce::Justification::centredLeft);
            child = group;
        } else {
            child = MakeLabel(spec);
        }
        // Ownership is taken before the child is added, because the parent component keeps a plain
        // pointer and never deletes it.
        children[i].reset(child);
        // Each child is added in front of the earlier ones, so the table's order decides what
        // covers what.
        addAndMakeVisible(child);
    }
    // This has to come after the loop. The size changes from 0 x 0, so JUCE calls resized at once,
    // and resized dereferences every entry of children. The same call builds the stripes for the
    // first paint.
    setSize(kWidth, kHeight);
    static_cast<juce::Label*>(children[kVersionChild].get())->setText("Spindra z388", juce::dontSendNotification);
}

EditorWindow::~EditorWindow()
{
    // Left to the array's own destruction, the children would go last to first. Each component
    // also detaches itself from its parent as it is deleted, so the window's child list holds no
    // dangling pointer.
    for (auto& child : children)
        child.reset();
}

void EditorWindow::resized()
{
    for (int i = 0; i < kChildCount; ++i) {
        const ChildSpec& spec = kChildren[i];
        children[i]->setBounds(spec.x, spec.y, spec.width, spec.height);
    }
    for (int s = 0; s < kSectionCount; ++s) {
        const Point* points = kSections[s].stripe;
        juce::Path& stripe = stripes[s];
        // resized can run more than once; without clearing, each run would append another outline
        // to the path.
        stripe.clear();
        stripe.startNewSubPath(float(points[0].x), float(points[0].y));
        for (int i = 1; i < 6; ++i)
            stripe.lineTo(float(points[i].x), float(points[i].y));
        // Adds the bottom edge, from the last point back to the first: 258, 87 to 11, 87 for
        // oscillator 1.
        stripe.closeSubPath();
    }
}

// JUCE paints the children after their parent, so everything drawn here stays behind the knobs and
// labels.
void EditorWindow::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionSpec& section = kSections[s];
        g.setColour(kBlack);
        g.fillRoundedRectangle(AsFloat(section.panel), kCorner);
        // Wells are filled with the window's own colour and look like holes in the panel, so they
        // must follow the panel and would vanish if painted first.
        g.setColour(kBackground);
        for (int w = 0; w < section.wellCount; ++w)
            g.fillEllipse(float(section.wellX[w]), float(section.wellY), float(kWellSize), float(kWellSize));
        g.setColour(kBlue);
        // The path shares its index with the section. It too has to come after the panel that it
        // lies on.
        g.fillPath(stripes[s]);
        g.setColour(kBlack);
        g.fillRoundedRectangle(AsFloat(section.plate), kCorner);
    }
    g.setColour(kBlack);
    // The plate behind the version label, whose box of 330, 8, 172 x 32 reaches slightly beyond it
    // on all sides.
    g.fillRoundedRectangle(331.0f, 12.0f, 169.0f, 26.0f, kCorner);
}
