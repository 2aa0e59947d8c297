// Answers the file dialogs the code under test asks for instead of showing them, for as long as
// it lives: each request is recorded, then answered with the next queued path (none queued: the
// user cancels). Thread-safe; the requests arrive on JUCE's message thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "FileDialog.h"

namespace testing_support {

class FileDialogAnswerer {
public:
    FileDialogAnswerer()
    {
        HALCYR::SetFileDialogHandler([this](const HALCYR::FileDialogRequest& request) {
            std::lock_guard<std::mutex> hold(lock);
            requests.push_back(request);
            if (answers.empty())
                return std::string();
            std::string answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~FileDialogAnswerer() { HALCYR::SetFileDialogHandler(nullptr); }
    FileDialogAnswerer(const FileDialogAnswerer&) = delete;
    FileDialogAnswerer& operator=(const FileDialogAnswerer&) = delete;

    // The next dialog answers `path`; an empty path cancels it.
    void Answer(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(lock);
        answers.push_back(path);
    }

    std::vector<HALCYR::FileDialogRequest> Requests() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return requests;
    }

private:
    mutable std::mutex lock;
    std::deque<std::string> answers;
    std::vector<HALCYR::FileDialogRequest> requests;
};

}  // namespace testing_support
