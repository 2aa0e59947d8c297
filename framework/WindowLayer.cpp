#include "WindowLayer.h"

#include <atomic>

#if !defined(_WIN32)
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
    return JuceX11WindowLayer();
}

void SetWindowLayer(IWindowLayer* layer) { replacement.store(layer); }

}  // namespace HALCYR
