// Other programs' pictures and models, known by their signatures; the text formats
// (glTF, OBJ, COLLADA, text FBX) by what their first lines hold.
#include "formats/file_content.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text after a UTF-8 byte-order mark and leading blanks.
std::string_view Trimmed(std::string_view text) {
    if (StartsWith(text, "\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    while (!text.empty() &&
           (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n')) {
        text.remove_prefix(1);
    }
    return text;
}

// An OBJ file is text whose geometry lines begin "v " (positions) and "f " (faces); one
// line of each among the first is enough, and no line of our own format begins so.
bool LooksLikeObj(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    bool position = false, face = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(at, end - at);
        position = position || StartsWith(line, "v ") || StartsWith(line, "v\t");
        face = face || StartsWith(line, "f ") || StartsWith(line, "f\t");
        at = end + 1;
    }
    return position && face;
}

} // namespace

FileContent ContentOf(std::string_view start) {
    if (StartsWith(start, "\x89PNG\r\n\x1A\n")) {
        return FileContent::Png;
    }
    if (StartsWith(start, "\xFF\xD8\xFF")) {
        return FileContent::Jpeg;
    }
    if (StartsWith(start, "GIF87a") || StartsWith(start, "GIF89a")) {
        return FileContent::Gif;
    }
    if (StartsWith(start, "RIFF") && start.size() >= 12 && start.substr(8, 4) == "WEBP") {
        return FileContent::WebP;
    }
    if (StartsWith(start, std::string_view("II*\0", 4)) ||
        StartsWith(start, std::string_view("MM\0*", 4))) {
        return FileContent::Tiff;
    }
    if (StartsWith(start, "glTF")) {
        return FileContent::Glb;
    }
    if (StartsWith(start, "Kaydara FBX Binary")) {
        return FileContent::Fbx;
    }
    const std::string_view text = Trimmed(start);
    if (StartsWith(text, "; FBX ")) {
        return FileContent::Fbx;
    }
    if ((StartsWith(text, "<?xml") || StartsWith(text, "<COLLADA")) &&
        text.find("<COLLADA") != std::string_view::npos) {
        return FileContent::Collada;
    }
    // Every glTF file has its "asset" object, most often first.
    if (StartsWith(text, "{") && text.find("\"asset\"") != std::string_view::npos) {
        return FileContent::Gltf;
    }
    if (LooksLikeObj(start)) {
        return FileContent::Obj;
    }
    return FileContent::Unknown;
}

bool IsPictureContent(FileContent content) {
    switch (content) {
    case FileContent::Png:
    case FileContent::Jpeg:
    case FileContent::Gif:
    case FileContent::WebP:
    case FileContent::Tiff:
        return true;
    default:
        return false;
    }
}

const char* ContentName(FileContent content) {
    switch (content) {
    case FileContent::Unknown:
        return "";
    case FileContent::Png:
        return "PNG";
    case FileContent::Jpeg:
        return "JPEG";
    case FileContent::Gif:
        return "GIF";
    case FileContent::WebP:
        return "WebP";
    case FileContent::Tiff:
        return "TIFF";
    case FileContent::Gltf:
        return "glTF";
    case FileContent::Glb:
        return "glTF (binary)";
    case FileContent::Obj:
        return "OBJ";
    case FileContent::Fbx:
        return "FBX";
    case FileContent::Collada:
        return "COLLADA";
    }
    return "";
}
