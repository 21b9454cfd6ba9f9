# The export's refusals and warnings, one case a row: each builds a small figure, exports
# it into a folder that holds an older figure's files, and checks what was said and what
# the folder holds afterwards. Prints every case's outcome; fails when any case fails.
# Arguments: WORK
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import figure_case  # noqa: E402

(work,) = figure_case.arguments()
OLD = b"an older figure's file\n"
NAMES = ["pop_body.x", "pop_body.bmp", "pop_hair.x", "pop_hair.bmp", "pop_face.x", "pop_face.bmp"]


def figure(body=True, hair=True, face=True, lift=0.0, arms=True, body_uvs=None, body_material=None):
    """A figure of three quads: a body from the ground up whose top corners reach into the
    arms' region (or stay clear of it), and small hair and face quads at the head."""
    figure_case.empty_scene()
    if body:
        half = 0.5 if arms else 0.1
        v, f, uv = figure_case.quad(-half, half, 0.0, 1.1)
        material = body_material() if body_material else None
        body = figure_case.make_part("body", v, f, body_uvs or uv, material)
        # Lifted as a person would, by the object's place: the export works in world space.
        body.location.z = lift
    for name, wanted in (("hair", hair), ("face", face)):
        if wanted:
            v, f, uv = figure_case.quad(-0.1, 0.1, 1.2, 1.4)
            figure_case.make_part(name, v, f, uv)


def plain_material(colour):
    material = bpy.data.materials.new("plain")
    material.use_nodes = True
    bsdf = next(n for n in material.node_tree.nodes if n.type == "BSDF_PRINCIPLED")
    bsdf.inputs["Base Color"].default_value = colour
    return material


def too_many_vertices():
    figure()
    bpy.data.objects.remove(bpy.data.objects["body"])
    # 256 x 256 grid points, each with its own texture coordinate: 65,536 file vertices.
    n = 256
    points = [(x / n, 0.0, z / n) for z in range(n) for x in range(n)]
    quads = [(z * n + x, z * n + x + 1, (z + 1) * n + x + 1, (z + 1) * n + x)
             for z in range(n - 1) for x in range(n - 1)]
    figure_case.make_part("Body grid", points, quads, [(p[0], p[2]) for p in points])


def joined_parts():
    """The body in two objects, "Body" and a copy "body.001" whose mirror modifier doubles
    it, and the hair named in capitals."""
    figure()
    bpy.data.objects["body"].name = "Body"
    v, f, uv = figure_case.quad(0.2, 0.5, 0.0, 0.4)
    copy = figure_case.make_part("body.001", v, f, uv)
    copy.modifiers.new("mirror", "MIRROR")
    bpy.data.objects["hair"].name = "HAIR front"


