# Export: the scene's body*, hair* and face* mesh objects as the six files. Every part is
# made and checked before anything is written; each file is then written beside its final
# name and renamed over it, so that a watching scene-preview only ever sees whole files.
import math
import os
import stat
import struct
from array import array

import bpy
from mathutils import Vector

try:
    import numpy
except ImportError:  # a Blender built without it: the same values, more slowly
    numpy = None

from . import arm_tear, bmp, figure_parts, mesh_text
from .parts import PARTS, scene_check_verdict

MAX_VERTICES = figure_parts.MAX_RECORDS  # indices are 16-bit
FEET_TOLERANCE = 1e-3
# The height of our own figure, feet to the top of the hair, in file units: what the fit
# (and scene-convert --fit) scales a figure to.
FIGURE_HEIGHT = figure_parts.FIGURE_HEIGHT
# The heights the fit tries (scene-convert's): from FIT_LOWEST to FIT_HIGHEST in FIT_STEPS
# steps; tears that differ by less than TEAR_ALIKE are taken as alike.
FIT_LOWEST, FIT_HIGHEST, FIT_STEPS = figure_parts.FIT_LOWEST, figure_parts.FIT_HIGHEST, figure_parts.FIT_STEPS
TEAR_ALIKE = figure_parts.FIT_TEAR_ALIKE
# The arm swing's region in file units, for the words.
ARM_FILE_HEIGHT = figure_parts.ARM_HEIGHT / figure_parts.SCALE - figure_parts.VERTICAL_OFFSET
ARM_FILE_SIDE = figure_parts.ARM_SIDE / figure_parts.SCALE


class Refusal(Exception):
    pass


class Postponed(Exception):
    """An export that cannot be made in the present mode (a bake needs Object Mode)."""


class PartData:
    def __init__(self, name):
        self.name = name
        self.objects = []
        self.positions = []
        self.normals = []
        self.uvs = []  # (u, v) as the file holds them: v from the top
        self.triangles = []
        self.materials = []  # per triangle: the material (or None)
        self.without_uv = []
        self.stopped_early = False  # refused before its last object was read
        self.index_of = {}  # file vertex of each distinct (position, normal, uv), as bytes


def part_objects(scene, selected_only=False):
    """Mesh objects by part: every one whose name begins with the part's name, in any case
    (only the selected ones with selected_only)."""
    found = {part: [] for part, _, _, _ in PARTS}
    for obj in scene.objects:
        if obj.type != "MESH" or (selected_only and not obj.select_get()):
            continue
        low = obj.name.lower()
        for part in found:
            if low.startswith(part):
                found[part].append(obj)
                break
    for objects in found.values():
        objects.sort(key=lambda o: o.name)
    return found


def corner_normals(mesh):
    """One normal per corner, as Blender shades it (custom normals included)."""
    values = array("f", [0.0]) * (3 * len(mesh.loops))
    if hasattr(mesh, "corner_normals"):  # Blender 4.1 and later
        mesh.corner_normals.foreach_get("vector", values)
    else:
        mesh.calc_normals_split()
        mesh.loops.foreach_get("normal", values)
    return values


def corners_numpy(part, coordinates, loop_vertices, normals, uvs, triangle_loops):
    """add_object's corners for the first object of a part, unmoved, with numpy: the same
    values, the same file vertices in the same order (each where it first comes)."""
    np = numpy
    corners = np.frombuffer(triangle_loops, dtype=np.int32)
    if len(corners) == 0:
        return
    co = np.frombuffer(coordinates, dtype=np.float32).reshape(-1, 3)[np.frombuffer(loop_vertices, dtype=np.int32)[corners]]
    n = np.frombuffer(normals, dtype=np.float32).reshape(-1, 3)[corners]
    uv = np.frombuffer(uvs, dtype=np.float32).reshape(-1, 2)[corners]
    zero = np.float32(0.0)
    # As add_object: Blender's (x, y, z) is the file's (x, z, -y), every zero made +0, and
    # v counted from the top, 1 - v rounded once from double.
    keys = np.empty((len(corners), 8), dtype=np.float32)
    keys[:, 0], keys[:, 1], keys[:, 2] = co[:, 0] + zero, co[:, 2] + zero, zero - co[:, 1]
    keys[:, 3], keys[:, 4], keys[:, 5] = n[:, 0] + zero, n[:, 2] + zero, zero - n[:, 1]
    keys[:, 6] = uv[:, 0] + zero
    keys[:, 7] = (1.0 - uv[:, 1].astype(np.float64)).astype(np.float32)
    rows = np.ascontiguousarray(keys).view(np.dtype((np.void, 32))).ravel()
    _, first, inverse = np.unique(rows, return_index=True, return_inverse=True)
    order = np.argsort(first, kind="stable")  # file vertices in the order they first come
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    held = keys[first[order]]
    part.positions.extend(map(tuple, held[:, 0:3].tolist()))
    part.normals.extend(map(tuple, held[:, 3:6].tolist()))
    part.uvs.extend(map(tuple, held[:, 6:8].tolist()))
    part.triangles.extend(map(tuple, rank[inverse.ravel()].reshape(-1, 3).tolist()))
    part.index_of.update((row.tobytes(), i) for i, row in enumerate(held))


