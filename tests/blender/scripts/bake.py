# Bakes that must keep every colour, one case a row: a body of two plain-colour halves
# whose UV islands overlap, and colour attributes with and without a material. Each case
# exports, reads pop_body.x and pop_body.bmp back and looks at the colour under the middle
# of every triangle: the top half's colour above the waist, the bottom half's below. The
# user's mesh must come out untouched. Prints every case's outcome; fails when any fails.
# Arguments: WORK
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import figure_case  # noqa: E402
from scene_figure import mesh_text  # noqa: E402

(work,) = figure_case.arguments()
RED, BLUE, GREEN = (1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0), (0.0, 1.0, 0.0, 1.0)
WAIST = 0.55


def material(name, colour=None, attribute=False):
    made = bpy.data.materials.new(name)
    made.use_nodes = True
    nodes = made.node_tree.nodes
    bsdf = next(n for n in nodes if n.type == "BSDF_PRINCIPLED")
    if attribute:
        node = nodes.new("ShaderNodeVertexColor")
        made.node_tree.links.new(node.outputs["Color"], bsdf.inputs["Base Color"])
    else:
        bsdf.inputs["Base Color"].default_value = colour
    return made


def figure(materials, colours=None, overlap=True):
    """materials: what makes each material (the scene is emptied first). A body of two quads, a shirt from the waist up to the arms and trousers below it,
    each with the whole UV square (overlapping) or a half of it; hair and face quads."""
    figure_case.empty_scene()
    top_v, top_f, top_uv = figure_case.quad(-0.5, 0.5, WAIST, 1.1)
    low_v, low_f, low_uv = figure_case.quad(-0.2, 0.2, 0.0, WAIST)
    if not overlap:
        top_uv = [(u, 0.5 + 0.5 * v) for u, v in top_uv]
        low_uv = [(u, 0.5 * v) for u, v in low_uv]
    body = figure_case.make_part("body", top_v + low_v, [top_f[0], tuple(i + 4 for i in low_f[0])],
                                 top_uv + low_uv)
    for make in materials:
        body.data.materials.append(make())
    if len(materials) == 2:
        body.data.polygons[1].material_index = 1
    if colours:
        layer = body.data.color_attributes.new("Col", "FLOAT_COLOR", "CORNER")
        for polygon, colour in zip(body.data.polygons, colours):
            for loop in polygon.loop_indices:
                layer.data[loop].color = colour
    for name in ("hair", "face"):
        v, f, uv = figure_case.quad(-0.1, 0.1, 1.2, 1.4)
        figure_case.make_part(name, v, f, uv)
    return body


def colours_under_triangles(folder):
    """(height of its middle, colour under its middle) of every triangle of the body."""
    with open(os.path.join(folder, "pop_body.x"), "rb") as f:
        mesh = mesh_text.read_mesh(f, "pop_body.x")
    width, height, rows = figure_case.read_bmp(os.path.join(folder, "pop_body.bmp"))
    found = []
    for triangle in mesh.triangles:
        y = sum(mesh.positions[i][1] for i in triangle) / 3
        u = sum(mesh.uvs[i][0] for i in triangle) / 3
        v = sum(mesh.uvs[i][1] for i in triangle) / 3  # stored: 1 - the file's, from the bottom
        column = min(width - 1, int(u * width))
        row = min(height - 1, int((1.0 - v) * height))  # rows are listed top first
        found.append((y, rows[row][column]))
    return found


def near(colour, target):
    return all(abs(c - round(255 * t)) <= 8 for c, t in zip(colour, target[:3]))


# (name, set-up, the colours above and below the waist, words a message must hold)
CASES = [
    ("two materials on overlapping UV islands",
     lambda: figure([lambda: material("shirt", RED), lambda: material("trousers", BLUE)]), RED, BLUE,
     ["overlap", "by faces of different materials", "Smart UV Project", "untouched"]),
    ("a colour attribute and no material",
     lambda: figure([], colours=[RED, GREEN], overlap=False), RED, GREEN, ["colour attributes of body"]),
    ("a colour attribute that the material does not use is told, not baked",
     lambda: figure([lambda: material("plain blue", BLUE)], colours=[RED, GREEN], overlap=False), BLUE, BLUE,
     ["colour attribute that its material does not use"]),
    ("a colour attribute through a material, on overlapping UV islands",
     lambda: figure([lambda: material("painted", attribute=True)], colours=[GREEN, BLUE]), GREEN, BLUE, ["overlap"]),
]

failures = 0
for number, (name, set_up, above, below, words) in enumerate(CASES):
    folder = os.path.join(work, "bake%d" % number)
    body = set_up()
    before = [tuple(d.uv) for layer in body.data.uv_layers for d in layer.data]
    layers_before = len(body.data.uv_layers)
    counts_before = (len(bpy.data.objects), len(bpy.data.meshes), len(bpy.data.materials), len(bpy.data.images))
    result, messages = figure_case.export(folder)
    said = " | ".join(messages)
    problems = [] if result == {"FINISHED"} else ["the export did not finish: %s" % said]
    problems += ["no message says %r" % w for w in words if w not in said]
    if result == {"FINISHED"}:
        for y, colour in colours_under_triangles(folder):
            target = above if y > WAIST else below
            if not near(colour, target):
                problems.append("a triangle at height %.2f shows %s, not %s" % (y, colour, target[:3]))
    after = [tuple(d.uv) for layer in body.data.uv_layers for d in layer.data]
    if after != before or len(body.data.uv_layers) != layers_before:
        problems.append("the user's UV maps changed")
    counts = (len(bpy.data.objects), len(bpy.data.meshes), len(bpy.data.materials), len(bpy.data.images))
    if counts != counts_before:
        problems.append("objects, meshes, materials, images went from %s to %s" % (counts_before, counts))
    print("%s: %s%s" % ("FAIL" if problems else "ok", name, "".join("\n    " + p for p in problems)))
    print("    said: " + said)
    failures += bool(problems)

print("%d of %d cases failed" % (failures, len(CASES)))
sys.exit(1 if failures else 0)
