#include "image_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The folder `path` would be written in, without links; empty when it does
// not exist.
std::string RealFolderOf(const std::string& path) {
    std::error_code ec;
    fs::path folder = fs::absolute(path, ec).parent_path();
    fs::path real = fs::canonical(folder, ec);
    return ec ? std::string() : real.string();
}

bool Within(const std::string& folder, const std::string& root) {
    return folder == root || folder.compare(0, root.size() + 1, root + "/") == 0;
}

}  // namespace

std::optional<UsageMistake> OutputMistake(const std::string& output, const std::string& inputImage,
                                          const std::string& dvdFolder) {
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return UsageMistake{
            "--output names " + output + ", which is no file: give the image to write",
            "--output désigne " + output + ", qui n'est pas un fichier: donnez l'image à écrire"};
    if (!inputImage.empty() && SameFile(output, inputImage))
        return UsageMistake{"--output names the image the new one is made from: give another file",
                            "--output désigne l'image dont la nouvelle est faite: donnez un autre "
                            "fichier"};
    std::error_code ec;
    const std::string dvd =
        dvdFolder.empty() ? std::string() : fs::canonical(dvdFolder, ec).string();
    const std::string folder = RealFolderOf(output);
    if (!dvd.empty() && !folder.empty() && Within(folder, dvd))
        return UsageMistake{"--output names a file in the DVD folder: write the image elsewhere",
                            "--output désigne un fichier du dossier DVD: écrivez l'image ailleurs"};
    return std::nullopt;
}

int OutputFolderError(const std::string& output) {
    std::error_code ec;
    const fs::path folder = fs::absolute(output, ec).parent_path();
    if (ec) return ec.value();
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

UsageMistake ImageInPlaceMistake(const std::string& image, bool restore) {
    if (restore)
        return {image + " is a disc image: restore works on a DVD folder",
                image + " est une image de disque: restore travaille sur un dossier DVD"};
    return {image + " is a disc image, which is not changed in place: give --output NEW.iso",
            image +
                " est une image de disque, qui n'est pas modifiée sur place: donnez --output "
                "NOUVELLE.iso"};
}
