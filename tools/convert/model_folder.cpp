// Judging a path against the model's folder by its words: "a/../../b" climbs out however
// the folders are linked, and the check needs no file to be there.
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
    auto inside = whole.begin();
    for (const std::filesystem::path& part : folder.folder) {
        if (part.empty()) {
            continue; // the empty last part of a folder that ends in a separator
        }
        if (inside == whole.end() || *inside != part) {
            return false;
        }
        ++inside;
    }
    return inside != whole.end();
}

std::string OutsideWords(const std::string& path) {
    return path + ": names a file outside the model's folder (--allow-outside reads it)";
}
