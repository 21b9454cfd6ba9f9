# Our figure into Blender and out again: import DEFAULTS, export to OUT, save BLEND, and
# write VALUES: for each part, every distinct (position, normal, u, v) that Blender holds,
# in the file's axes, as single-precision floats, so the test can read the exported files
# back through the program and compare bit for bit.
# Arguments: DEFAULTS OUT BLEND VALUES
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import struct

import bpy

import figure_case  # noqa: E402

defaults, out, blend, values = figure_case.arguments()
figure_case.empty_scene()
assert bpy.ops.import_scene.scene_figure(directory=defaults) == {"FINISHED"}
assert sorted(o.name for o in bpy.data.objects) == ["body", "face", "hair"]
result, messages = figure_case.export(out)
assert result == {"FINISHED"}, messages
# scene-check (build/bin is on the PATH) gives its verdict.
assert "scene-check: Everything will look as intended." in messages, messages
bpy.ops.wm.save_as_mainfile(filepath=blend)

with open(values, "wb") as f:
    for name in ("body", "hair", "face"):
        mesh = bpy.data.objects[name].data
        mesh.calc_normals_split()
        mesh.calc_loop_triangles()
        uv = mesh.uv_layers.active.data
        held = set()
        for triangle in mesh.loop_triangles:
            for loop_index in triangle.loops:
                loop = mesh.loops[loop_index]
                x, y, z = mesh.vertices[loop.vertex_index].co
                nx, ny, nz = loop.normal
                u, v = uv[loop_index].uv
                # Blender's (x, y, z) is the file's (x, z, -y), every zero written as +0;
                # the program's v is Blender's.
                held.add(struct.pack("<8f", x + 0.0, z + 0.0, 0.0 - y, nx + 0.0, nz + 0.0,
                                     0.0 - ny, u + 0.0, v + 0.0))
        f.write(struct.pack("<I", len(held)))
        f.write(b"".join(sorted(held)))