def add_object(part, obj, depsgraph):
    """The object with its modifiers applied, in world space and file axes, triangulated,
    one file vertex for each distinct position, normal and texture coordinate."""
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        mesh.calc_loop_triangles()
        coordinates = array("f", [0.0]) * (3 * len(mesh.vertices))
        mesh.vertices.foreach_get("co", coordinates)
        loop_vertices = array("i", [0]) * len(mesh.loops)
        mesh.loops.foreach_get("vertex_index", loop_vertices)
        normals = corner_normals(mesh)
        uv_layer = mesh.uv_layers.active
        uvs = array("f", [0.0]) * (2 * len(mesh.loops))
        if uv_layer is not None:
            uv_layer.data.foreach_get("uv", uvs)
        elif len(mesh.loops):
            part.without_uv.append(obj.name)
        triangle_loops = array("i", [0]) * (3 * len(mesh.loop_triangles))
        mesh.loop_triangles.foreach_get("loops", triangle_loops)
        triangle_materials = array("i", [0]) * len(mesh.loop_triangles)
        mesh.loop_triangles.foreach_get("material_index", triangle_materials)
        slots = [slot.material for slot in obj.material_slots]
        world = obj.matrix_world
        identity = world == world.Identity(4)
        if identity and not part.index_of and numpy is not None:
            corners_numpy(part, coordinates, loop_vertices, normals, uvs, triangle_loops)
            part.materials.extend(slots[m] if m < len(slots) else None for m in triangle_materials)
            return
        normal_matrix = world.to_3x3().inverted_safe().transposed()
        index_of = part.index_of
        f32 = mesh_text.to_float32
        for t in range(len(mesh.loop_triangles)):
            triangle = []
            for corner in range(3):
                loop = triangle_loops[3 * t + corner]
                v = loop_vertices[loop]
                co = coordinates[3 * v:3 * v + 3]
                n = normals[3 * loop:3 * loop + 3]
                if not identity:
                    co = world @ Vector(co)
                    n = (normal_matrix @ Vector(n)).normalized()
                # Blender's (x, y, z) is the file's (x, z, -y). Every zero is made +0
                # (0 - y, x + 0), so that -0 and 0 are one vertex, written "0".
                position = (co[0] + 0.0, co[2] + 0.0, 0.0 - co[1])
                normal = (n[0] + 0.0, n[2] + 0.0, 0.0 - n[1])
                # Blender counts v from the bottom of the picture, the file from the top.
                uv = (uvs[2 * loop] + 0.0, f32(1.0 - uvs[2 * loop + 1]))
                key = struct.pack("<8f", *position, *normal, *uv)
                index = index_of.get(key)
                if index is None:
                    index = index_of[key] = len(part.positions)
                    if identity:  # read as single-precision floats: nothing to round
                        part.positions.append(position)
                        part.normals.append(normal)
                    else:
                        part.positions.append(tuple(f32(c) for c in position))
                        part.normals.append(tuple(f32(c) for c in normal))
                    part.uvs.append(uv)
                triangle.append(index)
            part.triangles.append(tuple(triangle))
            m = triangle_materials[t]
            part.materials.append(slots[m] if m < len(slots) else None)
    finally:
        evaluated.to_mesh_clear()


