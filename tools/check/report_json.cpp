// scene-check's report as one JSON object for scripts: valid UTF-8 whatever the file
// names, with the exact bytes of a path beside it when it is not UTF-8.
#include "tools/check/asset_check.h"

#include <cmath>

#include "tools/check/asset_check_internal.h"
#include "tools/common/terminal_text.h"

using namespace asset_check;

namespace {

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// A JSON string, always valid UTF-8: each byte that is not part of well-formed UTF-8
// becomes U+FFFD (the exact bytes of a path go beside it; see AppendJsonPath).
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        std::size_t length = Utf8SequenceLength(text);
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (length == 0) {
            out += "\\ufffd";
            length = 1;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += text[0];
        } else if (c < 0x20) {
            out += Format("\\u%04x", c);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

// "key":"path", and when the path is not UTF-8, "keyBytes":"its bytes in hexadecimal" as
// well, so that a script can recover the exact name.
void AppendJsonPath(std::string& out, const char* key, std::string_view path) {
    out += Format("\"%s\":", key);
    AppendJsonString(out, path);
    if (!IsUtf8(path)) {
        out += Format(",\"%sBytes\":\"", key);
        for (const char c : path) {
            out += Format("%02x", static_cast<unsigned char>(c));
        }
        out += '"';
    }
}

void AppendJsonFindings(std::string& out, const std::vector<Finding>& findings) {
    out += "[";
    for (std::size_t i = 0; i < findings.size(); i++) {
        const Finding& f = findings[i];
        out += i ? "," : "";
        out += "{\"severity\":";
        AppendJsonString(out, f.severity == Severity::Problem ? "problem" : "note");
        out += ",\"kind\":";
        AppendJsonString(out, f.kind);
        if (f.line > 0) {
            out += Format(",\"line\":%ld,\"lastLine\":%ld", f.line, f.lastLine);
        }
        out += ",\"message\":";
        AppendJsonString(out, f.text);
        out += "}";
    }
    out += "]";
}

// A number as JSON allows: finite, or null.
std::string JsonNumber(double value) {
    return std::isfinite(value) ? Format("%.9g", value) : "null";
}

} // namespace

std::string FormatJson(const CheckResult& result) {
    std::string out = "{";
    if (result.folderMode) {
        AppendJsonPath(out, "folder", result.folder);
        out += ",";
        if (result.folderGone) {
            out += "\"folderGone\":true,\"findings\":";
            AppendJsonFindings(out, result.findings);
            out += ",";
        }
    }
    out += Format("\"clean\":%s,\"problems\":%d,\"notes\":%d,\"files\":[",
                  result.problems == 0 ? "true" : "false", result.problems, result.notes);
    for (std::size_t i = 0; i < result.files.size(); i++) {
        const FileCheck& file = result.files[i];
        out += i ? "," : "";
        out += "{";
        AppendJsonPath(out, "file", file.path);
        out += file.kind == AssetKind::Mesh ? ",\"kind\":\"mesh\"" : ",\"kind\":\"picture\"";
        out += Format(",\"opened\":%s", file.opened ? "true" : "false");
        if (file.kind == AssetKind::Mesh && file.opened) {
            out += Format(",\"lines\":%ld,\"droppedLines\":%ld,\"vertices\":%u,\"triangles\":%u,"
                          "\"drawable\":%s,\"sections\":[",
                          file.mesh.linesRead, file.mesh.droppedLines, file.vertexCount,
                          file.triangleCount, file.notDrawable ? "false" : "true");
            for (std::size_t k = 0; k < file.mesh.sections.size(); k++) {
                const MeshSectionReport& s = file.mesh.sections[k];
                out += k ? "," : "";
                out += "{\"keyword\":";
                AppendJsonString(out, s.keyword);
                out += Format(",\"line\":%ld,\"count\":%s,\"records\":%ld,\"recordsFromFile\":%ld}",
                              s.keywordLine, JsonNumber(s.countValue).c_str(), s.recordsRead,
                              s.recordsFromFile);
            }
            out += "]";
            if (file.hasBox) {
                out += Format(
                    ",\"box\":{\"low\":[%s,%s,%s],\"high\":[%s,%s,%s]}",
                    JsonNumber(file.boxLow[0]).c_str(), JsonNumber(file.boxLow[1]).c_str(),
                    JsonNumber(file.boxLow[2]).c_str(), JsonNumber(file.boxHigh[0]).c_str(),
                    JsonNumber(file.boxHigh[1]).c_str(), JsonNumber(file.boxHigh[2]).c_str());
            }
        } else if (file.kind == AssetKind::Picture && file.opened) {
            const BmpReport& r = file.picture;
            out += Format(
                ",\"headerRead\":%s,\"headerSize\":%u,\"width\":%lld,\"height\":%lld,"
                "\"bitsPerPixel\":%u,\"compression\":%u,\"paletteEntries\":%u,"
                "\"rows\":\"%s\",\"completeRows\":%lld,\"bytesMissing\":%llu,"
                "\"read\":%s",
                r.headerRead ? "true" : "false", r.headerSize, static_cast<long long>(r.width),
                static_cast<long long>(r.height < 0 ? -r.height : r.height), r.bitsPerPixel,
                r.compression, r.paletteEntries, r.topDown ? "top-down" : "bottom-up",
                static_cast<long long>(r.rowsInFile),
                static_cast<unsigned long long>(r.bytesMissing),
                r.result == BMP_LOADED || r.result == BMP_TRUNCATED ? "true" : "false");
        }
        out += ",\"findings\":";
        AppendJsonFindings(out, file.findings);
        out += "}";
    }
    out += "]";
    if (result.folderMode) {
        out += ",\"parts\":[";
        for (std::size_t i = 0; i < result.parts.size(); i++) {
            const PartOutcome& part = result.parts[i];
            out += i ? "," : "";
            out += "{\"part\":";
            AppendJsonString(out, part.part);
            out += Format(",\"drawn\":%s,\"findings\":", part.drawn ? "true" : "false");
            AppendJsonFindings(out, part.findings);
            out += "}";
        }
        out += "]";
    }
    out += "}\n";
    return out;
}
