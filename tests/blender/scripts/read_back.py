# Reads mesh files with the add-on's reader and writes what it holds, for the test to
# compare with what the program's own reader holds: per file the vertex and triangle
# counts, whether the part is drawn, each vertex's eight floats and the triangles; and
# the reader's findings beside each file, as FILE.said.
# Arguments: OUT FILE...
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import figure_case  # noqa: E402
from scene_figure import mesh_text  # noqa: E402

out, *files = figure_case.arguments()
with open(out, "wb") as f:
    for path in files:
        with open(path, "rb") as source:
            mesh = mesh_text.read_mesh(source, os.path.basename(path))
        f.write(struct.pack("<IIB", len(mesh.positions), len(mesh.triangles), mesh.drawable))
        for p, n, uv in zip(mesh.positions, mesh.normals, mesh.uvs):
            f.write(struct.pack("<8f", *p, *n, *uv))
        for t in mesh.triangles:
            f.write(struct.pack("<3H", *t))
        with open(path + ".said", "w") as said:
            said.write("\n".join(mesh.findings) + "\n")
