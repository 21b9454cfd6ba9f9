# What the Blender-side test scripts share: the add-on from the source tree, an empty
# scene, small parts built from lists, and the BMP pictures the export wrote.
import os
import struct
import sys

import bpy

sys.path.insert(0, os.environ["SCENE_FIGURE_DIR"])
import scene_figure  # noqa: E402

scene_figure.register()


def arguments():
    """The script's own arguments, after Blender's "--"."""
    return sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []


def empty_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for collection in (bpy.data.meshes, bpy.data.materials, bpy.data.images):
        for item in list(collection):
            collection.remove(item)


def make_part(name, vertices, faces, uvs=None, material=None):
    """A mesh object of Blender-axis vertices and faces; uvs: one (u, v) per vertex."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    if uvs is not None:
        layer = mesh.uv_layers.new(name="UVMap")
        for loop in mesh.loops:
            layer.data[loop.index].uv = uvs[loop.vertex_index]
    if material is not None:
        mesh.materials.append(material)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.collection.objects.link(obj)
    return obj


def quad(x0, x1, z0, z1, y=0.0):
    """A quad upright in Blender's x-z plane (facing -y, the file's +z), with its UVs."""
    return ([(x0, y, z0), (x1, y, z0), (x1, y, z1), (x0, y, z1)], [(0, 1, 2, 3)],
            [(0, 0), (1, 0), (1, 1), (0, 1)])


def image_material(name, image):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    bsdf = next(n for n in nodes if n.type == "BSDF_PRINCIPLED")
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    material.node_tree.links.new(texture.outputs["Color"], bsdf.inputs["Base Color"])
    return material


def read_bmp(path):
    """(width, height, rows of (r, g, b) top row first) of a 24-bit BMP file."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits == 24, "%s has %d bits per pixel" % (path, bits)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        row = data[start:start + 3 * width]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def export(directory, **options):
    scene_figure.last_messages.clear()
    try:
        result = bpy.ops.export_scene.scene_figure(directory=directory, **options)
    except RuntimeError:
        # An operator that reports an error raises in a script; its words are kept.
        result = {"CANCELLED"}
    return result, [text for _, text in scene_figure.last_messages]
