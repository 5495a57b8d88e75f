// genisoimage started without a shell (platform/shell.h). It wants the folder
// that holds VIDEO_TS and takes everything in it, so it is given a fresh
// folder beside the image holding one link, VIDEO_TS, to the DVD folder, and
// follows links. It writes the image on its standard output, which is the
// temporary file of ReplaceFileWith: that file is synced and renamed over the
// target only when genisoimage has succeeded.
#include "image_master.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dvd_folder.h"
#include "log.h"
#include "platform/file_io.h"
#include "platform/scratch_folder.h"
#include "platform/shell.h"

namespace {

constexpr std::uint64_t kImageSector = 2048;
// Sizes as the program writes them everywhere: megabytes of 512 sectors.
constexpr double kBytesPerMegabyte = 512.0 * 2048.0;

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> MasteringArguments(const std::string& root, const MasterOptions& options) {
    // -follow-links: the folder given holds a link; -m: the backup folder stays out.
    std::vector<std::string> args = {"-quiet", "-input-charset", "utf-8", "-follow-links"};
    args.insert(args.end(), {"-dvd-video", "-m", kBackupFolderName});
    if (!options.volumeLabel.empty()) args.insert(args.end(), {"-V", options.volumeLabel});
    args.push_back(root);
    return args;
}

// How the run of genisoimage went, for the report.
struct MasteringRun {
    ProgramOutcome outcome;
    std::string lastLine;  // its last message
    bool emptyImage = false;
};

// The folder genisoimage is given: a link VIDEO_TS to `videoTs`.
bool MakeLinkFolder(const std::string& videoTs, const std::string& image, ScratchFolder* folder) {
    FileResult made = ScratchFolder::Create(image + ".quorvane-", folder);
    if (!made.ok()) {
        LogWriteError((image + ".quorvane-XXXXXX").c_str(), made.error());
        return false;
    }
    const std::string link = folder->path() + "/VIDEO_TS";
    if (::symlink(videoTs.c_str(), link.c_str()) != 0) {
        LogWriteError(link.c_str(), errno);
        return false;
    }
    return true;
}

// Runs genisoimage with the image going to `fd`.
FileResult RunMastering(const std::string& program, const std::vector<std::string>& args, int fd,
                        const MasterOptions& options, MasteringRun* run) {
    ProgramRun genisoimage;
    genisoimage.program = program;
    genisoimage.args = args;
    genisoimage.outputFd = fd;
    genisoimage.onLine = [run](const std::string& line) {
        LogPair(InfoSink, "%s\n", "%s\n", line.c_str());
        if (!line.empty()) run->lastLine = line;
    };
    genisoimage.stopRequested = options.stopRequested;
    run->outcome = RunProgramToEnd(genisoimage);
    if (!run->outcome.succeeded()) return FileResult::Failed(EIO);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FileResult::Failed(errno);
    const auto bytes = static_cast<std::uint64_t>(st.st_size);
    run->emptyImage = bytes == 0 || bytes % kImageSector != 0;
    return run->emptyImage ? FileResult::Failed(EIO) : FileResult();
}

void ReportProgramFailure(const std::string& image, const MasteringRun& run) {
    const ProgramOutcome& o = run.outcome;
    const char* last = run.lastLine.c_str();
    if (!o.started()) {
        LogPair(ErrorSink, "Couldn't write the image %s: %s could not be started\n",
                "Impossible d'écrire l'image %s: %s n'a pas pu être lancé\n", image.c_str(),
                kMasteringProgram);
    } else if (o.stopped) {
        LogPair(ErrorSink, "Stopped: the image %s was not written\n",
                "Arrêté: l'image %s n'a pas été écrite\n", image.c_str());
    } else if (o.exited && o.exitStatus != 0 && run.lastLine.empty()) {
        LogPair(ErrorSink, "Couldn't write the image %s: %s ended with status %d\n",
                "Impossible d'écrire l'image %s: %s s'est terminé avec le code %d\n", image.c_str(),
                kMasteringProgram, o.exitStatus);
    } else if (o.exited && o.exitStatus != 0) {
        LogPair(ErrorSink, "Couldn't write the image %s: %s ended with status %d (%s)\n",
                "Impossible d'écrire l'image %s: %s s'est terminé avec le code %d (%s)\n",
                image.c_str(), kMasteringProgram, o.exitStatus, last);
    } else if (!o.exited) {
        LogPair(ErrorSink, "Couldn't write the image %s: %s was ended by signal %d\n",
                "Impossible d'écrire l'image %s: %s a été arrêté par le signal %d\n", image.c_str(),
                kMasteringProgram, o.signal);
    } else {
        LogPair(ErrorSink, "Couldn't write the image %s: %s wrote no whole image\n",
                "Impossible d'écrire l'image %s: %s n'a pas écrit d'image entière\n", image.c_str(),
                kMasteringProgram);
    }
}

void ReportProgramMissing() {
    LogPair(ErrorSink,
            "%s was not found on PATH: it writes the image (Debian package genisoimage)\n",
            "%s est introuvable dans PATH: c'est lui qui écrit l'image (paquet Debian "
            "genisoimage)\n",
            kMasteringProgram);
}

}  // namespace

bool MasteringProgramFound() {
    if (!FindProgram(kMasteringProgram).empty()) return true;
    ReportProgramMissing();
    return false;
}

Status MasterDvdImage(const std::string& videoTs, const std::string& image,
                      const MasterOptions& options) {
    const std::string program = FindProgram(kMasteringProgram);
    if (program.empty()) {
        ReportProgramMissing();
        return Status::kFailed;
    }
    ScratchFolder linkFolder;
    if (!MakeLinkFolder(videoTs, image, &linkFolder)) return Status::kFailed;
    const std::vector<std::string> args = MasteringArguments(linkFolder.path(), options);
    MasteringRun run;
    bool ran = false;
    FileResult written = ReplaceFileWith(image, [&](int fd) {
        ran = true;
        return RunMastering(program, args, fd, options, &run);
    });
    if (!written.ok()) {
        const bool programFailed = ran && (!run.outcome.succeeded() || run.emptyImage);
        if (programFailed)
            ReportProgramFailure(image, run);
        else
            LogWriteError(image.c_str(), written.error());
        return run.outcome.stopped ? Status::kAborted : Status::kFailed;
    }
    // The rename is on the disk with the folder; the image is whole either way.
    static_cast<void>(SyncFolder(FolderOf(image)));
    struct stat st {};
    const double megabytes =
        ::stat(image.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / kBytesPerMegabyte : 0;
    LogPair(InfoSink, "Image %s written: %.2fMB\n", "Image %s écrite: %.2fMB\n", image.c_str(),
            megabytes);
    return Status::kOk;
}
