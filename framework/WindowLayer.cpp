/*
 * Chooses the layer anew on every call: the replacement when one is set, else the platform's own,
 * so a reference kept across SetWindowLayer goes stale.
 */
#include "WindowLayer.h"

#include <atomic>

#if defined(_WIN32)
#include "Win32WindowLayer.h"
#else
#include "X11WindowLayer.h"
#endif

namespace HALCYR {

namespace {
std::atomic<IWindowLayer*> replacement{nullptr};
}  // namespace

IWindowLayer& WindowLayer()
{
    if (IWindowLayer* layer = replacement.load())
        return *layer;
#if defined(_WIN32)
    return PlatformWin32WindowLayer();
#else
    return JuceX11WindowLayer();
#endif
}

void SetWindowLayer(IWindowLayer* layer) { replacement.store(layer); }

}  // namespace HALCYR
