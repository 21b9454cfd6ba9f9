# The figure's size and the arm swing: the tear measure on bodies of known share, a figure
# ten times too tall warned of and fitted to our height, and the export of the selected
# objects alone. Prints every case's outcome; fails when any case fails.
# Arguments: WORK DEFAULTS
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import figure_case  # noqa: E402
from scene_figure import arm_tear, figure_export, mesh_text  # noqa: E402

work, defaults = figure_case.arguments()
FIGURE_HEIGHT = 1.705
failures = []


def expect(condition, text):
    print("%s: %s" % ("ok" if condition else "FAIL", text))
    if not condition:
        failures.append(text)


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return mesh_text.read_mesh(f, name)


def quad_triangles(x0, x1, y0, y1, first=0):
    """Two triangles of a quad upright in the file's x-y plane, and its corners."""
    return ([(x0, y0, 0.0), (x1, y0, 0.0), (x1, y1, 0.0), (x0, y1, 0.0)],
            [(first, first + 1, first + 2), (first, first + 2, first + 3)])


# The tear measure on bodies whose share is known: our own figure holds together; a band
# across the line where the arms begin, as a wide torso has, tears whole (its short sides
# swing out with the arms); beside a quad of equal area far below the arms, half the body.
ours = read(defaults, "pop_body.x")
wide, wide_triangles = quad_triangles(-0.5, 0.5, 0.93, 0.94)
low, low_triangles = quad_triangles(2.0, 3.0, -2.0, -1.99, first=4)
# A quad from the feet into both arms is stretched nowhere past 1.5 times: its edges are long.
tall, tall_triangles = quad_triangles(-0.5, 0.5, 0.0, 1.1)
for name, positions, triangles, share in (
        ("our figure", ours.positions, ours.triangles, 0.0),
        ("a quad from the feet into both arms", tall, tall_triangles, 0.0),
        ("a band across the arms' line", wide, wide_triangles, 1.0),
        ("that band and a quad of its size below the arms", wide + low, wide_triangles + low_triangles, 0.5)):
    measured = arm_tear.tear_share(positions, triangles)
    # Areas in single-precision scene units: equal quads differ in their last bits.
    expect(abs(measured - share) < 1e-4, "the arm swing tears %.5f of %s (%.3f expected)" % (measured, name, share))


# The same measure as scene-check's, to its last printed digit, on our figure widened (its
# torso then reaches past the arms' line and tears in part); and the numpy path and the
# plain one agree exactly.
def widened_folder(name, factor):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    for file_name in ("pop_hair.x", "pop_face.x", "pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"):
        with open(os.path.join(defaults, file_name), "rb") as f, open(os.path.join(folder, file_name), "wb") as g:
            g.write(f.read())
    positions = [(x * factor, y, z) for x, y, z in ours.positions]
    uvs = [(u, 1.0 - v) for u, v in ours.uvs]
    with open(os.path.join(folder, "pop_body.x"), "wb") as f:
        f.write(mesh_text.write_mesh([tuple(mesh_text.to_float32(c) for c in p) for p in positions], ours.normals,
                                     uvs, ours.triangles, "widened"))
    return folder


# (Widened 2.5 times, scene-check says 1.4 % where this measure gives 1.48: its phase for
# the swing's ends, asin of a hair past -1 and 1, is not a number, so it measures the
# middle pose alone. Told to the lead; these two widths tear alike in all three poses.)
for factor in (1.6, 2.0):
    folder = widened_folder("widened%.1f" % factor, factor)
    body = read(folder, "pop_body.x")
    share = arm_tear.tear_share(body.positions, body.triangles)
    numpy_module, arm_tear.numpy = arm_tear.numpy, None
    plain = arm_tear.tear_share(body.positions, body.triangles)
    arm_tear.numpy = numpy_module
    report = subprocess.run([os.path.join(defaults, "scene-check"), folder], capture_output=True).stdout.decode()
    theirs = re.findall(r"the arm swing stretches ([0-9.]+) % of the body", report)
    expect(share == plain and theirs == ["%.1f" % (100.0 * share)],
           "our figure %.1f times as wide: %.4f %% torn (plain: %.4f %%), scene-check %s %%"
           % (factor, 100.0 * share, 100.0 * plain, theirs))


def tall_figure(factor):
    """Our figure imported and made factor times as tall by its objects' scale, the way a
    figure in other units comes."""
    figure_case.empty_scene()
    assert bpy.ops.import_scene.scene_figure(directory=defaults) == {"FINISHED"}
    for obj in bpy.data.objects:
        obj.scale = (factor, factor, factor)
        obj.location = (3.0, -2.0, 5.0)