def gather_parts(context, selected_only=False):
    found = part_objects(context.scene, selected_only)
    missing = [part for part, objects in found.items() if not objects]
    if missing:
        raise Refusal("no %smesh object named %s: nothing was written (every %smesh object whose name "
                      "begins with body, hair or face is joined into that part)" % (
                          "selected " if selected_only else "", " or ".join(missing),
                          "selected " if selected_only else ""))
    depsgraph = context.evaluated_depsgraph_get()
    parts = []
    for part_name, _, _, _ in PARTS:
        part = PartData(part_name)
        part.objects = found[part_name]
        for obj in part.objects:
            add_object(part, obj, depsgraph)
            # Checked as the part grows, so that a huge mesh is refused before it is all read.
            if len(part.positions) > MAX_VERTICES:
                part.stopped_early = obj is not part.objects[-1]
                break
        parts.append(part)
    return parts


def figure_box(parts):
    """(low, high) corners of the box of all parts' drawn vertices (those of a triangle), in
    file units; None when there are none."""
    points = [part.positions[i] for part in parts for t in part.triangles for i in t if i < len(part.positions)]
    if not points:
        return None
    return (tuple(min(p[i] for p in points) for i in range(3)), tuple(max(p[i] for p in points) for i in range(3)))


def placement(low, high, scale):
    """The offset that puts the feet at 0 and the box's middle on the centre line, at scale."""
    return (-0.5 * (low[0] + high[0]) * scale, -low[1] * scale, -0.5 * (low[2] + high[2]) * scale)


def placed(positions, scale, offset):
    f32 = mesh_text.to_float32
    return [(f32(x * scale + offset[0]), f32(y * scale + offset[1]), f32(z * scale + offset[2]))
            for x, y, z in positions]


def holds_arms_out(body, low, high):
    """A figure holds its arms out when it is wide for its height and what lies furthest to
    its sides (its hands) is up at the shoulders, not hanging down."""
    height, half_width = high[1] - low[1], 0.5 * (high[0] - low[0])
    centre = 0.5 * (low[0] + high[0])
    if not high[0] - low[0] >= 0.6 * height:
        return False
    total = 0.0
    outer = 0
    for t in body.triangles:
        for i in t:
            x, y, _ = body.positions[i]
            if abs(x - centre) >= 0.9 * half_width:
                total += y - low[1]
                outer += 1
    return outer > 0 and total / outer >= 0.7 * height


def hands_in_swing(positions, half_width, scale):
    """Of the placed vertices in the outer tenth of the figure's width, the share the
    swing moves."""
    moved = arm_tear.moved_vertices(positions)
    outer = [i for i, p in enumerate(positions) if abs(p[0]) >= 0.9 * half_width * scale]
    return sum(1 for i in outer if moved[i]) / len(outer) if outer else 0.0


def fit_parts(parts):
    """Scales and moves the figure to stand where ours stands, as scene-convert --fit does:
    every height from FIT_LOWEST to FIT_HIGHEST in FIT_STEPS steps, the feet at 0 and centred; a
    size where held-out arms still swing beats one where they do not, then the least torn,
    then the one nearest our figure's height. Returns the words of what was done."""
    box = figure_box(parts)
    if box is None or not box[1][1] > box[0][1]:
        raise Refusal("the figure has no height, so the fit cannot scale it: nothing was written")
    low, high = box
    height, half_width = high[1] - low[1], 0.5 * (high[0] - low[0])
    body = parts[0]
    arms_out = holds_arms_out(body, low, high) if body.triangles else False
    best = None  # (scale, tear, swings)
    for step in range(FIT_STEPS + 1):
        to = FIT_LOWEST + (FIT_HIGHEST - FIT_LOWEST) * step / FIT_STEPS
        scale = to / height
        positions = placed(body.positions, scale, placement(low, high, scale))
        tear = arm_tear.tear_share(positions, body.triangles)
        swings = not arms_out or hands_in_swing(positions, half_width, scale) >= 0.5
        if best is None:
            better = True
        elif swings != best[2]:
            better = swings
        elif abs(tear - best[1]) >= TEAR_ALIKE:
            better = tear < best[1]
        else:
            better = abs(to - FIGURE_HEIGHT) < abs(best[0] * height - FIGURE_HEIGHT)
        if better:
            best = (scale, tear, swings)
    scale, tear, swings = best
    offset = placement(low, high, scale)
    for part in parts:
        part.positions = placed(part.positions, scale, offset)
    words = ("fitted: %.6g tall, scaled by %.6g, feet at height 0, centred, at the size where the arm "
             "swing tears it least (%.1f %% of the body)" % (scale * height, scale, 100.0 * tear))
    if arms_out and not swings:
        words += ("; it holds its arms out, but at no size from %.6g to %.6g do its hands reach the arm swing"
                  % (FIT_LOWEST, FIT_HIGHEST))
    return words


