#include "WindowManagerAtoms.h"

// JUCE's X11 declarations, for the connection and the atoms it keeps.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace HALCYR {

void CreateWindowManagerAtoms()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    // JUCE hands its own atoms out read-only; nothing of JUCE's reads them but on this thread.
    using JuceAtoms = juce::XWindowSystemUtilities::Atoms;
    auto& atoms = const_cast<JuceAtoms&>(system->getAtoms());
    struct Wanted {
        const char* name;
        Atom* kept;
    };
    // Only the atoms JUCE uses without checking them. Those it looks up at each use and skips
    // when missing (_NET_FRAME_EXTENTS, _NET_WORKAREA, _MOTIF_WM_HINTS and more) stay as they
    // are: creating them would change what JUCE does, not mend anything.
    const Wanted wanted[] = {
        // The property XWindowSystem::createWindow gives every window.
        {"WM_PROTOCOLS", &atoms.protocols},
        // The two protocols JUCE lists in it and answers. Listed as atom 0, they tell a window
        // manager started later that JUCE's windows take no WM_DELETE_WINDOW, and such a
        // manager closes a window by killing its client's connection.
        {"WM_TAKE_FOCUS", &atoms.protocolList[JuceAtoms::TAKE_FOCUS]},
        {"WM_DELETE_WINDOW", &atoms.protocolList[JuceAtoms::DELETE_WINDOW]},
        // The property XWindowSystem::isMinimised reads, and its type.
        {"WM_STATE", &atoms.state},
        // The property XWindowSystem::removeWindowDecorations sets where KDE's
        // _KDE_NET_WM_WINDOW_TYPE_OVERRIDE exists.
        {"_NET_WM_WINDOW_TYPE", &atoms.windowType},
    };
    constexpr int count = int(sizeof(wanted) / sizeof(wanted[0]));
    char* names[count];
    Atom* kept[count];
    int missing = 0;
    for (const Wanted& w : wanted) {
        if (*w.kept != None)
            continue;
        names[missing] = const_cast<char*>(w.name);
        kept[missing] = w.kept;
        ++missing;
    }
    if (missing == 0)
        return;
    // One round trip; only_if_exists False creates what does not exist yet.
    Atom made[count] = {};
    XInternAtoms(display, names, missing, False, made);
    for (int i = 0; i < missing; ++i)
        *kept[i] = made[i];
}

}  // namespace HALCYR
