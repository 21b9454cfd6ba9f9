#!/usr/bin/env python3
# Writes the figure's facts (figure.json) in the forms the build takes them:
#   OUT/figure/figure_facts.h   the C++ header (included through mesh/figure_parts.h and
#                               mesh/mesh_table.h)
#   OUT/figure_facts.cmake      the CMake lists, from which the build makes the web page's
#                               constants and the manual pages' values
#   OUT/figure_parts.py         the Blender add-on's module
# A file is written only when its text changes, so that a new run rebuilds nothing.
# Usage: generate_facts.py figure.json OUT
import json
import os
import sys


def fail(message):
    sys.exit("figure.json: " + message)


def check(facts):
    parts = facts["parts"]
    if [part["slot"] for part in parts] != list(range(1, len(parts) + 1)):
        fail("the parts' slots are not 1, 2, 3... in order")
    for part in parts:
        if not part["mesh"].endswith(".x") or not part["picture"].endswith(".bmp"):
            fail("part %s: a mesh is a .x file, a picture a .bmp file" % part["name"])
        if part["picture_size"] not in (1, 2, 4, 8, 16, 32, 64, 128, 256):
            fail("part %s: a picture's side is a power of two up to 256" % part["name"])
    if not 0 < facts["record_limit"] < 1 << 16:
        fail("the record limit must fit the files' 16-bit counts")
    for role in ("vertices", "normals", "triangles", "uvs"):
        if not facts["mesh_keywords"].get(role, "").startswith("#"):
            fail("no mesh keyword for the %s" % role)
    for key in ("up", "down", "left", "right"):
        if not 0 < facts["keys"].get(key, 0) < 128:
            fail("no set-1 scan code for the key %s" % key)
    if len(facts["tear"]["angles"]) != 3:
        fail("the tear is measured at three angles of the swing")
    fit = facts["fit"]
    if not 0 < fit["lowest"] <= fit["figure_height"] <= fit["highest"] or fit["steps"] < 1:
        fail("the fit's heights run from lowest to highest, our figure's among them")


def number(value):
    """A decimal as written in figure.json (Python's repr is the shortest that reads back)."""
    return repr(float(value))


