# Makes the web page's test models with Blender's own exporters:
#   blender -b --factory-startup --python tests/web/models/make_models.py -- FOLDER
# writes into FOLDER:
#   green.glb          a figure of three parts (body, hair, face), plain green materials;
#   green.fbx, green.dae  the same through Blender's FBX and COLLADA exporters;
#   blue/blue.gltf     the same with a blue-and-white picture on the body, the glTF's
#                      .bin and the picture beside it;
#   red/red.obj        the same with a red-and-white picture on the body, its .mtl and
#                      the picture beside it.
# The parts are named as scene-convert picks them; the colours are far from any of the
# scene's own, so that the page's checks find the figure on the canvas by them.
import os
import sys

import bpy

out = os.path.abspath(sys.argv[sys.argv.index("--") + 1])
os.makedirs(out, exist_ok=True)
bpy.ops.wm.read_factory_settings(use_empty=True)


def material(name, colour, picture=None):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    shader = mat.node_tree.nodes["Principled BSDF"]
    shader.inputs["Base Color"].default_value = colour + (1.0,)
    if picture is not None:
        node = mat.node_tree.nodes.new("ShaderNodeTexImage")
        node.image = picture
        mat.node_tree.links.new(node.outputs["Color"], shader.inputs["Base Color"])
    return mat


def picture(name, colour, folder):
    size = 32
    image = bpy.data.images.new(name, size, size)
    pixels = []
    for y in range(size):
        for x in range(size):
            # Mostly the colour, with a white stripe so that it is a real picture.
            pixels += [1.0, 1.0, 1.0, 1.0] if 12 <= x < 16 else list(colour) + [1.0]
    image.pixels = pixels
    image.filepath_raw = os.path.join(folder, name + ".png")
    image.file_format = "PNG"
    image.save()
    return image


def figure(body_material):
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    # A standing body, a head (the face) on it and hair on top, about 1.8 m tall.
    bpy.ops.mesh.primitive_cylinder_add(vertices=24, radius=0.25, depth=1.4, location=(0, 0, 0.7))
    body = bpy.context.active_object
    body.name = "body"
    body.data.materials.append(body_material)
    bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=0.18, location=(0, 0, 1.55))
    face = bpy.context.active_object
    face.name = "face"
    face.data.materials.append(material("face", (0.9, 0.7, 0.6)))
    bpy.ops.mesh.primitive_cone_add(vertices=16, radius1=0.2, depth=0.2, location=(0, 0, 1.78))
    hair = bpy.context.active_object
    hair.name = "hair"
    hair.data.materials.append(material("hair", (0.2, 0.1, 0.05)))
    for part in (body, face, hair):
        part.select_set(True)


figure(material("body", (0.0, 0.9, 0.0)))
bpy.ops.export_scene.gltf(filepath=os.path.join(out, "green.glb"), export_format="GLB")
bpy.ops.export_scene.fbx(filepath=os.path.join(out, "green.fbx"), use_selection=True)
bpy.ops.wm.collada_export(filepath=os.path.join(out, "green.dae"), selected=True)

blue = os.path.join(out, "blue")
os.makedirs(blue, exist_ok=True)
figure(material("body", (1, 1, 1), picture("blue_cloth", (0.0, 0.0, 1.0), blue)))
bpy.ops.export_scene.gltf(filepath=os.path.join(blue, "blue.gltf"), export_format="GLTF_SEPARATE")

red = os.path.join(out, "red")
os.makedirs(red, exist_ok=True)
figure(material("body", (1, 1, 1), picture("red_cloth", (1.0, 0.0, 0.0), red)))
bpy.ops.wm.obj_export(filepath=os.path.join(red, "red.obj"), path_mode="RELATIVE",
                      export_selected_objects=True)