def check_parts(parts):
    """Refusals, for all parts at once: the program cannot hold them."""
    problems = []
    for part in parts:
        if len(part.positions) > MAX_VERTICES:
            problems.append("the %s has %s%d vertices (one for each distinct position, normal and "
                            "texture coordinate), more than the %d that 16-bit indices can name" % (
                                part.name, "at least " if part.stopped_early else "",
                                len(part.positions), MAX_VERTICES))
        elif len(part.triangles) > figure_parts.MAX_RECORDS:
            problems.append("the %s has %d triangles, more than the %d a mesh file can count"
                            % (part.name, len(part.triangles), figure_parts.MAX_RECORDS))
        bad = [c for p in part.positions + part.normals + part.uvs for c in p if not math.isfinite(c)]
        if bad:
            problems.append("the %s has %d coordinates that are not finite numbers" % (part.name, len(bad)))
    if problems:
        raise Refusal("; ".join(problems) + ": nothing was written")


def part_warnings(parts):
    """What will look other than a person may expect, with the figures."""
    warnings = []
    body = parts[0]
    if body.positions:
        lowest = min(p[1] for p in body.positions)
        if abs(lowest) > FEET_TOLERANCE:
            warnings.append("the feet are at height %.4g, not 0: the figure %s the ground" % (
                lowest, "floats above" if lowest > 0 else "sinks into"))
    box = figure_box(parts)
    if box is not None:
        height = box[1][1] - box[0][1]
        if height < 0.5 * FIGURE_HEIGHT or height > 2.0 * FIGURE_HEIGHT:
            warnings.append("the figure is %.4g units tall, and our figure %.4g: the scene shows it at that "
                            "size (the fit scales it to ours)" % (height, FIGURE_HEIGHT))
    tear = arm_tear.tear_share(body.positions, body.triangles)
    if tear > arm_tear.TEAR_WARNING_SHARE:
        warnings.append("the arm swing stretches %.1f %% of the body: it tears at the shoulders (the arms "
                        "turn above height %.4f and further than %.4f from the centre line)"
                        % (100.0 * tear, ARM_FILE_HEIGHT, ARM_FILE_SIDE))
    # In the scene's own steps: its scaling, then the region the swing turns.
    arms = sum(1 for x, y, _ in arm_tear.scene_positions(body.positions) if arm_tear.in_arms(x, y))
    if body.positions and arms == 0:
        side = [p[1] for p in body.positions if abs(p[0]) > ARM_FILE_SIDE]
        highest = ("its highest vertex further out is at height %.4g" % max(side)) if side else (
            "no vertex is further out than that")
        warnings.append("no vertex of the body lies in the arms' region (above height %.4f, "
                        "further than %.4f from the centre line; %s): the arms will not swing"
                        % (ARM_FILE_HEIGHT, ARM_FILE_SIDE, highest))
    for part in parts:
        outside = [uv for uv in part.uvs if not (-mesh_text.UV_TOLERANCE <= uv[0] <= 1 + mesh_text.UV_TOLERANCE
                                                   and -mesh_text.UV_TOLERANCE <= uv[1] <= 1 + mesh_text.UV_TOLERANCE)]
        if outside:
            us = [uv[0] for uv in outside]
            vs = [1.0 - uv[1] for uv in outside]
            warnings.append("%d of the %s's %d vertices have texture coordinates outside 0..1 "
                            "(u %.4g to %.4g, v %.4g to %.4g): the picture repeats there" % (
                                len(outside), part.name, len(part.uvs), min(us), max(us), min(vs), max(vs)))
        if part.without_uv:
            warnings.append("%s has no UV map: its texture coordinates are all 0" % ", ".join(part.without_uv))
        if not part.triangles:
            warnings.append("the %s has no faces: the scene leaves it out" % part.name)
    return warnings


# --- pictures -----------------------------------------------------------------------------


def linear_to_srgb(c):
    if c <= 0.0031308:
        return 12.92 * c
    return 1.055 * c ** (1 / 2.4) - 0.055


def to_byte(c):
    return max(0, min(255, int(round(c * 255.0))))


