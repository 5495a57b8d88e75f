// The checks on the paths of an image job, made before anything is read or
// written: where the new image may go.
#pragma once

#include <optional>
#include <string>

// A mistake in the command, in English and in French.
struct UsageMistake {
    std::string english;
    std::string french;
};

// Why `output` (the --output of process) cannot take the new image, or
// nothing. `inputImage`, when not empty, is the image the new one is made
// from; `dvdFolder`, when not empty, is the VIDEO_TS folder that is mastered.
// `output` may not be anything but a regular file where it exists, nor the
// input image under any name, nor lie in the DVD folder (which is mastered
// with everything in it).
std::optional<UsageMistake> OutputMistake(const std::string& output, const std::string& inputImage,
                                          const std::string& dvdFolder);

// 0 when the folder `output` is to be written in can take a new file, else
// the errno value that says why not (ENOENT: there is no such folder).
int OutputFolderError(const std::string& output);

// An image given to a command that changes a DVD folder in place: `process`
// without --output, or `restore`.
UsageMistake ImageInPlaceMistake(const std::string& image, bool restore);
