# A body that is one upright quad facing the viewer, with a picture of four coloured
# quarters (top left red, top right green, bottom left white, bottom right yellow) on
# known UVs. Behind it the hair is a larger plain black quad, so that a figure seen from
# the back shows black, never the quarters mirrored; the face is a small plain quad.
# Arguments: OUT
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy

import figure_case  # noqa: E402

(out,) = figure_case.arguments()
figure_case.empty_scene()

SIZE = 256
image = bpy.data.images.new("quarters", SIZE, SIZE, alpha=False)
pixels = []
# Blender's rows run from the bottom of the picture up.
for y in range(SIZE):
    for x in range(SIZE):
        top, left = y >= SIZE // 2, x < SIZE // 2
        colour = {(True, True): (1, 0, 0), (True, False): (0, 1, 0),
                  (False, True): (1, 1, 1), (False, False): (1, 1, 0)}[(top, left)]
        pixels.extend(colour + (1,))
image.pixels = pixels
material = figure_case.image_material("quarters", image)

# UVs held a little inside the picture, so that its edges never wrap into view.
inset = [(0.02, 0.02), (0.98, 0.02), (0.98, 0.98), (0.02, 0.98)]
vertices, faces, _ = figure_case.quad(-0.3, 0.3, 0.0, 0.9)
figure_case.make_part("body", vertices, faces, inset, material)
# The hair is tilted with the head about height 1.2: large enough to cover the body still.
for name, (x, z0, z1, y) in (("hair", (0.5, -0.3, 1.2, 0.03)), ("face", (0.05, 0.7, 0.8, 0.04))):
    v, f, uv = figure_case.quad(-x, x, z0, z1, y=y)
    obj = figure_case.make_part(name, v, f, uv)
    obj.color = (0, 0, 0, 1)

result, messages = figure_case.export(out)
assert result == {"FINISHED"}, messages
# The quad has no arm vertices, and the export says so.
assert any("arms will not swing" in m for m in messages), messages