def cpp_header(facts):
    parts = facts["parts"]
    rows = "\n".join('    {SLOT_%s, "%s", "%s", "%s", %d},' % (p["name"].upper(), p["name"], p["mesh"],
                                                              p["picture"], p["picture_size"])
                     for p in parts)
    slots = ", ".join("SLOT_%s = %d" % (p["name"].upper(), p["slot"]) for p in parts)
    keywords = facts["mesh_keywords"]
    scaling = facts["scaling"]
    arms = facts["arm_swing"]
    keys = facts["keys"]
    tear = facts["tear"]
    fit = facts["fit"]
    angles = ", ".join(number(a) for a in tear["angles"])
    return f"""// The figure's facts, written by the build from figure/figure.json: change them there.
#pragma once

#include <cstdint>
#include <string_view>

// The parts' records of the mesh table and of the textures.
constexpr int {slots};

struct FigurePart {{
    int slot;                // of meshTable and textureIds
    const char* name;        // the part in a figure maker's words
    const char* meshFile;    // in the asset folder
    const char* pictureFile; // in the asset folder
    int pictureSize;         // the texture's width and height, in pixels
}};

// In the order of loading.
constexpr int FIGURE_PART_COUNT = {len(parts)};
constexpr FigurePart FIGURE_PARTS[FIGURE_PART_COUNT] = {{
{rows}
}};

// The one image buffer the pictures are read into: as large as the largest texture.
constexpr int FIGURE_PICTURE_BUFFER_SIZE = {max(p["picture_size"] for p in parts)};

// The most records a section of a mesh file counts: counts and indices are 16-bit.
constexpr std::uint32_t MESH_RECORD_LIMIT = {facts["record_limit"]};

// The lines that begin a mesh file's sections.
constexpr std::string_view MESH_KEYWORD_VERTICES = "{keywords["vertices"]}";
constexpr std::string_view MESH_KEYWORD_NORMALS = "{keywords["normals"]}";
constexpr std::string_view MESH_KEYWORD_TRIANGLES = "{keywords["triangles"]}";
constexpr std::string_view MESH_KEYWORD_UVS = "{keywords["uvs"]}";

// File units to scene units, once at start-up: (y + FIGURE_VERTICAL_OFFSET) times
// FIGURE_SCALE, x and z times FIGURE_SCALE; the scale is held as the nearest float.
constexpr float FIGURE_SCALE = {number(scaling["factor"])}f;
constexpr double FIGURE_VERTICAL_OFFSET = {number(scaling["vertical_offset"])};

// The arm swing, in scene units: the arms are what lies above ARM_HEIGHT_LIMIT and
// further than ARM_SIDE_LIMIT from the centre line; they turn about the shoulder pivots.
constexpr double ARM_HEIGHT_LIMIT = {number(arms["height_limit"])};
constexpr double ARM_SIDE_LIMIT = {number(arms["side_limit"])};
constexpr double ARM_LEFT_PIVOT_X = {number(arms["left_pivot_x"])};
constexpr double ARM_RIGHT_PIVOT_X = {number(arms["right_pivot_x"])};
constexpr double ARM_PIVOT_Y = {number(arms["pivot_y"])};

// The PC set-1 scan codes of the keys that move the camera.
constexpr int SCAN_CODE_UP = {keys["up"]};
constexpr int SCAN_CODE_DOWN = {keys["down"]};
constexpr int SCAN_CODE_LEFT = {keys["left"]};
constexpr int SCAN_CODE_RIGHT = {keys["right"]};

// The tear measure: the share of the body, by area, in triangles of which some edge the
// swing stretches past TEAR_STRETCH times its rest length at one of TEAR_ANGLES (its lowest,
// middle and highest angle); above TEAR_WARNING the tools warn.
constexpr double TEAR_ANGLES[3] = {{{angles}}};
constexpr double TEAR_STRETCH = {number(tear["stretch"])};
constexpr double TEAR_WARNING = {number(tear["warning"])};

// The fit: our own figure's height, feet to the top of the hair, in file units; the fit tries
// FIT_STEPS + 1 heights from FIT_LOWEST to FIT_HIGHEST, and tears that differ by less than
// FIT_TEAR_ALIKE are alike.
constexpr double FIGURE_HEIGHT = {number(fit["figure_height"])};
constexpr double FIT_LOWEST = {number(fit["lowest"])};
constexpr double FIT_HIGHEST = {number(fit["highest"])};
constexpr int FIT_STEPS = {fit["steps"]};
constexpr double FIT_TEAR_ALIKE = {number(fit["alike"])};
"""


def cmake_list(name, values):
    return "set(%s %s)\n" % (name, " ".join('"%s"' % v for v in values))


def cmake_lists(facts):
    parts = facts["parts"]
    meshes = [p["mesh"] for p in parts]
    pictures = [p["picture"] for p in parts]
    keys = facts["keys"]
    keywords = facts["mesh_keywords"]
    text = "# The figure's facts, written by the build from figure/figure.json: change them there.\n"
    text += cmake_list("SCENE_FIGURE_PART_NAMES", [p["name"] for p in parts])
    text += cmake_list("SCENE_FIGURE_MESH_FILES", meshes)
    text += cmake_list("SCENE_FIGURE_PICTURE_FILES", pictures)
    text += cmake_list("SCENE_FIGURE_PICTURE_SIZES", [p["picture_size"] for p in parts])
    text += cmake_list("SCENE_FIGURE_FILES", meshes + pictures)
    text += cmake_list("SCENE_FIGURE_RECORD_LIMIT", [facts["record_limit"]])
    # The heights the fit gives a figure, for the manual pages.
    text += cmake_list("SCENE_FIT_LOWEST", [number(facts["fit"]["lowest"])])
    text += cmake_list("SCENE_FIT_HIGHEST", [number(facts["fit"]["highest"])])
    # The web page's: the scan codes its touch controls hold.
    text += 'set(SCENE_PAGE_SCAN_CODES "{ up: %d, down: %d, left: %d, right: %d }")\n' % (
        keys["up"], keys["down"], keys["left"], keys["right"])
    # The order the manual pages name the keywords in.
    text += cmake_list("SCENE_MESH_KEYWORDS",
                       [keywords[role] for role in ("vertices", "normals", "uvs", "triangles")])
    return text


