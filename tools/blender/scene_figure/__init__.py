# Scene figure: imports and exports the six files of a Scene figure (three meshes and their
# BMP pictures, named in figure_parts.py) as three mesh objects, one for each part.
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
    for module in (figure_parts, parts, mesh_text, bmp, arm_tear, figure_import, figure_export,  # noqa: F821
                   live_preview):  # noqa: F821
        importlib.reload(module)

import os

import bpy
from bpy.props import StringProperty

from . import arm_tear, bmp, figure_export, figure_import, figure_parts, live_preview, mesh_text, parts  # noqa: F401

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


def report_lines(written, warnings, verdict, done):
    """The lines of an export or import as (level, text), scene-check's verdict last,
    with the add-on's own warnings counted in; and that last line. done is what was done,
    told first when there is a verdict and with the warnings when there is none."""
    lines = [("INFO", text) for text in written] + [("WARNING", text) for text in warnings]
    if verdict is None:
        last = _with_warnings(done + "; no scene-check came with the add-on or is on the PATH", warnings)
        lines.append(("WARNING" if warnings else "INFO", last))
        return lines, last
    code, line, report, program, where = verdict
    lines.append(("INFO", "%s; the verdict of %s (%s)" % (done, program, where)))
    if code != 0 and report:
        print(report)
        problems = [text.strip() for text in report.splitlines() if "problem:" in text]
        lines += [("WARNING", "scene-check: " + text) for text in problems[:CHECK_LINES_TOLD]]
        if len(problems) > CHECK_LINES_TOLD:
            lines.append(("WARNING", "scene-check: %d more problems (its whole report is on the console)"
                          % (len(problems) - CHECK_LINES_TOLD)))
    last = "scene-check: " + _with_warnings(line, warnings)
    lines.append(("INFO" if code == 0 and not warnings else "WARNING", last))
    return lines, last


def _tell_verdict(operator, verdict, warnings, done, written=()):
    lines, _ = report_lines(written, warnings, verdict, done)
    for level, text in lines:
        _tell(operator, level, text)


class SCENE_FIGURE_OT_import(bpy.types.Operator):
    """Import the six files of a Scene figure as the objects body, hair and face"""
    bl_idname = "import_scene.scene_figure"
    bl_label = "Import Scene figure"
    bl_options = {"REGISTER", "UNDO"}

    directory: StringProperty(name="Folder", subtype="DIR_PATH",
                              description="The folder that holds %s and the other five files"
                              % figure_parts.PARTS[0][1])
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
        if not objects:
            for text in messages:
                _tell(self, "WARNING", text)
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
    fit: bpy.props.BoolProperty(
        name="Fit", default=False,
        description="Scale and move the figure to stand where ours stands: as tall (%.6g), the feet at "
                    "0, centred, at the height where the arm swing tears it least" % figure_parts.FIGURE_HEIGHT)
    selected_only: bpy.props.BoolProperty(
        name="Selected only", default=False,
        description="Export only the selected objects named body*, hair* and face*")

    def invoke(self, context, event):
        if not self.directory:
            self.directory = context.scene.get(DIRECTORY_KEY, "")
        self.fit = context.scene.scene_figure_fit
        self.selected_only = context.scene.scene_figure_selected_only
        context.window_manager.fileselect_add(self)
        return {"RUNNING_MODAL"}

    def execute(self, context):
        last_messages.clear()
        directory = bpy.path.abspath(self.directory)
        if not directory:
            _tell(self, "ERROR", "no folder given")
            return {"CANCELLED"}
        try:
            written, warnings, verdict = figure_export.export_figure(context, directory, fit=self.fit,
                                                                     selected_only=self.selected_only)
        except figure_export.Refusal as refusal:
            _tell(self, "ERROR", str(refusal))
            return {"CANCELLED"}
        context.scene[DIRECTORY_KEY] = directory
        _tell_verdict(self, verdict, warnings, "exported the figure to %s" % directory, written)
        return {"FINISHED"}


class SCENE_FIGURE_OT_tell(bpy.types.Operator):
    """Tells a line in the Info area (the live preview's, which has no operator of its own)"""
    bl_idname = "scene_figure.tell"
    bl_label = "Scene figure message"
    bl_options = {"INTERNAL"}

    level: bpy.props.EnumProperty(items=[(k, k, "") for k in ("INFO", "WARNING", "ERROR")])
    text: StringProperty()

    def execute(self, context):
        self.report({self.level}, self.text)
        return {"FINISHED"}


