// The six files of a figure: mesh text with exact numbers, 24-bit pictures, and the
// write that a refusal or a watching preview never sees half done.
#include "tools/convert/figure_files.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "figure/asset_picture.h"
#include "formats/file_read.h"
#include "formats/image.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "tools/check/asset_check.h"
#include "tools/convert/file_replace.h"
#include "tools/convert/utf8_path.h"

std::string FloatText(float value) {
    if (value == 0.0f) {
        return "0";
    }
    char text[32];
#if defined(__EMSCRIPTEN__)
    // The browser's C++ library has no to_chars for floats: the fewest significant
    // digits that read back as the same float, found by halving (nine always do, and
    // more digits than enough are enough too), since its printf is slow.
    int enough = 9, tooFew = 0;
    while (enough - tooFew > 1) {
        const int digits = (enough + tooFew) / 2;
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        (std::strtof(text, nullptr) == value ? enough : tooFew) = digits;
    }
    std::snprintf(text, sizeof text, "%.*g", enough, static_cast<double>(value));
    return text;
#else
    // to_chars without a format gives the shortest text that reads back as the same
    // float, in fixed or exponent form, both of which the number conversion reads.
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
#endif
}

std::string MeshFileText(const PartData& part, const std::string& title) {
    std::string out = title + "\n";
    if (!part.emptyOnPurpose.empty()) {
        out += std::string(EMPTY_ON_PURPOSE_MARK) + ": " + part.emptyOnPurpose + "\n";
    }
    const std::string count = std::to_string(part.vertices.size()) + ";\n";
    out += "#vert\n" + count;
    for (const FigureVertex& vertex : part.vertices) {
        out += FloatText(vertex.x) + ";" + FloatText(vertex.y) + ";" + FloatText(vertex.z) + ";\n";
    }
    out += "#norm\n" + count;
    for (const FigureVertex& vertex : part.vertices) {
        out +=
            FloatText(vertex.nx) + ";" + FloatText(vertex.ny) + ";" + FloatText(vertex.nz) + ";\n";
    }
    out += "#uv\n" + count;
    for (const FigureVertex& vertex : part.vertices) {
        out += FloatText(vertex.u) + ";" + FloatText(vertex.v) + ";\n";
    }
    out += "#tri\n" + std::to_string(part.triangles.size() / 3) + ";\n";
    for (std::size_t i = 0; i + 2 < part.triangles.size(); i += 3) {
        out += "3;" + std::to_string(part.triangles[i]) + "," +
               std::to_string(part.triangles[i + 1]) + "," + std::to_string(part.triangles[i + 2]) +
               ";\n";
    }
    return out;
}

std::string PictureFileBytes(const FigurePicture& picture) {
    // The asset generator's BMP writer, which takes colours from 0 to 1 and rounds them
    // back to the same bytes.
    Picture painted = MakePicture(picture.width, picture.height, Colour{0.0, 0.0, 0.0});
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p =
                &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            SetPixel(painted, x, y, Rgb(p[0], p[1], p[2]));
        }
    }
    return BmpFileBytes(painted);
}

namespace {

// A new file of its own at path, so that the write never blocks on a FIFO nor follows
// a link elsewhere.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = CreateNewFile(path);
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = FlushToDisk(file);
    return (std::fclose(file) == 0) && written && flushed;
}

// What the temporary files beside the six carry in their names, before the number of
// the run that writes them.
constexpr const char* TEMPORARY_MARK = ".scene-convert-";

// Removes the temporary files that an earlier run, killed while it wrote, left beside the
// six: those whose run is no longer running.
void RemoveStaleFiles(const std::string& folder, const std::string (&names)[6]) {
    std::error_code code;
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), code), end;
         !code && it != end; it.increment(code)) {
        const std::string name = Utf8FromPath(it->path().filename());
        for (const std::string& own : names) {
            const std::string start = own + TEMPORARY_MARK;
            if (name.size() > start.size() && name.compare(0, start.size(), start) == 0 &&
                name.find_first_not_of("0123456789", start.size()) == std::string::npos &&
                name.size() - start.size() <= 10) {
                const unsigned long number = std::stoul(name.substr(start.size()));
                if (number != ProcessNumber() && !ProcessRunning(number)) {
                    RemoveFile(JoinPath(folder, name));
                }
            }
        }
    }
}

} // namespace

