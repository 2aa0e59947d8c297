// What TorvoVirus's registry of open editors holds: an editor that can show the plug-in's
// present state again. The librarian's editor enters itself in the registry when it is made
// and leaves when it is deleted (TorvoVirus::RegisterEditor, UnregisterEditor).
#pragma once

class ILibrarianEditor {
public:
    // JUCE's message thread only: shows the slots, the port names and the port states as
    // they are now. TorvoVirus calls it for every received patch that it stored.
    virtual void Refresh() = 0;

protected:
    // Not deleted through the interface: the framework owns the editor component.
    ~ILibrarianEditor() = default;
};
