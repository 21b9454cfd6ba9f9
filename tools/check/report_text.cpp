// scene-check's report as text for people: each file with its findings, then what the
// program will show, then the verdict.
#include "tools/check/asset_check.h"

#include <utility>

#include "tools/check/asset_check_internal.h"
#include "tools/common/terminal_text.h"

using namespace asset_check;

namespace {

// Each kind of finding is shown this often per file, then only counted.
constexpr int SHOWN_PER_KIND = 10;

std::string LinesOf(const Finding& f) {
    if (f.line <= 0) {
        return "";
    }
    return f.lastLine > f.line ? Format("lines %ld-%ld: ", f.line, f.lastLine)
                               : Format("line %ld: ", f.line);
}

void AppendFindings(std::string& out, const std::vector<Finding>& findings) {
    std::vector<std::pair<std::string, int>> shown;
    for (const Finding& f : findings) {
        std::size_t k = 0;
        while (k < shown.size() && shown[k].first != f.kind) {
            k++;
        }
        if (k == shown.size()) {
            shown.emplace_back(f.kind, 0);
        }
        if (shown[k].second++ < SHOWN_PER_KIND) {
            out += Format("  %s: ", f.severity == Severity::Problem ? "problem" : "note") +
                   LinesOf(f) + TerminalSafe(f.text) + "\n";
        }
    }
    for (const auto& [kind, count] : shown) {
        if (count > SHOWN_PER_KIND) {
            out +=
                Format("  ... and %d more like that (%s)\n", count - SHOWN_PER_KIND, kind.c_str());
        }
    }
}

std::string PictureSummary(const BmpReport& r) {
    const std::int64_t height = r.height < 0 ? -r.height : r.height;
    std::string summary = Format("%lld x %lld, %u bits per pixel, %s, rows %s, %u-byte header",
                                 static_cast<long long>(r.width), static_cast<long long>(height),
                                 r.bitsPerPixel, CompressionName(r.compression).c_str(),
                                 r.topDown ? "top-down" : "bottom-up", r.headerSize);
    if (r.bitsPerPixel <= 8 && r.problem == BmpProblem::None) {
        summary += Format(", %u palette entries", r.paletteEntries);
    }
    return summary;
}

void AppendFile(std::string& out, const FileCheck& file) {
    if (file.kind == AssetKind::Mesh) {
        out += TerminalSafe(file.name);
        if (file.opened) {
            out +=
                Format(": %ld lines; %u vertices, %u triangles%s\n", file.mesh.linesRead,
                       file.vertexCount, file.triangleCount, file.notDrawable ? "; NOT DRAWN" : "");
            for (const MeshSectionReport& s : file.mesh.sections) {
                out += Format("  line %ld: \"%s\", count %.9g, %ld records read", s.keywordLine,
                              s.keyword.c_str(), s.countValue, s.recordsRead);
                if (s.recordsFromFile < s.recordsRead) {
                    out += Format(" (%ld of them from the file)", s.recordsFromFile);
                }
                out += "\n";
            }
            if (file.hasBox) {
                out += Format("  box in file units: x %.6g to %.6g, y %.6g to %.6g, z %.6g to "
                              "%.6g\n",
                              file.boxLow[0], file.boxHigh[0], file.boxLow[1], file.boxHigh[1],
                              file.boxLow[2], file.boxHigh[2]);
            }
        } else {
            out += "\n";
        }
    } else {
        out += TerminalSafe(file.name);
        out += file.opened && file.picture.headerRead ? ": " + PictureSummary(file.picture) : "";
        out += "\n";
    }
    AppendFindings(out, file.findings);
}

} // namespace

std::string FormatText(const CheckResult& result) {
    std::string out;
    if (result.folderMode) {
        out += "scene-check: the six asset files in " + TerminalSafe(result.folder) + "\n";
    }
    if (!result.findings.empty()) {
        out += "\n";
        AppendFindings(out, result.findings);
    }
    for (const FileCheck& file : result.files) {
        out += "\n";
        AppendFile(out, file);
    }
    if (result.folderMode && !result.folderGone) {
        out += "\nWhat the program will show:\n";
        for (const PartOutcome& part : result.parts) {
            std::vector<const Finding*> problems, notes;
            for (const Finding& f : part.findings) {
                (f.severity == Severity::Problem ? problems : notes).push_back(&f);
            }
            // A part meant to draw nothing says so in its note.
            const bool noteFirst = problems.empty() && !part.drawn && !notes.empty();
            out += "  " + part.part + ": " +
                   (!problems.empty() ? TerminalSafe(problems[0]->text)
                    : noteFirst       ? TerminalSafe(notes[0]->text)
                                      : std::string("drawn in scene units with its own picture")) +
                   "\n";
            for (std::size_t i = 1; i < problems.size(); i++) {
                out += "        " + TerminalSafe(problems[i]->text) + "\n";
            }
            for (std::size_t i = noteFirst ? 1 : 0; i < notes.size(); i++) {
                out += "        " + TerminalSafe(notes[i]->text) + "\n";
            }
        }
    }
    out += "\n";
    if (result.problems == 0) {
        out += result.folderMode ? "Everything will look as intended.\n"
                                 : "Nothing in these files will look other than intended.\n";
        return out;
    }
    std::string named;
    for (const FileCheck& file : result.files) {
        bool problem = false;
        for (const Finding& f : file.findings) {
            problem = problem || f.severity == Severity::Problem;
        }
        if (problem) {
            named += (named.empty() ? "" : ", ") + TerminalSafe(file.name);
        }
    }
    out += Format("%d problem%s: ", result.problems, result.problems == 1 ? "" : "s");
    out += result.folderGone ? "the folder is gone"
           : named.empty()   ? "in how the files go together"
                             : "in " + named;
    out += ".\n";
    return out;
}
