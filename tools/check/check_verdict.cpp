// The verdict of a check in a few words: the same count and files as the last line of
// scene-check's report.
#include "tools/check/asset_check.h"

#include <vector>

std::string CheckVerdict(const CheckResult& result) {
    if (result.problems == 0) {
        return "as intended";
    }
    if (result.folderGone) {
        return "the folder is gone";
    }
    std::vector<std::string> named;
    for (const FileCheck& file : result.files) {
        for (const Finding& f : file.findings) {
            if (f.severity == Severity::Problem) {
                named.push_back(file.name);
                break;
            }
        }
    }
    const std::string count =
        std::to_string(result.problems) + (result.problems == 1 ? " problem" : " problems");
    if (named.empty()) {
        return count + " in how the files go together";
    }
    if (named.size() == 1) {
        return named[0] + ": " + count;
    }
    std::string files;
    for (const std::string& name : named) {
        files += (files.empty() ? "" : ", ") + name;
    }
    return count + " in " + files;
}