def base_color_image(material):
    """The image of the Image Texture node that feeds the material's Base Color, or None."""
    if material is None or not material.use_nodes or material.node_tree is None:
        return None
    for node in material.node_tree.nodes:
        if node.type != "BSDF_PRINCIPLED":
            continue
        base = node.inputs["Base Color"]
        for link in base.links:
            source = link.from_node
            while source.type == "REROUTE" and source.inputs[0].links:
                source = source.inputs[0].links[0].from_node
            if source.type == "TEX_IMAGE" and source.image is not None:
                return source.image
    return None


def image_pixels(image):
    """RGBA values of an image, bottom row first."""
    width, height = image.size
    values = array("f", [0.0]) * (width * height * image.channels)
    image.pixels.foreach_get(values)
    if image.channels == 4:
        return values
    # Grey (one channel) or RGB: alpha stays 1.
    rgba = array("f", [1.0]) * (width * height * 4)
    for c in range(3):
        rgba[c::4] = values[min(c, image.channels - 1)::image.channels]
    return rgba


def picture_bytes(values, linear):
    """Colour values 0 to 1 (linear ones made sRGB first) as bytes, rounded to nearest,
    ties to even, as to_byte rounds them."""
    if numpy is None:
        if linear:
            return bytes(to_byte(linear_to_srgb(v)) for v in values)
        return bytes(to_byte(v) for v in values)
    c = numpy.asarray(values, dtype=numpy.float64)
    if linear:
        c = numpy.where(c <= 0.0031308, 12.92 * c, 1.055 * numpy.power(numpy.maximum(c, 0.0), 1 / 2.4) - 0.055)
    return numpy.clip(numpy.rint(c * 255.0), 0, 255).astype(numpy.uint8).tobytes()


def image_rows(image, size):
    """The image scaled to size x size, as rows of RGB bytes, bottom row first."""
    if len(image.pixels) == 0:
        raise Refusal("the picture %s cannot be read: nothing was written" % image.name)
    values = image_pixels(image)
    if tuple(image.size) != (size, size):
        # Scaled in an image of its own, made from the pixels: a copy of the image would
        # lose what was painted into one that has not been saved.
        width, height = image.size
        scaled = bpy.data.images.new("scene_figure_scaled", width, height, alpha=True,
                                     float_buffer=image.is_float)
        try:
            scaled.colorspace_settings.name = image.colorspace_settings.name
            scaled.pixels.foreach_set(values)
            scaled.scale(size, size)
            values = image_pixels(scaled)
        finally:
            bpy.data.images.remove(scaled)
    # A float image holds linear values; a byte image holds what the picture file held.
    linear = image.is_float and image.colorspace_settings.name not in ("Non-Color", "Raw")
    data = picture_bytes(values, linear)
    rgb = bytearray(3 * size * size)
    for c in range(3):
        rgb[c::3] = data[c::4]
    return [bytes(rgb[3 * size * y:3 * size * (y + 1)]) for y in range(size)]


def plain_rows(colour, size):
    row = bytes(to_byte(linear_to_srgb(c)) for c in colour[:3]) * size
    return [row] * size


