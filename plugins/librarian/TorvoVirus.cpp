#include "TorvoVirus.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

#include "VirusEditor.h"

namespace {
const bool registered = HALCYR::RegisterPluginFactory(&CreateTorvoVirus);
}  // namespace

// The librarian never calls the host's services.
HALCYR::IPlugin* CreateTorvoVirus(HALCYR::IHost*) { return new TorvoVirus(); }

TorvoVirus::TorvoVirus()
    : refreshTarget(std::make_shared<RefreshTarget>()),
      virus(this),
      midiIn("RtMidi Input Client", 100),
      midiOut("RtMidi Output Client")
{
    refreshTarget->plugin = this;
    // RtMidi drops SysEx on input unless told otherwise, and every dump is SysEx. Timing
    // clock and active sensing stay filtered: the link ignores them anyway.
    midiIn.IgnoreTypes(false, true, true);
    midiIn.SetCallback(&TorvoVirus::MidiInputCallback, this);
}

TorvoVirus::~TorvoVirus()
{
    // No lock held: a running callback may be waiting for slotLock.
    midiIn.ClosePort();
    // Waits for a refresh running on the message thread; later ones find no plug-in.
    std::lock_guard<std::mutex> hold(refreshTarget->lock);
    refreshTarget->plugin = nullptr;
}

void TorvoVirus::Process(float**, float** outputs, int frames)
{
    if (frames <= 0)
        return;
    std::memset(outputs[0], 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(outputs[1], 0, sizeof(float) * static_cast<size_t>(frames));
}

void TorvoVirus::GetEditorSize(int* width, int* height)
{
    *width = 400;
    *height = 500;
}

juce::Component* TorvoVirus::CreateEditor() { return new VirusEditor(this); }

void TorvoVirus::GetUniqueId(char id[4])
{
    id[0] = 0x40;
    id[1] = 0x37;
    id[2] = 0x2A;
    id[3] = 0x30;
}

VirusPatch TorvoVirus::GetPatch(int slot)
{
    if (!IsSlot(slot))
        return VirusPatch();
    std::lock_guard<std::mutex> hold(slotLock);
    return patches[slot];
}

void TorvoVirus::SetPatch(int slot, const VirusPatch& patch)
{
    if (!IsSlot(slot))
        return;
    std::lock_guard<std::mutex> hold(slotLock);
    patches[slot] = patch;
}

void TorvoVirus::OnPatchReceived(int part, const VirusPatch& patch)
{
    if (!IsSlot(part))
        return;
    {
        std::lock_guard<std::mutex> hold(slotLock);
        patches[part] = patch;
    }
    PostRefresh();
}

// Every stored dump gets a refresh of its own, so each prints its line; none are merged.
void TorvoVirus::PostRefresh()
{
    std::shared_ptr<RefreshTarget> target = refreshTarget;
    // Queued, never waited for: the message thread may itself be waiting for this thread
    // (closing the input port waits for the callback to return). Without JUCE's message
    // manager the refresh is dropped.
    juce::MessageManager::callAsync([target] {
        std::lock_guard<std::mutex> hold(target->lock);
        if (target->plugin != nullptr)
            target->plugin->RefreshAllEditors();
    });
}

void TorvoVirus::RegisterEditor(ILibrarianEditor* editor) { editors.insert(editor); }

void TorvoVirus::UnregisterEditor(ILibrarianEditor* editor) { editors.erase(editor); }

void TorvoVirus::RefreshAllEditors()
{
    std::cout << "RefreshAllEditors" << std::endl;
    for (ILibrarianEditor* editor : editors)
        editor->Refresh();
}