def box(folder):
    positions = [p for name in ("pop_body.x", "pop_hair.x", "pop_face.x") for p in read(folder, name).positions]
    return [min(p[i] for p in positions) for i in range(3)], [max(p[i] for p in positions) for i in range(3)]


(ol, oh) = box(defaults)
our_height = oh[1] - ol[1]
tall_figure(10.0)
result, said = figure_case.export(os.path.join(work, "tall"))
expect(any("units tall, and our figure 1.705" in s for s in said), "the 10 x figure is warned of: %s" % said)
tall_figure(10.0)
result, said = figure_case.export(os.path.join(work, "fitted"), fit=True)
(lx, ly, lz), (hx, hy, hz) = box(os.path.join(work, "fitted"))
# Our figure tears nowhere near our height, so the fit takes the height of its 50 steps
# from 1.2 to 2.2 nearest ours: 1.70.
expect(result == {"FINISHED"} and abs((hy - ly) - 1.70) < 1e-4 and abs(ly) < 1e-6,
       "fitted, it stands %.5g tall from %.3g (1.70, the step nearest our %.5g)" % (hy - ly, ly, FIGURE_HEIGHT))
expect(abs(lx + hx) < 1e-4 and abs(lz + hz) < 1e-4, "fitted, it is centred: x %.4g to %.4g, z %.4g to %.4g"
       % (lx, hx, lz, hz))
scale = 1.70 / (10.0 * our_height)
expect(any("fitted: 1.7 tall, scaled by %.6g, feet at height 0, centred" % scale in s for s in said),
       "the fit is told: %s" % said)
expect(not any("units tall" in s or "arm swing stretches" in s or "feet are at" in s for s in said),
       "and nothing is left to warn of")
# Fitted, it is our figure again, as tall as ours is fitted, its feet at 0, centred.
again = read(os.path.join(work, "fitted"), "pop_body.x")
k = 1.70 / our_height
centre = [0.5 * (ol[i] + oh[i]) for i in range(3)]
expected = sorted(((x - centre[0]) * k, (y - ol[1]) * k, (z - centre[2]) * k) for x, y, z in ours.positions)
expect(len(again.positions) == len(ours.positions) and max(
    abs(a - b) for p, q in zip(sorted(again.positions), expected) for a, b in zip(p, q)) < 1e-4,
    "fitted, the body is ours again")

# A torso that crosses the arms' line tears, and is told so.
figure_case.empty_scene()
for name, (x0, x1, z0, z1) in (("body", (-0.5, 0.5, 0.93, 0.94)), ("hair", (-0.1, 0.1, 1.2, 1.4)),
                               ("face", (-0.1, 0.1, 1.2, 1.4))):
    figure_case.make_part(name, *figure_case.quad(x0, x1, z0, z1))
result, said = figure_case.export(os.path.join(work, "torn"))
expect(any("the arm swing stretches 100.0 % of the body" in s for s in said), "the tear is told: %s" % said)

# Selected only: an unselected body object is left out; with no selected face, a refusal.
figure_case.make_part("body extra", *figure_case.quad(0.2, 0.4, 0.0, 0.3))
for obj in bpy.data.objects:
    obj.select_set(obj.name in ("body", "hair", "face"))
result, said = figure_case.export(os.path.join(work, "selected"), selected_only=True)
expect(result == {"FINISHED"} and len(read(os.path.join(work, "selected"), "pop_body.x").triangles) == 2,
       "only the selected body is exported")
bpy.data.objects["face"].select_set(False)
result, said = figure_case.export(os.path.join(work, "unselected"), selected_only=True)
expect(result == {"CANCELLED"} and any("no selected mesh object named face" in s for s in said),
       "no selected face is refused: %s" % said)

# The export's numpy path and its plain one write the same bytes: our figure, its face
# smoothed by a modifier and its hair moved (the plain path's transform).
tall_figure(1.0)
for obj in bpy.data.objects:
    obj.location = (0.0, 0.0, 0.1 if obj.name == "hair" else 0.0)
bpy.data.objects["face"].modifiers.new("smooth", "SUBSURF")
for name, module in (("with-numpy", figure_export.numpy), ("plain", None)):
    figure_export.numpy = arm_tear.numpy = module
    figure_case.export(os.path.join(work, name))
figure_export.numpy = arm_tear.numpy = numpy_module
differing = [n for n in sorted(os.listdir(os.path.join(work, "plain")))
             if open(os.path.join(work, "plain", n), "rb").read() != open(os.path.join(work, "with-numpy", n), "rb").read()]
expect(not differing, "numpy and plain exports write the same files (differing: %s)" % differing)

print("%d cases failed" % len(failures))
sys.exit(1 if failures else 0)
