// The search for a model's pictures, bounded to the model's own folder tree: what a model
// made on another machine names (D:/projects/wood.jpg, $texture_dummy.bmp) is looked for
// where the person put the model, never anywhere else.
#include "tools/convert/picture_search.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/convert/model_folder.h"
#include "tools/convert/utf8_path.h"

namespace fs = std::filesystem;

namespace {

// A folder tree this large is not a model's; the search stops there rather than walk a
// whole disk that a model was dropped onto.
constexpr int MAX_SEARCHED_ENTRIES = 20000;
constexpr int MAX_SEARCH_DEPTH = 6;

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool IsPictureEnding(const std::string& ending) {
    const std::string e = Lower(ending);
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".bmp" || e == ".tga" ||
           e == ".gif" || e == ".psd" || e == ".pnm" || e == ".ppm" || e == ".pgm";
}

// The model's folder, made absolute and without links, or empty when it cannot be.
fs::path ResolvedModelFolder(const std::string& modelPath) {
    std::error_code code;
    const fs::path folder =
        fs::weakly_canonical(fs::absolute(PathFromUtf8(modelPath), code).parent_path(), code);
    return code ? fs::path() : folder;
}

// True when path, its links followed, is a regular file inside folder.
bool InsideFolder(const fs::path& folder, const fs::path& path) {
    std::error_code code;
    return fs::is_regular_file(path, code) && ResolvesInsideFolder(folder, path);
}

// The files of folder and, breadth first, of the folders under it, within the bounds.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    std::vector<fs::path> level{folder};
    int entries = 0;
    for (int depth = 0; depth <= MAX_SEARCH_DEPTH && !level.empty(); ++depth) {
        std::vector<fs::path> next;
        for (const fs::path& dir : level) {
            std::error_code code;
            std::vector<fs::path> here, below;
            for (fs::directory_iterator it(dir, code), end; !code && it != end;
                 it.increment(code)) {
                if (++entries > MAX_SEARCHED_ENTRIES) {
                    break;
                }
                std::error_code kind;
                // Links to folders are not followed: they may lead out of the tree.
                if (it->is_symlink(kind)) {
                    here.push_back(it->path());
                } else if (it->is_directory(kind)) {
                    below.push_back(it->path());
                } else {
                    here.push_back(it->path());
                }
            }
            // Sorted, so that the same folder gives the same answer on every system.
            std::sort(here.begin(), here.end());
            std::sort(below.begin(), below.end());
            // textures/ first among the folders of a level.
            std::stable_partition(below.begin(), below.end(), [](const fs::path& p) {
                return Lower(Utf8FromPath(p.filename())) == "textures";
            });
            files.insert(files.end(), here.begin(), here.end());
            next.insert(next.end(), below.begin(), below.end());
        }
        level = std::move(next);
    }
    return files;
}

std::string BaseName(std::string named) {
    std::replace(named.begin(), named.end(), '\\', '/');
    const std::size_t slash = named.find_last_of('/');
    return slash == std::string::npos ? named : named.substr(slash + 1);
}

std::string Stem(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Ending(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// %20 and the like, as glTF writes them in its file names.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool FindPictureFile(const std::string& modelPath, const std::string& named, std::string& found,
                     bool& asNamed) {
    asNamed = false;
    const fs::path folder = ResolvedModelFolder(modelPath);
    if (folder.empty() || named.empty()) {
        return false;
    }
    std::string relative = named;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    for (const std::string& as : {relative, PercentDecoded(relative)}) {
        const fs::path path = PathFromUtf8(as);
        if (!path.is_absolute() && !path.has_root_name() && InsideFolder(folder, folder / path)) {
            found = Utf8FromPath(folder / path);
            asNamed = true;
            return true;
        }
    }
    const std::vector<fs::path> files = FilesUnder(folder);
    const std::string base = Lower(BaseName(PercentDecoded(relative)));
    for (const fs::path& file : files) {
        if (Lower(Utf8FromPath(file.filename())) == base && InsideFolder(folder, file)) {
            found = Utf8FromPath(file);
            return true;
        }
    }
    const std::string stem = Stem(base);
    if (stem.empty() || !IsPictureEnding(Ending(base))) {
        return false;
    }
    for (const fs::path& file : files) {
        const std::string name = Lower(Utf8FromPath(file.filename()));
        if (Stem(name) == stem && IsPictureEnding(Ending(name)) && InsideFolder(folder, file)) {
            found = Utf8FromPath(file);
            return true;
        }
    }
    return false;
}

bool FindModelSkin(const std::string& modelPath, std::string& found) {
    const fs::path folder = ResolvedModelFolder(modelPath);
    if (folder.empty()) {
        return false;
    }
    const std::string stem = Lower(Stem(BaseName(modelPath)));
    std::error_code code;
    std::vector<fs::path> skins;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = Lower(Utf8FromPath(it->path().filename()));
        if (name.rfind(stem, 0) == 0 && IsPictureEnding(Ending(name)) &&
            InsideFolder(folder, it->path())) {
            skins.push_back(it->path());
        }
        if (skins.size() > 1000) {
            break;
        }
    }
    if (skins.empty()) {
        return false;
    }
    // The one named exactly like the model, else the first by name.
    std::sort(skins.begin(), skins.end(), [&](const fs::path& a, const fs::path& b) {
        const bool aExact = Lower(Stem(Utf8FromPath(a.filename()))) == stem;
        const bool bExact = Lower(Stem(Utf8FromPath(b.filename()))) == stem;
        return aExact != bExact ? aExact : a < b;
    });
    found = Utf8FromPath(skins.front());
    return true;
}
