// What must hold of scene-check's whole-folder path for any folder: the checks its
// fuzzer makes on every input and the corpus test makes on every kept one. An input is
// the six asset files (body, hair and face mesh, then body, hair and face picture),
// separated by "\n=====\n"; a file that is "-", or past the last separator, is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/mesh_table.h"
#include "tools/check/asset_check.h"

namespace folderchecks {

inline constexpr std::string_view SEPARATOR = "\n=====\n";

inline AssetBytes SplitFolder(std::string_view input) {
    AssetBytes assets;
    std::optional<std::vector<std::uint8_t>>* files[6] = {&assets.meshes[0],   &assets.meshes[1],
                                                          &assets.meshes[2],   &assets.pictures[0],
                                                          &assets.pictures[1], &assets.pictures[2]};
    for (int i = 0; i < 6 && input.data() != nullptr; i++) {
        const std::size_t end = input.find(SEPARATOR);
        const std::string_view file = input.substr(0, end);
        if (file != "-") {
            *files[i] = std::vector<std::uint8_t>(file.begin(), file.end());
        }
        input = end == std::string_view::npos ? std::string_view()
                                              : input.substr(end + SEPARATOR.size());
    }
    return assets;
}

// Outside its strings, a JSON text of ours nests braces and brackets properly, and its
// strings hold no raw control characters.
inline const char* JsonShapeFault(const std::string& json) {
    std::string open;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); i++) {
        const char c = json[i];
        if (inString) {
            if (static_cast<unsigned char>(c) < 0x20) {
                return "a raw control character in a JSON string";
            }
            if (c == '\\') {
                i++;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            open += c;
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != (c == '}' ? '{' : '[')) {
                return "JSON brackets do not match";
            }
            open.pop_back();
        }
    }
    return inString || !open.empty() ? "JSON not closed" : nullptr;
}

// The folder checked from memory and written as text and as JSON: the verdicts agree
// with the count of problems, the JSON is well formed, and the mesh slots are left
// empty.
inline const char* CheckFolderInput(std::string_view input) {
    const AssetBytes assets = SplitFolder(input);
    const CheckResult result = CheckAssets("fuzz", assets);
    const std::string text = FormatText(result);
    const std::string json = FormatJson(result);
    const bool saysClean = text.find("Everything will look as intended.") != std::string::npos;
    if (result.files.size() != 6 || result.parts.size() != 3) {
        return "not six files and three parts";
    }
    if (saysClean != (result.problems == 0)) {
        return "the text's verdict differs from the count of problems";
    }
    if ((json.find("\"clean\":true") != std::string::npos) != (result.problems == 0)) {
        return "the JSON's verdict differs from the count of problems";
    }
    if (const char* fault = JsonShapeFault(json)) {
        return fault;
    }
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        if (meshTable[slot].vertices != nullptr || meshTable[slot].triangles != nullptr) {
            return "a mesh slot left filled";
        }
    }
    return nullptr;
}

} // namespace folderchecks