bool WriteFigureFolder(const std::string& folder, const FigureData& figure, std::string& error) {
    std::string names[6];
    std::string contents[6];
    for (int part = 0; part < 3; ++part) {
        names[part] = FIGURE_PARTS[part].meshFile;
        contents[part] = MeshFileText(figure.parts[part], std::string(FIGURE_PARTS[part].name) +
                                                              " of a figure made by scene-convert");
        names[3 + part] = FIGURE_PARTS[part].pictureFile;
        contents[3 + part] = PictureFileBytes(figure.parts[part].picture);
    }
    // Every target is looked at before anything is written: one that cannot be replaced
    // (a folder, a FIFO) refuses the whole write, with the folder as it was.
    std::error_code code;
    const bool existed = std::filesystem::exists(PathFromUtf8(folder), code);
    for (int i = 0; existed && i < 6; ++i) {
        const std::string final = JoinPath(folder, names[i]);
        std::error_code statusCode;
        const std::filesystem::file_status status =
            std::filesystem::symlink_status(PathFromUtf8(final), statusCode);
        const bool replaceable = !std::filesystem::exists(status) ||
                                 std::filesystem::is_regular_file(status) ||
                                 std::filesystem::is_symlink(status);
        if (!replaceable) {
            OpenedFile file{};
            OpenFileForReading(final, file);
            CloseFile(file);
            const std::string words = KindWords(file.kind);
            error = final + ": cannot be replaced: " +
                    (words.empty() ? std::string("it is no file") : "it is " + words);
            return false;
        }
    }
    std::filesystem::create_directories(PathFromUtf8(folder), code);
    if (code || !std::filesystem::is_directory(PathFromUtf8(folder))) {
        error = folder + ": cannot make the folder" + (code ? ": " + code.message() : "");
        return false;
    }
    // A folder this write made goes again when the write fails.
    const auto Refuse = [&](const std::string& why) {
        error = why;
        if (!existed) {
            std::error_code ignored;
            std::filesystem::remove(PathFromUtf8(folder), ignored);
        }
        return false;
    };
    RemoveStaleFiles(folder, names);
    // All six are written beside their final names first, then renamed: a file that
    // cannot be written (a full disk) leaves the folder as it was.
    const std::string suffix = TEMPORARY_MARK + std::to_string(ProcessNumber());
    std::string beside[6];
    for (int i = 0; i < 6; ++i) {
        beside[i] = JoinPath(folder, names[i]) + suffix;
        if (!WriteWholeFile(beside[i], contents[i])) {
            // The user's file, not the temporary one beside it.
            const std::string why =
                JoinPath(folder, names[i]) + ": cannot be written: " + std::strerror(errno);
            for (int j = 0; j <= i; ++j) {
                RemoveFile(beside[j]);
            }
            return Refuse(why);
        }
    }
    for (int i = 0; i < 6; ++i) {
        const std::string final = JoinPath(folder, names[i]);
        std::string why;
        if (!MoveOver(beside[i], final, why)) {
            for (int j = i; j < 6; ++j) {
                RemoveFile(beside[j]);
            }
            // Some are replaced already: this is a failure of the system (the disk, the
            // permissions changing under the write), which the checks before cannot see.
            error = final + ": cannot be replaced: " + why;
            return false;
        }
    }
    return true;
}

bool ReadFigureFolder(const std::string& folder, FigureData& figure, std::string& error) {
    for (int part = 0; part < 3; ++part) {
        const int slot = FIGURE_PARTS[part].slot;
        const std::string meshPath = JoinPath(folder, FIGURE_PARTS[part].meshFile);
        FreeMeshSlot(meshTable[slot]);
        MeshReport report{};
        LoadMeshFromPath(meshPath, slot, &report);
        const MeshSlot& mesh = meshTable[slot];
        if (!report.opened) {
            const std::string words = KindWords(report.fileKind);
            error = meshPath + ": " +
                    (!words.empty()                         ? words + ", not a file"
                     : report.fileKind == FileKind::Missing ? std::string("no such file")
                                                            : std::string("cannot be read"));
            FreeMeshSlot(meshTable[slot]);
            return false;
        }
        PartData& out = figure.parts[part];
        out.vertices.clear();
        out.triangles.clear();
        for (int i = 0; i < mesh.vertexCount; ++i) {
            const MeshVertex& vertex = mesh.vertices[i];
            // The reader keeps 1 - v; the file's v counts from the top of the picture.
            out.vertices.push_back({vertex.x, vertex.y, vertex.z, vertex.nx, vertex.ny, vertex.nz,
                                    vertex.u, static_cast<float>(1.0 - vertex.v)});
        }
        for (int t = 0; t < mesh.triangleCount; ++t) {
            bool inside = true;
            for (int corner = 0; corner < 3; ++corner) {
                inside = inside && mesh.triangles[t * 3 + corner] < mesh.vertexCount;
            }
            // A triangle that names a vertex past the end is one the program cannot draw
            // sensibly: it is left out of the model.
            for (int corner = 0; inside && corner < 3; ++corner) {
                out.triangles.push_back(mesh.triangles[t * 3 + corner]);
            }
        }
        FreeMeshSlot(meshTable[slot]);

        const std::string picturePath = JoinPath(folder, FIGURE_PARTS[part].pictureFile);
        const int size = FIGURE_PARTS[part].pictureSize;
        ImageBuffer* image = CreateImage(size, size);
        BmpReport bmp{};
        const int result =
            image == nullptr ? BMP_CANNOT_OPEN : LoadBmpFromPath(picturePath, image, &bmp);
        if (result != BMP_LOADED) {
            OpenedFile file{};
            OpenFileForReading(picturePath, file);
            CloseFile(file);
            const std::string words = KindWords(file.kind);
            error = picturePath + ": " +
                    (result != BMP_CANNOT_OPEN ? std::string("is not a picture the program reads")
                     : !words.empty()          ? words + ", not a file"
                     : file.kind == FileKind::Missing ? std::string("no such file")
                                                      : std::string("cannot be read"));
            DestroyImage(image);
            return false;
        }
        FigurePicture& picture = out.picture;
        picture.width = size;
        picture.height = size;
        picture.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // What the texture shows: the picture's pixels, magenta where it does not reach.
                const std::uint32_t pixel = ReadImagePixel(image, x, y);
                std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * size + x) * 3];
                p[0] = static_cast<std::uint8_t>(pixel >> 16);
                p[1] = static_cast<std::uint8_t>(pixel >> 8);
                p[2] = static_cast<std::uint8_t>(pixel);
            }
        }
        DestroyImage(image);
    }
    return true;
}
