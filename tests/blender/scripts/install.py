# Installs the add-on's zip as a person does (Edit > Preferences > Add-ons > Install) into
# the private scripts folder, enables it, and checks that both operators exist and work.
# Arguments: ZIP DEFAULTS
import os
import sys
import zipfile

import bpy

zip_path, defaults = sys.argv[sys.argv.index("--") + 1:]
with zipfile.ZipFile(zip_path) as archive:
    names = archive.namelist()
    manifest = archive.read("scene_figure/blender_manifest.toml").decode("utf-8")
assert "scene_figure/__init__.py" in names, names
assert 'id = "scene_figure"' in manifest and 'type = "add-on"' in manifest, manifest

assert bpy.ops.preferences.addon_install(filepath=zip_path) == {"FINISHED"}
assert bpy.ops.preferences.addon_enable(module="scene_figure") == {"FINISHED"}
installed = os.path.join(os.environ["BLENDER_USER_SCRIPTS"], "addons", "scene_figure", "__init__.py")
assert os.path.isfile(installed), installed
import scene_figure  # noqa: E402

assert os.path.samefile(scene_figure.__file__, installed), scene_figure.__file__
for name in ("import_scene", "export_scene"):
    operator = getattr(getattr(bpy.ops, name), "scene_figure")
    assert operator.get_rna_type().properties["directory"].subtype == "DIR_PATH"
labels = {getattr(f, "__name__", "") for f in bpy.types.TOPBAR_MT_file_import._dyn_ui_initialize()}
assert "menu_import" in labels, labels

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
assert bpy.ops.import_scene.scene_figure(directory=defaults) == {"FINISHED"}
assert sorted(o.name for o in bpy.data.objects) == ["body", "face", "hair"]
# Installed from the build's zip, it takes the scene-check built with it, not the PATH's.
said = [text for _, text in scene_figure.last_messages]
built = os.path.join(defaults, "scene-check")
assert any("the verdict of %s (built with the add-on)" % built in text for text in said), said
print("installed and working:", installed)