def triangle_count(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    return int(lines[lines.index(b"#tri") + 1].rstrip(b";"))


def small_image_material():
    """An image of 64 x 64 plain blue pixels on the body's Base Color."""
    image = bpy.data.images.new("small", 64, 64, alpha=False)
    image.pixels = [0.0, 0.0, 1.0, 1.0] * (64 * 64)
    return figure_case.image_material("small", image)


def body_colour_of(path):
    width, height, rows = figure_case.read_bmp(path)
    assert (width, height) == (256, 256), (width, height)
    return {pixel for row in rows for pixel in row}


def near(colours, target, tolerance):
    return all(max(abs(a - b) for a, b in zip(c, target)) <= tolerance for c in colours)


# (name, set-up, refused, words every message list must hold, check of the folder)
CASES = [
    ("65,536 vertices are refused", too_many_vertices, True, ["body", "65536 vertices", "nothing was written"], None),
    ("a missing part is named", lambda: figure(face=False), True, ["no mesh object named face"], None),
    ("two missing parts are named", lambda: figure(hair=False, face=False), True, ["hair or face"], None),
    ("feet off the ground", lambda: figure(lift=0.25), False, ["the feet are at height 0.25, not 0",
                                                                   "with 1 warning: the feet are at height 0.25, not 0"], None),
    ("no arm vertices", lambda: figure(arms=False), False, ["arms will not swing"], None),
    ("UVs outside 0..1", lambda: figure(body_uvs=[(0, 0), (1.5, 0), (1.5, 1), (0, 1)]), False,
     ["2 of the body's 4 vertices have texture coordinates outside 0..1 (u 1.5 to 1.5"], None),
    ("objects are joined into their parts, modifiers applied", joined_parts, False, [],
     lambda d: (triangle_count(os.path.join(d, "pop_body.x")), triangle_count(os.path.join(d, "pop_hair.x")))
     == (2 + 4, 2)),
    ("a smaller image is scaled to the body's 256 x 256", lambda: figure(body_material=small_image_material),
     False, [], lambda d: body_colour_of(os.path.join(d, "pop_body.bmp")) == {(0, 0, 255)}),
    ("a material without an image is baked",
     lambda: figure(body_material=lambda: plain_material((1.0, 0.0, 0.0, 1.0))), False, [],
     lambda d: near(body_colour_of(os.path.join(d, "pop_body.bmp")), (255, 0, 0), 2)),
    ("no material gives a plain picture of the object's colour",
     lambda: (figure(), setattr(bpy.data.objects["body"], "color", (0.0, 1.0, 0.0, 1.0))), False, [],
     lambda d: body_colour_of(os.path.join(d, "pop_body.bmp")) == {(0, 255, 0)}),
]

failures = 0
for number, (name, set_up, refused, words, check) in enumerate(CASES):
    folder = os.path.join(work, "case%d" % number)
    os.makedirs(folder)
    for file_name in NAMES:
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(OLD)
    set_up()
    result, messages = figure_case.export(folder)
    said = " | ".join(messages)
    problems = []
    if (result == {"CANCELLED"}) != refused:
        problems.append("expected %s, got %s" % ("a refusal" if refused else "an export", result))
    problems += ["no message says %r" % w for w in words if w not in said]
    contents = {}
    for file_name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, file_name), "rb") as f:
            contents[file_name] = f.read()
    if sorted(contents) != sorted(NAMES):
        problems.append("the folder holds %s" % sorted(contents))
    unchanged = [n for n in NAMES if contents.get(n) == OLD]
    if refused and len(unchanged) != len(NAMES):
        problems.append("a refusal changed the folder")
    if not refused and unchanged:
        problems.append("not written: %s" % unchanged)
    if not refused:
        # Each part's line and the verdict reach the Info area, the verdict last (where the
        # status bar shows it), from the scene-check that came with the add-on.
        if not any(m.startswith("body: ") and " triangles, picture " in m for m in messages):
            problems.append("no line tells what the body became")
        if not messages or not messages[-1].startswith("scene-check: "):
            problems.append("the verdict is not the last message")
        beside = os.path.normpath(os.path.join(os.environ["SCENE_FIGURE_DIR"], "..", "bin", "scene-check"))
        if not any("the verdict of %s (beside the add-on)" % beside in m for m in messages):
            problems.append("no message says which scene-check gave the verdict")
    if check is not None and not refused and not check(folder):
        problems.append("the written files are not as expected")
    print("%s: %s%s" % ("FAIL" if problems else "ok", name, "".join("\n    " + p for p in problems)))
    print("    said: " + said)
    failures += bool(problems)

# Mesh text written again under the same part's title (as the live preview writes at
# every edit) is that of a first write: sections that differ in one value, or only in the
# sign of a zero, are never taken for the last write's.
from scene_figure import mesh_text  # noqa: E402

QUAD = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0)]
WRITES = [(QUAD, [(0.0, 0.0, 1.0)] * 3), (QUAD, [(-0.0, 0.0, 1.0)] * 3),
          (QUAD[:2] + [(1.0, 1.5, 0.0)], [(-0.0, 0.0, 1.0)] * 3), (QUAD, [(0.0, 0.0, 1.0)] * 3)]
kept = {}  # what the writes so far left
for number, (positions, normals) in enumerate(WRITES):
    uvs, triangles = [(0.0, 0.0)] * 3, [(0, 1, 2)]
    mesh_text._sections.clear()
    mesh_text._sections.update(kept)
    again = mesh_text.write_mesh(positions, normals, uvs, triangles, "a part")
    kept = dict(mesh_text._sections)
    mesh_text._sections.clear()
    first = mesh_text.write_mesh(positions, normals, uvs, triangles, "a part")
    problem = again != first
    print("%s: mesh text written again, write %d" % ("FAIL" if problem else "ok", number))
    failures += problem

# Files that already hold what an export writes are left as they were, unless one is a
# link: that is replaced by a file of the folder's own, and what it led to is untouched.
from scene_figure import figure_export  # noqa: E402

again = os.path.join(work, "again")
os.makedirs(again)
outside = os.path.join(work, "outside.x")
for path, data in ((os.path.join(again, "same.x"), b"same\n"), (os.path.join(again, "changed.x"), b"old\n"),
                   (outside, b"linked\n")):
    with open(path, "wb") as f:
        f.write(data)
os.symlink(outside, os.path.join(again, "linked.x"))
before = os.stat(os.path.join(again, "same.x")).st_ino
figure_export.write_whole_files(again, [("same.x", b"same\n"), ("changed.x", b"new\n"), ("linked.x", b"linked\n")])
held = {}
for name in sorted(os.listdir(again)):
    with open(os.path.join(again, name), "rb") as f:
        held[name] = f.read()
problem = (held != {"same.x": b"same\n", "changed.x": b"new\n", "linked.x": b"linked\n"}
           or os.stat(os.path.join(again, "same.x")).st_ino != before
           or os.path.islink(os.path.join(again, "linked.x")) or open(outside, "rb").read() != b"linked\n")
print("%s: a file that holds what is written is left, a link is replaced: %s" % ("FAIL" if problem else "ok", held))
failures += problem

print("%d of %d cases failed" % (failures, len(CASES)))
sys.exit(1 if failures else 0)