def python_module(facts):
    parts = facts["parts"]
    rows = "".join('    ("%s", "%s", "%s", %d),\n' % (p["name"], p["mesh"], p["picture"], p["picture_size"])
                   for p in parts)
    keywords = facts["mesh_keywords"]
    scaling = facts["scaling"]
    arms = facts["arm_swing"]
    tear = facts["tear"]
    fit = facts["fit"]
    angles = ", ".join(number(a) for a in tear["angles"])
    return f"""# The figure's facts, written by the build from figure/figure.json: change them there.

# The three parts: (part, mesh file, picture file, picture size), in the order of loading.
PARTS = (
{rows})

# The most records a section of a mesh file counts: counts and indices are 16-bit.
MAX_RECORDS = {facts["record_limit"]}

# The lines that begin a mesh file's sections: vertices, normals, triangles, uvs.
KEYWORD_VERTICES = "{keywords["vertices"]}"
KEYWORD_NORMALS = "{keywords["normals"]}"
KEYWORD_TRIANGLES = "{keywords["triangles"]}"
KEYWORD_UVS = "{keywords["uvs"]}"
KEYWORDS = (KEYWORD_VERTICES, KEYWORD_NORMALS, KEYWORD_TRIANGLES, KEYWORD_UVS)

# File units to scene units: (y + VERTICAL_OFFSET) * SCALE, x and z * SCALE, with SCALE
# held as the nearest single-precision float.
SCALE = {number(scaling["factor"])}
VERTICAL_OFFSET = {number(scaling["vertical_offset"])}

# The arm swing, in scene units: above ARM_HEIGHT and further than ARM_SIDE from the
# centre line; the shoulder pivots.
ARM_HEIGHT = {number(arms["height_limit"])}
ARM_SIDE = {number(arms["side_limit"])}
ARM_LEFT_PIVOT_X = {number(arms["left_pivot_x"])}
ARM_RIGHT_PIVOT_X = {number(arms["right_pivot_x"])}
ARM_PIVOT_Y = {number(arms["pivot_y"])}

# The tear measure: the share of the body, by area, in triangles of which some edge the
# swing stretches past TEAR_STRETCH times its rest length at one of TEAR_ANGLES (radians:
# its lowest, middle and highest angle); above TEAR_WARNING the tools warn.
TEAR_ANGLES = ({angles})
TEAR_STRETCH = {number(tear["stretch"])}
TEAR_WARNING = {number(tear["warning"])}

# The fit: our own figure's height in file units; the heights tried, FIT_STEPS + 1 of them
# from FIT_LOWEST to FIT_HIGHEST; tears that differ by less than FIT_TEAR_ALIKE are alike.
FIGURE_HEIGHT = {number(fit["figure_height"])}
FIT_LOWEST = {number(fit["lowest"])}
FIT_HIGHEST = {number(fit["highest"])}
FIT_STEPS = {fit["steps"]}
FIT_TEAR_ALIKE = {number(fit["alike"])}
"""


def write(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: generate_facts.py figure.json OUT")
    with open(sys.argv[1], encoding="utf-8") as f:
        facts = json.load(f)
    check(facts)
    out = sys.argv[2]
    write(os.path.join(out, "figure", "figure_facts.h"), cpp_header(facts))
    write(os.path.join(out, "figure_facts.cmake"), cmake_lists(facts))
    write(os.path.join(out, "figure_parts.py"), python_module(facts))


main()