def bake_rows(context, part, size):
    """The part's Base Color baked by Cycles into a size x size picture (diffuse colour
    only, no light). Denoising stays off: Debian's Blender has no denoiser, and with it on
    every bake comes out black."""
    scene = context.scene
    if not hasattr(scene, "cycles"):
        raise Refusal("the %s has no image for its Base Color, and baking one needs Cycles, "
                      "which is not enabled: nothing was written" % part.name)
    image = bpy.data.images.new("scene_figure_bake_" + part.name, size, size, alpha=False)
    saved = (scene.render.engine, scene.cycles.samples, scene.cycles.use_denoising,
             scene.render.bake.margin, scene.cycles.device)
    view_layer = context.view_layer
    selected = [o for o in view_layer.objects if o.select_get()]
    hidden = [o for o in part.objects if o.hide_get()]
    active = view_layer.objects.active
    added_nodes = []
    added_materials = []
    # Cycles bakes on the UV map marked for rendering; the export writes the active one.
    render_maps = [next((u for u in o.data.uv_layers if u.active_render), None)
                   for o in part.objects]
    try:
        for obj in part.objects:
            if obj.data.uv_layers.active is not None:
                obj.data.uv_layers.active.active_render = True
        scene.render.engine = "CYCLES"
        scene.cycles.samples = 1
        scene.cycles.use_denoising = False
        scene.cycles.device = "CPU"
        scene.render.bake.margin = 4
        for o in selected:
            o.select_set(False)
        for obj in part.objects:
            if not obj.material_slots:
                # A plain material for the bake only: the object's colour, or its colour
                # attribute when it has one.
                material = bpy.data.materials.new("scene_figure_plain")
                material.use_nodes = True
                bsdf = next(n for n in material.node_tree.nodes if n.type == "BSDF_PRINCIPLED")
                bsdf.inputs["Base Color"].default_value = tuple(obj.color)
                if colour_attribute(obj) is not None:
                    attribute = material.node_tree.nodes.new("ShaderNodeVertexColor")
                    attribute.layer_name = colour_attribute(obj)
                    material.node_tree.links.new(attribute.outputs["Color"], bsdf.inputs["Base Color"])
                obj.data.materials.append(material)
                added_materials.append((obj, material))
            obj.hide_set(False)
            obj.select_set(True)
            for slot in obj.material_slots:
                material = slot.material
                if material is None or any(n.get("scene_figure_bake") for n in material.node_tree.nodes):
                    continue
                material.use_nodes = True
                node = material.node_tree.nodes.new("ShaderNodeTexImage")
                node["scene_figure_bake"] = True
                node.image = image
                material.node_tree.nodes.active = node
                added_nodes.append((material, node))
        view_layer.objects.active = part.objects[0]
        bpy.ops.object.bake(type="DIFFUSE", pass_filter={"COLOR"}, use_clear=True, margin=4)
        return image_rows(image, size)
    except RuntimeError as error:
        raise Refusal("the %s's Base Color could not be baked (%s): nothing was written" % (
            part.name, str(error).strip()))
    finally:
        for layer in render_maps:
            if layer is not None:
                layer.active_render = True
        for material, node in added_nodes:
            material.node_tree.nodes.remove(node)
        for obj, material in added_materials:
            obj.data.materials.pop()
            bpy.data.materials.remove(material)
        bpy.data.images.remove(image)
        (scene.render.engine, scene.cycles.samples, scene.cycles.use_denoising,
         scene.render.bake.margin, scene.cycles.device) = saved
        for o in part.objects:
            o.select_set(False)
        for o in hidden:
            o.hide_set(True)
        for o in selected:
            o.select_set(True)
        view_layer.objects.active = active


def colour_attribute(obj):
    """The name of the colour attribute the object renders with, or None."""
    attributes = getattr(obj.data, "color_attributes", None)
    if not attributes:
        return None
    index = getattr(attributes, "render_color_index", 0)
    return attributes[index if 0 <= index < len(attributes) else 0].name


def reads_attributes(material):
    """True when the material's nodes read a colour attribute."""
    return (material is not None and material.use_nodes and material.node_tree is not None
            and any(n.type in ("VERTEX_COLOR", "ATTRIBUTE") for n in material.node_tree.nodes))


def uv_overlap(part, size):
    """Where the part's triangles share texels of its size x size picture, which a bake
    paints only once: (texels covered twice or more, texels covered, whether triangles of
    different materials meet there). Texel centres on a shared edge count for neither
    side, so that neighbouring triangles never count as overlapping."""
    owner = [0] * (size * size)  # 1 + the triangle's material number, 0 for none yet
    overlapped = bytearray(size * size)
    numbers = {}
    across_materials = False
    covered = 0
    uvs = part.uvs
    for triangle, material in zip(part.triangles, part.materials):
        number = numbers.setdefault(material, len(numbers) + 1)
        # Texel space, v counted from the top as the file holds it.
        (x0, y0), (x1, y1), (x2, y2) = ((uvs[i][0] * size - 0.5, uvs[i][1] * size - 0.5) for i in triangle)
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0 or not all(math.isfinite(c) for c in (x0, y0, x1, y1, x2, y2)):
            continue
        sign = 1.0 if area > 0 else -1.0
        left = max(0, math.ceil(min(x0, x1, x2)))
        right = min(size - 1, math.floor(max(x0, x1, x2)))
        top = max(0, math.ceil(min(y0, y1, y2)))
        bottom = min(size - 1, math.floor(max(y0, y1, y2)))
        for y in range(top, bottom + 1):
            row = y * size
            for x in range(left, right + 1):
                e0 = sign * ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0))
                e1 = sign * ((x2 - x1) * (y - y1) - (y2 - y1) * (x - x1))
                e2 = sign * ((x0 - x2) * (y - y2) - (y0 - y2) * (x - x2))
                if e0 <= 0 or e1 <= 0 or e2 <= 0:
                    continue
                held = owner[row + x]
                if held == 0:
                    owner[row + x] = number
                    covered += 1
                else:
                    overlapped[row + x] = 1
                    across_materials = across_materials or held != number
    return sum(overlapped), covered, across_materials


