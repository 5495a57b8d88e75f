/*
 * Runs genisoimage as a child process to master images, and opens finished images with libudfread
 * to list their files or find where one begins. Each reading function makes its own handle and
 * closes it before returning, so the calls share no state. An image that cannot be read is
 * reported by value, as an empty map or a sector of -1, not by an exception.
 */
#include "support/disc_image.h"

#include <udfread/udfread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/shell.h"

std::string GenisoimagePath() {
    return FindProgram("genisoimage");
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

CliRun MakeImage(const std::vector<std::string>& options, const std::string& folder,
                 const std::string& image) {
    std::vector<std::string> argv = {GenisoimagePath(), "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", image, folder});
    return RunProgram(argv);
}

CliRun MakeDvdImage(const std::string& folder, const std::string& image) {
    return MakeImage({"-dvd-video"}, folder, image);
}

namespace {

// `path` is "" for the root and otherwise ends in '/', so "/" + path + name is absolute at each
// depth. A file that is listed but cannot be opened gets size -2, which keeps it apart from a
// folder's -1.
void ListUdfFolder(udfread* udf, const std::string& path, std::map<std::string, long long>* out) {
    UDFDIR* dir = udfread_opendir(udf, ("/" + path).c_str());
    if (dir == nullptr) return;
    udfread_dirent entry{};
    std::vector<std::string> folders;
    while (udfread_readdir(dir, &entry) != nullptr) {
        const std::string name = entry.d_name;
        if (name == "." || name == "..") continue;
        if (entry.d_type == UDF_DT_DIR) {
            (*out)[path + name + "/"] = -1;
            folders.push_back(path + name + "/");
            continue;
        }
        UDFFILE* file = udfread_file_open(udf, ("/" + path + name).c_str());
        (*out)[path + name] = file != nullptr ? udfread_file_size(file) : -2;
        if (file != nullptr) udfread_file_close(file);
    }
    // Subfolders are walked only after this close, so the recursion holds one directory handle at
    // a time.
    udfread_closedir(dir);
    for (const std::string& folder : folders)
        ListUdfFolder(udf, folder, out);
}

}  // namespace

std::map<std::string, long long> UdfTree(const std::string& image) {
    std::map<std::string, long long> tree;
    udfread* udf = udfread_init();
    if (udf == nullptr) return tree;
    if (udfread_open(udf, image.c_str()) >= 0) ListUdfFolder(udf, "", &tree);
    udfread_close(udf);
    return tree;
}

long long UdfFileSector(const std::string& image, const std::string& path) {
    long long sector = -1;
    udfread* udf = udfread_init();
    if (udf == nullptr) return sector;
    if (udfread_open(udf, image.c_str()) >= 0) {
        if (UDFFILE* file = udfread_file_open(udf, ("/" + path).c_str())) {
            const std::uint32_t lba = udfread_file_lba(file, 0);
            // libudfread answers 0 when it has no address to give, so 0 leaves the -1 in place.
            if (lba != 0) sector = lba;
            udfread_file_close(file);
        }
    }
    udfread_close(udf);
    return sector;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With `ec`, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
