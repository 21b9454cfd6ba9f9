// Judging a path against the model's folder: by its words first, so that "a/../../b" climbs
// out however the folders are linked and the check needs no file to be there; then, for a
// name that is there, with its links followed, so that a link the model's folder holds
// cannot lead out of it.
#include "tools/convert/model_folder.h"

#include "tools/convert/utf8_path.h"

namespace {

std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code code;
    std::filesystem::path whole = std::filesystem::absolute(path, code);
    if (code) {
        whole = path;
    }
    return whole.lexically_normal();
}

// True when inner lies in outer or below it, part for part.
bool Within(const std::filesystem::path& outer, const std::filesystem::path& inner) {
    auto inside = inner.begin();
    for (const std::filesystem::path& part : outer) {
        if (part.empty()) {
            continue; // the empty last part of a folder that ends in a separator
        }
        if (inside == inner.end() || *inside != part) {
            return false;
        }
        ++inside;
    }
    return inside != inner.end();
}

// The path with every link in it followed, as far as it exists; empty when that fails.
std::filesystem::path Resolved(const std::filesystem::path& path) {
    std::error_code code;
    std::filesystem::path real = std::filesystem::weakly_canonical(path, code);
    return code ? std::filesystem::path() : real;
}

} // namespace

ModelFolder FolderOfModel(const std::string& modelPath, bool allowOutside) {
    ModelFolder folder;
    folder.folder = Absolute(PathFromUtf8(modelPath)).parent_path();
    folder.allowOutside = allowOutside;
    return folder;
}

bool InModelFolder(const ModelFolder& folder, const std::string& path) {
    if (folder.allowOutside) {
        return true;
    }
    const std::filesystem::path whole = Absolute(PathFromUtf8(path));
    if (!Within(folder.folder, whole)) {
        return false;
    }
    std::error_code code;
    if (!std::filesystem::exists(std::filesystem::symlink_status(whole, code))) {
        return true; // nothing there to lead anywhere: the reader finds it missing
    }
    return ResolvesInsideFolder(folder.folder, whole);
}

bool ResolvesInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::filesystem::path realFolder = Resolved(folder);
    const std::filesystem::path real = Resolved(path);
    return !realFolder.empty() && !real.empty() && Within(realFolder, real);
}

std::string OutsideWords(const std::string& path) {
    return path + ": names a file outside the model's folder (--allow-outside reads it)";
}
