# Scene figure: imports and exports the six files of a Scene figure (pop_body.x,
# pop_hair.x, pop_face.x and their BMP pictures) as three mesh objects, body, hair and face.
bl_info = {
    "name": "Scene figure (six files)",
    "author": "The Scene developers",
    "version": (0, 1, 0),
    "blender": (3, 4, 0),
    "location": "File > Import / Export > Scene figure (six files)",
    "description": "Imports and exports the six files of a Scene figure: three meshes and "
                   "their pictures",
    "category": "Import-Export",
}

if "bpy" in locals():
    import importlib
    for module in (figure_parts, parts, mesh_text, bmp, figure_import, figure_export):  # noqa: F821
        importlib.reload(module)

import os

import bpy
from bpy.props import StringProperty

from . import bmp, figure_export, figure_import, figure_parts, mesh_text, parts  # noqa: F401

# The messages of the last import or export, for scripts: (level, text) pairs.
last_messages = []

DIRECTORY_KEY = "scene_figure_directory"


_NAMED_CONTROLS = {7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v", 12: "\\f", 13: "\\r"}


def shown(text):
    """Text as Blender and a terminal can show it: bytes that are not UTF-8 (a file name's,
    which Python holds as lone surrogates) and control characters as C escapes, as
    scene-check writes them."""
    data = text.encode("utf-8", "surrogateescape")
    out = []
    i = 0
    while i < len(data):
        try:
            # The longest well-formed sequence here, 1 to 4 bytes.
            for length in (1, 2, 3, 4):
                try:
                    c = data[i:i + length].decode("utf-8", "strict")
                    break
                except UnicodeDecodeError:
                    if length == 4 or i + length >= len(data):
                        raise
            code = ord(c)
            if code < 32 or code == 127 or 0x80 <= code < 0xA0:
                for byte in data[i:i + length]:
                    out.append(_NAMED_CONTROLS.get(byte, "\\%03o" % byte))
            else:
                out.append(c)
            i += length
        except UnicodeDecodeError:
            out.append("\\%03o" % data[i])
            i += 1
    return "".join(out)


def _tell(operator, level, text):
    text = shown(text)
    last_messages.append((level, text))
    operator.report({level}, text)
    print("Scene figure: %s: %s" % (level.lower(), text))


# scene-check's problem lines told in the Info area, at most this many.
CHECK_LINES_TOLD = 20


def _with_warnings(line, warnings):
    """The verdict's line with the add-on's own warnings counted in: "Everything will look
    as intended, with 1 warning: the feet are at height 0.019, not 0"."""
    if not warnings:
        return line
    first = warnings[0].split(":")[0]
    return "%s, with %d warning%s: %s%s" % (
        line.rstrip("."), len(warnings), "" if len(warnings) == 1 else "s", first,
        "" if len(warnings) == 1 else ", ...")


def _tell_verdict(operator, verdict, warnings, done):
    """scene-check's verdict last, where the status bar shows it, with the add-on's own
    warnings counted in; done is what was done, told when there is no verdict."""
    if verdict is None:
        _tell(operator, "WARNING" if warnings else "INFO",
              _with_warnings(done + "; no scene-check came with the add-on or is on the PATH", warnings))
        return
    code, line, report, program, where = verdict
    _tell(operator, "INFO", "%s; the verdict of %s (%s)" % (done, program, where))
    if code != 0 and report:
        print(report)
        problems = [text.strip() for text in report.splitlines() if "problem:" in text]
        for text in problems[:CHECK_LINES_TOLD]:
            _tell(operator, "WARNING", "scene-check: " + text)
        if len(problems) > CHECK_LINES_TOLD:
            _tell(operator, "WARNING", "scene-check: %d more problems (its whole report is on the "
                  "console)" % (len(problems) - CHECK_LINES_TOLD))
    level = "INFO" if code == 0 and not warnings else "WARNING"
    _tell(operator, level, "scene-check: " + _with_warnings(line, warnings))


class SCENE_FIGURE_OT_import(bpy.types.Operator):
    """Import the six files of a Scene figure as the objects body, hair and face"""
    bl_idname = "import_scene.scene_figure"
    bl_label = "Import Scene figure"
    bl_options = {"REGISTER", "UNDO"}

    directory: StringProperty(name="Folder", subtype="DIR_PATH",
                              description="The folder that holds pop_body.x and the other five files")
    filter_folder: bpy.props.BoolProperty(default=True, options={"HIDDEN"})

    def invoke(self, context, event):
        context.window_manager.fileselect_add(self)
        return {"RUNNING_MODAL"}

    def execute(self, context):
        last_messages.clear()
        directory = bpy.path.abspath(self.directory)
        if not os.path.isdir(directory):
            _tell(self, "ERROR", "%s is not a folder" % directory)
            return {"CANCELLED"}
        if context.mode != "OBJECT" and context.active_object is not None:
            bpy.ops.object.mode_set(mode="OBJECT")
        objects, messages, verdict = figure_import.import_figure(context, directory)
        for text in messages:
            _tell(self, "WARNING", text)
        if not objects:
            _tell(self, "ERROR", "no part of a figure in %s" % directory)
            return {"CANCELLED"}
        for obj in context.view_layer.objects:
            obj.select_set(False)
        for obj in objects:
            obj.select_set(True)
        context.view_layer.objects.active = objects[0]
        context.scene[DIRECTORY_KEY] = directory
        _tell_verdict(self, verdict, messages,
                      "imported %s from %s" % (", ".join(o.name for o in objects), directory))
        return {"FINISHED"}


class SCENE_FIGURE_OT_export(bpy.types.Operator):
    """Export the objects named body*, hair* and face* as the six files of a Scene figure"""
    bl_idname = "export_scene.scene_figure"
    bl_label = "Export Scene figure"
    bl_options = {"REGISTER"}

    directory: StringProperty(name="Folder", subtype="DIR_PATH",
                              description="The folder to write the six files into")
    filter_folder: bpy.props.BoolProperty(default=True, options={"HIDDEN"})

    def invoke(self, context, event):
        if not self.directory:
            self.directory = context.scene.get(DIRECTORY_KEY, "")
        context.window_manager.fileselect_add(self)
        return {"RUNNING_MODAL"}

    def execute(self, context):
        last_messages.clear()
        directory = bpy.path.abspath(self.directory)
        if not directory:
            _tell(self, "ERROR", "no folder given")
            return {"CANCELLED"}
        try:
            written, warnings, verdict = figure_export.export_figure(context, directory)
        except figure_export.Refusal as refusal:
            _tell(self, "ERROR", str(refusal))
            return {"CANCELLED"}
        for text in written:
            _tell(self, "INFO", text)
        for text in warnings:
            _tell(self, "WARNING", text)
        context.scene[DIRECTORY_KEY] = directory
        _tell_verdict(self, verdict, warnings, "exported the figure to %s" % directory)
        return {"FINISHED"}


def menu_import(self, context):
    self.layout.operator(SCENE_FIGURE_OT_import.bl_idname, text="Scene figure (six files)")


def menu_export(self, context):
    self.layout.operator(SCENE_FIGURE_OT_export.bl_idname, text="Scene figure (six files)")


CLASSES = (SCENE_FIGURE_OT_import, SCENE_FIGURE_OT_export)


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)
    bpy.types.TOPBAR_MT_file_export.append(menu_export)


def unregister():
    bpy.types.TOPBAR_MT_file_export.remove(menu_export)
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)

