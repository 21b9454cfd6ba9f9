# Folders a stranger may send, imported as a person would: a mesh with lines of a million
# bytes, a 1 GB sparse mesh file, a folder whose name is not UTF-8 and a picture whose
# header lies. Each must be read in bounded time and memory and said in words; prints
# every case's outcome and fails when any case fails.
# Arguments: WORK BIN
import os
import shutil
import struct
import subprocess
import sys
import time
import tracemalloc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import figure_case  # noqa: E402
from scene_figure import mesh_text  # noqa: E402

work, bin_dir = figure_case.arguments()
NAMES = ["pop_body.x", "pop_body.bmp", "pop_hair.x", "pop_hair.bmp", "pop_face.x", "pop_face.bmp"]
MILLION = 1000000


def our_figure(folder):
    os.makedirs(folder)
    for name in NAMES:
        shutil.copy(os.path.join(bin_dir, name), folder)
    return folder


def import_folder(folder):
    """(seconds, messages) of the import operator on the folder, from an empty scene."""
    figure_case.empty_scene()
    scene_figure = sys.modules["scene_figure"]
    scene_figure.last_messages.clear()
    start = time.monotonic()
    try:
        bpy.ops.import_scene.scene_figure(directory=folder)
    except RuntimeError:
        pass  # an error it reported; its words are kept
    return time.monotonic() - start, [text for _, text in scene_figure.last_messages]


def reading_peak(path):
    """The most memory the reader of a mesh file holds at once, in bytes."""
    tracemalloc.start()
    try:
        with open(path, "rb") as f:
            mesh_text.read_mesh(f, os.path.basename(path))
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def scene_check_peak(folder):
    """scene-check's peak resident memory on the folder, in bytes, as /usr/bin/time tells it."""
    run = subprocess.run(["/usr/bin/time", "-f", "peak %M", os.path.join(bin_dir, "scene-check"), folder],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = [line for line in run.stderr.decode().splitlines() if line.startswith("peak ")]
    return int(lines[-1].split()[1]) * 1024


failures = []


def expect(condition, text):
    print("%s: %s" % ("ok" if condition else "FAIL", text))
    if not condition:
        failures.append(text)


# Lines of a million bytes in the records that the patterns of old backtracked on: digits,
# a fraction ended by a letter, based digits, and a field that never ends.
long_lines = our_figure(os.path.join(work, "long"))
with open(os.path.join(long_lines, "pop_face.x"), "wb") as f:
    f.write(b"#vert\n4;\n" + b"1" * MILLION + b";2;3;\n" + b"0." + b"5" * MILLION + b"x;0;0;\n"
            + b"&H" + b"F" * MILLION + b";0;0;\n" + b"-" + b"9" * MILLION + b"\n#tri\n1;\n3;0,1,2;\n")
seconds, said = import_folder(long_lines)
start = time.monotonic()
with open(os.path.join(long_lines, "pop_face.x"), "rb") as f:
    mesh_text.read_mesh(f, "pop_face.x")
reading = time.monotonic() - start
expect(reading < 2.0, "four lines of a million bytes are read in %.2f s (at most 2 s; imported with "
       "scene-check's verdict in %.2f s)" % (reading, seconds))
expect(any("pop_face.x line 11" in s for s in said) or any("read otherwise" in s for s in said),
       "the odd records are told: %s" % [s[:120] for s in said])
expect(all(len(s) < 1000 for s in said), "no finding quotes a whole line")

# A gigabyte of zeros, most of it a hole in the file: read by blocks, never whole.
sparse = our_figure(os.path.join(work, "sparse"))
face = os.path.join(sparse, "pop_face.x")
with open(face, "wb") as f:
    f.truncate(1 << 30)
seconds, said = import_folder(sparse)
start = time.monotonic()
with open(face, "rb") as f:
    mesh_text.read_mesh(f, "pop_face.x")
reading = time.monotonic() - start
# The import's time holds scene-check's reading of the same gigabyte too.
expect(reading < 5.0, "a 1 GB sparse pop_face.x is read in %.2f s (at most 5 s; imported with "
       "scene-check's verdict in %.2f s)" % (reading, seconds))
expect(any("pop_face.x: no \"#vert\", \"#norm\", \"#uv\" or \"#tri\" line: nothing is read" in s
           for s in said), "it is said to hold no keyword, as scene-check says: %s" % said)
expect(not any("UTF-16" in s or "UTF-32" in s for s in said), "zeros are not called UTF-16 or UTF-32 text")
for folder in (sparse, long_lines):
    peak, theirs = reading_peak(os.path.join(folder, "pop_face.x")), scene_check_peak(folder)
    expect(peak <= theirs, "reading %s's pop_face.x holds %.1f MB at most, scene-check %.1f MB in all"
           % (os.path.basename(folder), peak / 1e6, theirs / 1e6))

# A folder whose name is not UTF-8, holding a picture whose header says it is 0 pixels wide.
odd_name = our_figure(os.path.join(os.fsencode(work), b"caf\xe9 \x1b[31m").decode("utf-8", "surrogateescape"))
with open(os.path.join(odd_name, "pop_hair.bmp"), "r+b") as f:
    f.seek(18)
    f.write(struct.pack("<i", 0))
seconds, said = import_folder(odd_name)
expect(any("caf\\351 \\033[31m" in s for s in said), "the folder's name is shown escaped: %s" % said[-2:])
expect(any("pop_hair.bmp has the width 0; it must be above 0: it is not read" in s for s in said),
       "the lying picture is named in scene-check's words: %s" % said)
hair = bpy.data.objects.get("hair")
images = [n.image for n in hair.active_material.node_tree.nodes if n.type == "TEX_IMAGE"] if hair else []
expect(hair is not None and not images, "the hair's material has no 0 x 0 picture")

print("%d cases failed" % len(failures))
sys.exit(1 if failures else 0)