# Overlaps smaller than this share of the covered texels are taken for rounding.
OVERLAP_SHARE = 0.002
UNWRAP_MARGIN = 0.02  # between the islands of the temporary UV map, in UV units


def unwrapped_copies(context, part):
    """Copies of the part's objects with their modifiers applied and one new UV map,
    made by Smart UV Project over all of them at once, so that no two faces share a
    texel. The user's objects and meshes are not touched."""
    depsgraph = context.evaluated_depsgraph_get()
    copies = []
    view_layer = context.view_layer
    for obj in part.objects:
        mesh = bpy.data.meshes.new_from_object(obj.evaluated_get(depsgraph), preserve_all_data_layers=True,
                                               depsgraph=depsgraph)
        # The materials the object shows, object-linked slots included; faces keep their
        # material numbers.
        for i, slot in enumerate(obj.material_slots):
            if i < len(mesh.materials):
                mesh.materials[i] = slot.material
            else:
                mesh.materials.append(slot.material)
        copy = bpy.data.objects.new("scene_figure_unwrapped", mesh)
        copy.matrix_world = obj.matrix_world
        copy.color = obj.color
        context.scene.collection.objects.link(copy)
        copies.append(copy)
    for o in view_layer.objects:
        o.select_set(False)
    for copy in copies:
        copy.select_set(True)
    view_layer.objects.active = copies[0]
    bpy.ops.object.mode_set(mode="EDIT")
    try:
        bpy.ops.mesh.select_all(action="SELECT")
        bpy.ops.uv.smart_project(island_margin=UNWRAP_MARGIN)
    finally:
        bpy.ops.object.mode_set(mode="OBJECT")
    return copies


def remove_copies(copies):
    for copy in copies:
        mesh = copy.data
        bpy.data.objects.remove(copy)
        bpy.data.meshes.remove(mesh)


def bake_unwrapped(context, part, size):
    """The part baked through a temporary UV map on copies of its objects; the part then
    holds the copies' geometry, with that map as its texture coordinates."""
    view_layer = context.view_layer
    selected = [o for o in view_layer.objects if o.select_get()]
    active = view_layer.objects.active
    copies = unwrapped_copies(context, part)
    try:
        unwrapped = PartData(part.name)
        unwrapped.objects = copies
        depsgraph = context.evaluated_depsgraph_get()
        for copy in copies:
            add_object(unwrapped, copy, depsgraph)
        check_parts([unwrapped])
        rows = bake_rows(context, unwrapped, size)
    finally:
        remove_copies(copies)
        for o in selected:
            o.select_set(True)
        view_layer.objects.active = active
    for field in ("positions", "normals", "uvs", "triangles", "materials", "index_of"):
        setattr(part, field, getattr(unwrapped, field))
    part.without_uv = []
    return rows


def part_picture(context, part, size):
    """(rows, how, warnings): from the one image of the part's materials, a bake of its
    Base Color (and colour attributes), or a plain picture of the object's colour when it
    has neither a material nor a colour attribute. A bake whose UV islands overlap, or
    that lacks a UV map, goes through a temporary UV map."""
    materials = set(part.materials)
    coloured = [o.name for o in part.objects if colour_attribute(o) is not None]
    if (materials == {None} or not materials) and not coloured:
        return (plain_rows(part.objects[0].color, size), "a plain picture of %s's colour" % part.objects[0].name,
                [])
    unread = [o.name for o in part.objects if colour_attribute(o) is not None and o.material_slots
              and not any(reads_attributes(slot.material) for slot in o.material_slots)]
    said = ["%s has a colour attribute that its material does not use: the picture shows the material, "
            "as Blender renders it; feed a Color Attribute node into its Base Color to paint with it"
            % ", ".join(unread)] if unread else []
    images = {base_color_image(m) for m in materials}
    if len(images) == 1 and None not in images:
        image = images.pop()
        return image_rows(image, size), "from the image %s" % image.name, said
    how = "baked from its Base Color" + (" and the colour attributes of %s" % ", ".join(coloured)
                                         if materials == {None} else "")
    twice, covered, across = uv_overlap(part, size)
    reason = ""
    if part.without_uv:
        reason = "%s has no UV map to bake on" % ", ".join(part.without_uv)
    elif covered and twice > OVERLAP_SHARE * covered:
        reason = "the UV islands of the %s overlap (%.1f %% of the texels its faces cover are covered twice%s), " \
                 "and a bake paints each texel once" % (part.name, 100.0 * twice / covered,
                                                       ", by faces of different materials" if across else "")
    if context.mode != "OBJECT":
        raise Postponed("the %s's picture is baked in Object Mode" % part.name)
    if not reason:
        return bake_rows(context, part, size), how, said
    rows = bake_unwrapped(context, part, size)
    return rows, how + " through a temporary UV map", said + [
        "%s: the %s's picture is baked through a temporary UV map that Smart UV Project made on a "
        "copy, and the files use that map; your mesh and its UV maps are untouched" % (reason, part.name)]


