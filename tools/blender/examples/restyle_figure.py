# A figure made in Blender, by script, as a person would by hand: our figure imported,
# the shirt's red stripes painted green, the hair made fuller, a nose added to the face
# as a separate object (joined into the face on export), then exported.
# blender -b --factory-startup --python restyle_figure.py -- SOURCE_DIR OUT_DIR
# (with the add-on installed and enabled, or SCENE_FIGURE_DIR naming build/blender_add_on)
import os
import sys

import bpy

source, out = sys.argv[sys.argv.index("--") + 1:]
if "SCENE_FIGURE_DIR" in os.environ:
    sys.path.insert(0, os.environ["SCENE_FIGURE_DIR"])
    import scene_figure
    scene_figure.register()

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
bpy.ops.import_scene.scene_figure(directory=source)

# The shirt: every strongly red pixel of the body's picture becomes green.
image = bpy.data.objects["body"].active_material.node_tree.nodes["Image Texture"].image
pixels = list(image.pixels)
for i in range(0, len(pixels), 4):
    r, g, b = pixels[i:i + 3]
    if r > 0.5 and g < 0.35 and b < 0.35:
        pixels[i:i + 3] = [g * 0.6, r * 0.75, b * 0.5]
image.pixels = pixels
image.pack()

# Fuller hair: scaled by 1.1 about the head's centre (in Blender's axes, z is up).
hair = bpy.data.objects["hair"]
centre = (0.0, 0.0, 1.25)
for vertex in hair.data.vertices:
    vertex.co = [c + 1.1 * (v - c) for v, c in zip(vertex.co, centre)]

# A round nose on the front of the head (the file's +z is Blender's -y), its own object
# with a plain colour: the export joins it into the face and bakes the face's picture.
face = bpy.data.objects["face"]
front = min((v for v in face.data.vertices if abs(v.co.x) < 0.02 and 1.1 < v.co.z < 1.25),
            key=lambda v: v.co.y)
# The nose's UVs all point where the face's picture lies under it: the same skin.
skin = next(face.data.uv_layers.active.data[loop.index].uv.copy()
            for loop in face.data.loops if loop.vertex_index == front.index)
front = front.co
bpy.ops.mesh.primitive_uv_sphere_add(radius=0.04, location=(0.0, front.y - 0.02, front.z))
nose = bpy.context.active_object
nose.name = "face nose"
bpy.ops.object.shade_smooth()
for loop_uv in nose.data.uv_layers.active.data:
    loop_uv.uv = skin
nose.data.materials.append(face.active_material)

result = bpy.ops.export_scene.scene_figure(directory=out)
print("export:", result)
