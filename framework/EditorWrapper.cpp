/*
 * Keeps a plug-in's editor and its wrapper at one size, whichever of them changes first, and lifts
 * the host's frame on a mouse press. The press goes through broughtToFront to RaiseHostFrame,
 * which asks FindWindowToRaise for the target and changes only its stacking order.
 */
#include "EditorWrapper.h"

#include <cctype>
#include <cstring>

namespace HALCYR {

namespace {
bool EqualIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // True only if both strings ended together: "MDI" against "MDIClient" leaves '\0' against 'C'
    // and fails.
    return *a == *b;
}
}  // namespace

EditorWrapper::~EditorWrapper() { deleteAllChildren(); }

void EditorWrapper::mouseDown(const juce::MouseEvent& event)
{
    (void)event;
    broughtToFront();
}

void EditorWrapper::paint(juce::Graphics& g)
{
    // The opaque editor covers the whole area.
    (void)g;
}

void EditorWrapper::resized()
{
    if (juce::Component* child = getChildComponent(0))
        child->setBounds(0, 0, getWidth(), getHeight());
}

void EditorWrapper::childBoundsChanged(juce::Component* child)
{
    // An editor that resizes itself resizes the wrapper and its native window with it.
    child->setTopLeftPosition(0, 0);
    // This calls resized(), which gives the child the size it already has, so the exchange settles
    // there.
    setSize(child->getWidth(), child->getHeight());
}

void EditorWrapper::broughtToFront() { RaiseHostFrame(WindowLayer(), getWindowHandle()); }

WindowHandle FindWindowToRaise(IWindowLayer& windows, WindowHandle start)
{
    if (start == nullptr)
        return nullptr;
    const int twice = 2 * windows.GetSystemMetrics(SM_CYDLGFRAME);
    WindowHandle cur = start;
    for (;;) {
        WindowHandle parent = windows.GetParent(cur);
        if (parent == nullptr)
            return cur;
        char className[32];
        std::memset(className, 0, sizeof(className));
        // The limit of 31 and the zeroed buffer keep the name terminated even if the call fails.
        windows.GetClassNameA(parent, className, 31);
        if (EqualIgnoringCase(className, "MDIClient"))
            return parent;
        WindowRect parentRect;
        WindowRect curRect;
        windows.GetWindowRect(parent, &parentRect);
        windows.GetWindowRect(cur, &curRect);
        // The size test comes before the border test. A parent 20 larger each way is climbed into,
        // a difference of exactly 100 still passes, and 101 stops at cur.
        const long dh = parentRect.Height() - curRect.Height();
        const long dw = parentRect.Width() - curRect.Width();
        if (dh > 100 || dw > 100)
            return cur;
        if (dw == twice)
            return parent;
        cur = parent;
    }
}

void RaiseHostFrame(IWindowLayer& windows, WindowHandle start)
{
    WindowHandle target = FindWindowToRaise(windows, start);
    if (target != nullptr)
        windows.SetWindowPos(target, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace HALCYR