class SCENE_FIGURE_OT_live_preview(bpy.types.Operator):
    """Export the figure into a folder and show it in scene-preview, exported again at every change"""
    bl_idname = "scene_figure.live_preview"
    bl_label = "Preview in Scene"
    bl_options = {"REGISTER"}

    directory: StringProperty(name="Folder", subtype="DIR_PATH",
                              description="The folder the figure is exported into and previewed from "
                                          "(a folder of the .blend's own when empty)")

    def execute(self, context):
        last_messages.clear()
        scene = context.scene
        directory = bpy.path.abspath(self.directory or scene.scene_figure_preview_directory)
        if not directory:
            directory = live_preview.default_directory()
        scene.scene_figure_preview_directory = directory
        level, text = live_preview.start(context, directory)
        for line_level, line in live_preview.live.messages:
            _tell(self, line_level, line)
        _tell(self, level, text)
        return {"FINISHED"} if level != "ERROR" else {"CANCELLED"}


class SCENE_FIGURE_OT_live_preview_stop(bpy.types.Operator):
    """End the live preview and close its window"""
    bl_idname = "scene_figure.live_preview_stop"
    bl_label = "Stop the preview"
    bl_options = {"REGISTER"}

    def execute(self, context):
        live_preview.stop("stopped")
        _tell(self, "INFO", "the live preview has ended")
        return {"FINISHED"}


class SCENE_FIGURE_PT_panel(bpy.types.Panel):
    """The figure's export and live preview, in the 3D view's sidebar"""
    bl_label = "Scene figure"
    bl_idname = "SCENE_FIGURE_PT_panel"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Scene figure"

    def draw(self, context):
        layout = self.layout
        scene = context.scene
        live = live_preview.live
        layout.prop(scene, "scene_figure_preview_directory", text="Folder")
        row = layout.row(align=True)
        row.prop(scene, "scene_figure_fit")
        row.prop(scene, "scene_figure_selected_only")
        if live.process is None:
            layout.operator(SCENE_FIGURE_OT_live_preview.bl_idname, text="Preview in Scene", icon="PLAY")
        else:
            layout.operator(SCENE_FIGURE_OT_live_preview_stop.bl_idname, icon="PAUSE")
        column = layout.column(align=True)
        column.label(text="State: %s" % live.state)
        if live.verdict:
            # Wrapped to the sidebar's width (about 7 pixels a character), not cut.
            import textwrap
            width = max(20, (context.region.width if context.region else 300) // 7)
            for line in textwrap.wrap(live.verdict, width)[:6]:
                column.label(text=line)
        layout.operator(SCENE_FIGURE_OT_export.bl_idname, text="Export...")


def menu_import(self, context):
    self.layout.operator(SCENE_FIGURE_OT_import.bl_idname, text="Scene figure (six files)")


def menu_export(self, context):
    self.layout.operator(SCENE_FIGURE_OT_export.bl_idname, text="Scene figure (six files)")


CLASSES = (SCENE_FIGURE_OT_import, SCENE_FIGURE_OT_export, SCENE_FIGURE_OT_tell, SCENE_FIGURE_OT_live_preview,
           SCENE_FIGURE_OT_live_preview_stop, SCENE_FIGURE_PT_panel)


def register():
    # Kept in the .blend, so that each file remembers its own.
    bpy.types.Scene.scene_figure_preview_directory = StringProperty(
        name="Folder", subtype="DIR_PATH",
        description="The folder the live preview exports into (a folder of the .blend's own when empty)")
    bpy.types.Scene.scene_figure_fit = bpy.props.BoolProperty(
        name="Fit", description="Export the figure scaled and moved to stand where ours stands")
    bpy.types.Scene.scene_figure_selected_only = bpy.props.BoolProperty(
        name="Selected only", description="Export only the selected objects of the figure")
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)
    bpy.types.TOPBAR_MT_file_export.append(menu_export)


def unregister():
    live_preview.stop("the add-on was turned off")
    bpy.types.TOPBAR_MT_file_export.remove(menu_export)
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
    for name in ("scene_figure_preview_directory", "scene_figure_fit", "scene_figure_selected_only"):
        delattr(bpy.types.Scene, name)

