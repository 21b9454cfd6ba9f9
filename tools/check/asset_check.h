// scene-check's checks: what the program makes of each asset file, and of a whole asset
// folder, in words for the people who make figures. The files come in as bytes, so that
// a fuzzer can feed a whole folder from memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/image.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"

// A problem changes what the scene shows from what the files seem to mean; a note
// tells something true that changes nothing on screen.
enum class Severity { Note, Problem };

struct Finding {
    Severity severity;
    long line;        // in the file, from 1; 0 when the finding is about no one line
    long lastLine;    // the last line of a run of lines alike; line when there is one
    std::string kind; // a short name for scripts, such as "index-past-vertices"
    std::string text; // in the words of a figure maker
};

enum class AssetKind { Mesh, Picture };

// One file as the program would read it.
struct FileCheck {
    std::string path;
    std::string name; // the file name without its folder
    AssetKind kind;
    bool opened;
    FileKind fileKind; // what stood at the path: only a regular file is read
    int systemError;   // why it could not be opened or read, as an errno value; 0 when read
    bool readFailed;   // it opened, but a read failed
    // Why the file gives the program nothing, in a few words after its name ("is missing",
    // "cannot be read: permission denied", "is empty", "is a PNG picture"); "" otherwise.
    std::string cause;
    // Meshes.
    MeshReport mesh;
    std::uint16_t vertexCount;
    std::uint16_t triangleCount;
    bool notDrawable;
    bool hasBox;
    float boxLow[3], boxHigh[3]; // in file units
    // Pictures.
    BmpReport picture;
    int declaredWidth; // the texture size the program gives this file, 0 when none
    int declaredHeight;
    std::vector<Finding> findings;
};

// What the program will show of one part of the figure.
struct PartOutcome {
    std::string part; // "body", "hair", "face"
    bool drawn;
    std::vector<Finding> findings;
};

struct CheckResult {
    bool folderMode;
    std::string folder;
    bool folderGone; // the folder itself is not there (deleted or renamed): nothing is read
    std::vector<Finding> findings; // about the folder as a whole
    std::vector<FileCheck> files;
    std::vector<PartOutcome> parts; // folder mode only
    int problems;
    int notes;
};

// The six files of one asset folder, as bytes; nullopt for a file that cannot be read.
// Read from a folder, the files are not held: fromPaths is set, kinds tell what stood
// at each path, and the checks read each file from its path as the program does, in
// bounded memory whatever its size.
struct AssetBytes {
    std::optional<std::vector<std::uint8_t>> meshes[3];   // body, hair, face
    std::optional<std::vector<std::uint8_t>> pictures[3]; // body, hair, face
    bool fromPaths = false;
    bool folderGone = false;
    FileKind meshKinds[3] = {};
    FileKind pictureKinds[3] = {};
    int meshErrors[3] = {}; // why each could not be opened, as errno values
    int pictureErrors[3] = {};
};

// The six asset files of a folder, to be read from their paths as the program reads them.
AssetBytes ReadAssetFolder(const std::string& folder);

// What a check of a folder read, in records of its own: the three meshes as the reader
// left them (file units), and for each picture the shared buffer's top-left corner of
// its texture's size as it stood once that picture was read, which is what start-up
// makes the texture from. Indexed by slot; entry 0 is unused.
struct FigureRead {
    MeshSlot meshes[4];
    ImageBuffer* pictures[4];
};

// Gives back what a FigureRead holds and leaves it empty.
void FreeFigureRead(FigureRead& read);

// Checks the six files as start-up loads them: each file, then what the scene shows.
// The mesh table is not touched.
CheckResult CheckAssets(const std::string& folder, const AssetBytes& assets);

// CheckAssets that keeps what it read in read (which must be empty), so that the figure
// can be loaded from the one read of each file that the check made.
CheckResult CheckAssetsKeeping(const std::string& folder, const AssetBytes& assets,
                               FigureRead& read);

// Checks each file on its own: a mesh when it ends in ".x" or does not begin with "BM",
// a picture otherwise.
CheckResult CheckFiles(const std::vector<std::string>& paths);

// What stood at a path instead of a regular file, in a figure maker's words; "" for a
// regular file.
std::string KindWords(FileKind kind);

// scene-check's verdict in a few words, for a caption: "as intended", or how many
// problems and in which files: the same count and files as the last line of the
// report. "FILE: 2 problems" when one file has problems; "5 problems in FILE, FILE" for
// several; "1 problem in how the files go together".
std::string CheckVerdict(const CheckResult& result);

// Names and messages in the text report pass through TerminalSafe
// (tools/common/terminal_text.h); the JSON report keeps names as they are.

// The result as text for people, or as one JSON object for scripts.
std::string FormatText(const CheckResult& result);
std::string FormatJson(const CheckResult& result);
