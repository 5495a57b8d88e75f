// A folder for the files of one run, that goes with them: made fresh under a
// unique name, removed with everything in it when the object goes.
#pragma once

#include <string>

#include "platform/file_io.h"

class ScratchFolder {
public:
    ScratchFolder() = default;  // none
    ~ScratchFolder();
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A new folder named `stem` followed by six unique characters
    // ("/out/new.iso.quorvane-" gives "/out/new.iso.quorvane-Ab12Cd"), readable
    // by its owner only. Its path is absolute, without links.
    static FileResult Create(const std::string& stem, ScratchFolder* out);

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }

    // Removes the folder with everything in it now (links are removed, never
    // followed). False when some of it could not be removed.
    bool Remove();

private:
    std::string path_;
};

// The folder for temporary files: $TMPDIR when it is set and not empty, else
// /tmp.
std::string TemporaryFolder();
