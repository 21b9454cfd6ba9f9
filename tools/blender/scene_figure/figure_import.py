# Import: the six files of a folder into three mesh objects, body, hair and face, each with
# a material whose Base Color is an Image Texture of the part's picture.
import os

import bpy

from . import bmp, mesh_text
from .parts import PARTS, scene_check_verdict


def file_to_blender(p):
    # Files are y-up facing +z; Blender is z-up facing -y: (x, y, z) is Blender's (x, -z, y).
    return (p[0], 0.0 - p[2], p[1])


PICTURE_HEAD = 1 << 16  # the bytes of a picture file that its headers are read from


def open_file(path):
    """A regular file opened for binary reading, or None and why not, in a figure maker's
    words."""
    if not os.path.lexists(path):
        return None, "is missing"
    if not os.path.isfile(path):
        return None, "is not a regular file, which the program takes for a missing one"
    try:
        return open(path, "rb"), ""
    except OSError as error:
        return None, "cannot be read (%s)" % error.strerror


def make_mesh_object(context, part, mesh):
    """One Blender vertex per distinct position, so that the mesh holds together where the
    file splits it at seams; normals and texture coordinates go on the corners."""
    merged = {}
    vertices = []
    file_to_merged = []
    for p in mesh.positions:
        q = file_to_blender(p)
        index = merged.get(q)
        if index is None:
            index = merged[q] = len(vertices)
            vertices.append(q)
        file_to_merged.append(index)
    faces = []
    corners = []
    count = len(mesh.positions)
    for t in mesh.triangles:
        if max(t) >= count:
            continue
        face = tuple(file_to_merged[i] for i in t)
        # Two corners at one point make a triangle of no area, which shows nothing.
        if len(set(face)) < 3:
            continue
        faces.append(face)
        corners.extend(t)
    data = bpy.data.meshes.new(part)
    data.from_pydata(vertices, [], faces)
    uv_layer = data.uv_layers.new(name="UVMap")
    # The program holds 1 - the file's v; Blender counts v from the bottom of the picture,
    # as the program's texture does.
    uv_layer.data.foreach_set("uv", [c for i in corners for c in mesh.uvs[i]])
    data.polygons.foreach_set("use_smooth", [True] * len(faces))
    if hasattr(data, "use_auto_smooth"):  # gone in Blender 4.1, where custom normals just work
        data.use_auto_smooth = True
    data.normals_split_custom_set([file_to_blender(mesh.normals[i]) for i in corners])
    data.update()
    obj = bpy.data.objects.new(part, data)
    context.collection.objects.link(obj)
    return obj


def find_base_color_input(material):
    for node in material.node_tree.nodes:
        if node.type == "BSDF_PRINCIPLED":
            return node, node.inputs["Base Color"]
    return None, None


def make_material(part, directory, picture_file, size, say):
    material = bpy.data.materials.new(part)
    material.use_nodes = True
    bsdf, base_color = find_base_color_input(material)
    path = os.path.join(directory, picture_file)
    shown_instead = "magenta" if part == PARTS[0][0] else "what the picture before it left"
    f, why = open_file(path)
    if f is None:
        say("%s %s: the program shows %s in its place" % (picture_file, why, shown_instead))
        base_color.default_value = (1.0, 0.0, 1.0, 1.0)
        return material
    try:
        with f:
            size_in_bytes = os.fstat(f.fileno()).st_size
            head = f.read(PICTURE_HEAD)
    except OSError as error:
        say("%s cannot be read (%s): the program shows %s in its place" % (
            picture_file, error.strerror, shown_instead))
        return material
    width, height, problem = bmp.read_bmp_header(head, size_in_bytes)
    if problem:
        say("%s %s" % (picture_file, problem))
    elif width < size or height < size:
        say("%s is %d x %d: it covers only part of the %d x %d texture, and the rest shows "
            "what the buffer held before" % (picture_file, width, height, size, size))
    elif (width, height) != (size, size):
        say("%s is %d x %d: the program shows only its top-left %d x %d" % (
            picture_file, width, height, size, size))
    if width is None or (problem and "cut short" not in problem):
        # The program does not read it; neither does the material.
        base_color.default_value = (1.0, 0.0, 1.0, 1.0)
        return material
    try:
        image = bpy.data.images.load(path, check_existing=False)
    except RuntimeError:
        say("%s cannot be read by Blender; the material has no picture" % picture_file)
        return material
    if len(image.pixels) == 0:
        say("%s is read by Blender as an empty picture; the material has no picture" % picture_file)
        bpy.data.images.remove(image)
        return material
    image.name = picture_file
    # Packed into the .blend, so that the figure no longer needs the folder.
    image.pack()
    texture = material.node_tree.nodes.new("ShaderNodeTexImage")
    texture.image = image
    texture.location = (bsdf.location[0] - 300, bsdf.location[1])
    material.node_tree.links.new(texture.outputs["Color"], base_color)
    return material


def import_figure(context, directory):
    """Returns the new objects and the messages: what the program reads otherwise than the
    files look, then scene-check's verdict when it is on the PATH."""
    messages = []
    objects = []
    empty = None  # the first part without vertices: the scene scales no part after it
    for part, mesh_file, picture_file, size in PARTS:
        f, why = open_file(os.path.join(directory, mesh_file))
        if f is None:
            messages.append("%s %s: the program leaves the %s out" % (mesh_file, why, part))
            empty = empty or part
            continue
        try:
            with f:
                mesh = mesh_text.read_mesh(f, mesh_file)
        except OSError as error:
            messages.append("%s cannot be read (%s): the program leaves the %s out" % (
                mesh_file, error.strerror, part))
            empty = empty or part
            continue
        messages.extend(mesh.findings)
        if empty and mesh.positions:
            messages.append("the scene draws the %s unscaled, in file units (about 3.3 times too "
                            "large and far above the figure), because the %s is empty" % (part, empty))
        if not mesh.positions:
            empty = empty or part
        obj = make_mesh_object(context, part, mesh)
        obj.data.materials.append(make_material(part, directory, picture_file, size, messages.append))
        objects.append(obj)
    verdict = scene_check_verdict(directory)
    return objects, messages, verdict