# --- writing ------------------------------------------------------------------------------


def holds_already(path, data):
    """True when path is a plain file (not a link) that holds exactly data."""
    try:
        if not stat.S_ISREG(os.lstat(path).st_mode) or os.path.getsize(path) != len(data):
            return False
        with open(path, "rb") as f:
            return f.read(len(data) + 1) == data
    except OSError:
        return False


def write_whole_files(directory, files):
    """Every file beside its final name first, then each renamed over it: a refusal or a
    failed write leaves the folder as it was. A file that already holds what would be
    written is left as it is (the live preview writes all six at each edit, and an edit
    mostly changes one or two: the others cost no write to disk, and a watching preview
    is told of the changed ones alone)."""
    os.makedirs(directory, exist_ok=True)
    written = []
    try:
        for name, data in files:
            if holds_already(os.path.join(directory, name), data):
                continue
            temporary = os.path.join(directory, ".%s.part" % name)
            # A new file of our own: whatever stood at that name (an earlier export's
            # leftover, a link) goes first, and is never written through.
            if os.path.lexists(temporary):
                os.unlink(temporary)
            with open(temporary, "xb") as f:
                f.write(data)
                f.flush()
                os.fsync(f.fileno())
            written.append((temporary, os.path.join(directory, name)))
    except OSError as error:
        for temporary, _ in written:
            os.unlink(temporary)
        raise Refusal("cannot write into %s (%s): nothing was written" % (directory, error.strerror))
    for temporary, final in written:
        os.replace(temporary, final)


def export_figure(context, directory, fit=False, selected_only=False, keep_mode=False):
    """Writes the six files; returns (what was written, warnings, scene-check's verdict).
    Raises Refusal, with nothing written, when the figure cannot be exported. Object Mode
    is entered first, or with keep_mode (the live preview, which never takes a person out
    of what they do) the mode stays, and an export that needs a bake raises Postponed."""
    if context.mode != "OBJECT" and context.active_object is not None and not keep_mode:
        bpy.ops.object.mode_set(mode="OBJECT")
    parts = gather_parts(context, selected_only)
    check_parts(parts)
    warnings = []
    pictures = []
    written = []
    for part, (name, mesh_file, picture_file, size) in zip(parts, PARTS):
        # The pictures first: a bake through a temporary UV map gives the part new
        # texture coordinates, and new positions to fit.
        rows, how, said = part_picture(context, part, size)
        warnings.extend(said)
        pictures.append(bmp.write_bmp(size, size, rows))
        written.append("%s: %d vertices, %d triangles, picture %s" % (
            name, len(part.positions), len(part.triangles), how))
    if fit:
        written.append(fit_parts(parts))
    files = []
    for part, picture, (name, mesh_file, picture_file, size) in zip(parts, pictures, PARTS):
        title = "Scene figure part %s, from Blender: %s" % (name, ", ".join(o.name for o in part.objects))
        files.append((mesh_file, mesh_text.write_mesh(part.positions, part.normals, part.uvs,
                                                      part.triangles, title)))
        files.append((picture_file, picture))
    write_whole_files(directory, files)
    # Told of the geometry as written, after any temporary UV map; looked for once the
    # files are in place, so that a watching preview has them without waiting for it.
    warnings = part_warnings(parts) + warnings
    return written, warnings, scene_check_verdict(directory)
