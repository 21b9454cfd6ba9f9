# The live preview: the figure exported into a folder and scene-preview started on it
# beside Blender, then exported again about 0.3 s after each burst of edits to the
# figure's objects ends. Edits are seen by depsgraph_update_post; the export itself runs
# from a bpy.app.timers timer, never inside the handler. The preview ends when it is
# stopped, when its window is closed, when another file is loaded, and with Blender: on
# Linux the child gets SIGTERM when Blender goes, however it goes (PR_SET_PDEATHSIG), and
# on Windows a job object ends it when Blender's handles close.
import atexit
import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import time
from array import array

import bpy

from . import figure_export
from .parts import PARTS, find_program

QUIET_SECONDS = 0.3  # after the last edit of a burst, the export
POLL_SECONDS = 0.5  # how often a quiet preview looks whether its window is still open
STOP_SECONDS = 2.0  # how long a stopped preview gets to end before it is killed
PART_NAMES = tuple(part for part, _, _, _ in PARTS)
# Painting changes an image's pixels without telling the depsgraph: the pictures of the
# figure that hold unsaved paint are compared at every look, those up to this many pixels.
LOOKED_AT_PIXELS = 1024 * 1024


class LivePreview:
    """The one live preview of this Blender: its folder, its child and what it said."""

    def __init__(self):
        self.directory = ""
        self.process = None
        self.program = ""
        self.state = "off"
        self.verdict = ""
        self.messages = []
        self.due = None  # when the next export is due, or None
        self.exporting = False
        self.exports = 0
        self.export_seconds = 0.0  # of the last export
        self.changed = []  # when the figure was last seen changed, the latest 20
        self.exported = []  # when the exports started, the latest 20
        self.paint = {}  # of each picture of the figure with unsaved paint, a digest of its pixels
        self.job = None  # Windows: the job object that ends the child with Blender


live = LivePreview()


def default_directory():
    """A folder of the .blend's own beside it (figure.blend: figure_scene/), or a new
    temporary one for a file never saved."""
    if bpy.data.filepath:
        stem = os.path.splitext(os.path.basename(bpy.data.filepath))[0]
        return os.path.join(os.path.dirname(bpy.data.filepath), stem + "_scene")
    return tempfile.mkdtemp(prefix="scene_figure_")


def _die_with_parent():
    """In the child before scene-preview starts: SIGTERM when Blender's main thread ends."""
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        if os.getppid() == 1:  # Blender went before the call took
            os._exit(1)
    except Exception:  # noqa: BLE001 - the child must start whatever happens here
        pass


def _kill_with_blender_on_windows(process):
    """On Windows: the child put in a job object that ends it when the job's last handle
    closes, which the system does when Blender goes, however it goes. The handle is kept
    for Blender's life. Nothing happens where the calls fail."""
    try:
        import ctypes
        from ctypes import wintypes

        class BasicLimits(ctypes.Structure):
            _fields_ = [("PerProcessUserTimeLimit", ctypes.c_int64), ("PerJobUserTimeLimit", ctypes.c_int64),
                        ("LimitFlags", wintypes.DWORD), ("MinimumWorkingSetSize", ctypes.c_size_t),
                        ("MaximumWorkingSetSize", ctypes.c_size_t), ("ActiveProcessLimit", wintypes.DWORD),
                        ("Affinity", ctypes.c_size_t), ("PriorityClass", wintypes.DWORD),
                        ("SchedulingClass", wintypes.DWORD)]

        class ExtendedLimits(ctypes.Structure):
            _fields_ = [("BasicLimitInformation", BasicLimits), ("IoInfo", ctypes.c_uint64 * 6),
                        ("ProcessMemoryLimit", ctypes.c_size_t), ("JobMemoryLimit", ctypes.c_size_t),
                        ("PeakProcessMemoryUsed", ctypes.c_size_t), ("PeakJobMemoryUsed", ctypes.c_size_t)]

        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE = 0x2000
        JOB_OBJECT_EXTENDED_LIMIT_INFORMATION = 9
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        kernel32.CreateJobObjectW.restype = wintypes.HANDLE
        kernel32.CreateJobObjectW.argtypes = [ctypes.c_void_p, wintypes.LPCWSTR]
        kernel32.SetInformationJobObject.argtypes = [wintypes.HANDLE, ctypes.c_int, ctypes.c_void_p, wintypes.DWORD]
        kernel32.AssignProcessToJobObject.argtypes = [wintypes.HANDLE, wintypes.HANDLE]
        job = kernel32.CreateJobObjectW(None, None)
        if not job:
            return
        limits = ExtendedLimits()
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
        if (kernel32.SetInformationJobObject(job, JOB_OBJECT_EXTENDED_LIMIT_INFORMATION, ctypes.byref(limits),
                                             ctypes.sizeof(limits))
                and kernel32.AssignProcessToJobObject(job, int(process._handle))):
            live.job = job
    except Exception:  # noqa: BLE001 - the preview runs without it
        pass


def _figure_ids(scene):
    """The names of what the figure is made of: its objects, their meshes, materials and
    the images of those materials, by kind."""
    objects = [o for objects in figure_export.part_objects(scene).values() for o in objects]
    meshes = {o.data.name for o in objects if o.data is not None}
    materials = {s.material.name for o in objects for s in o.material_slots if s.material is not None}
    images = set()
    for name in materials:
        material = bpy.data.materials.get(name)
        if material is not None and material.node_tree is not None:
            images.update(n.image.name for n in material.node_tree.nodes
                          if getattr(n, "image", None) is not None)
    return {"OBJECT": {o.name for o in objects}, "MESH": meshes, "MATERIAL": materials, "IMAGE": images,
            "SHADER": {bpy.data.materials[m].node_tree.name for m in materials
                       if bpy.data.materials[m].node_tree is not None}}


def painted_pictures(scene):
    """A digest of the pixels of each picture of the figure that holds unsaved paint."""
    found = {}
    for name in _figure_ids(scene)["IMAGE"]:
        image = bpy.data.images.get(name)
        if image is None or not image.is_dirty or image.size[0] * image.size[1] > LOOKED_AT_PIXELS:
            continue
        values = array("f", [0.0]) * (image.size[0] * image.size[1] * image.channels)
        image.pixels.foreach_get(values)
        found[name] = hashlib.blake2b(values.tobytes(), digest_size=16).digest()
    return found


def _kind(datablock):
    for kind, cls in (("OBJECT", bpy.types.Object), ("MESH", bpy.types.Mesh), ("MATERIAL", bpy.types.Material),
                      ("IMAGE", bpy.types.Image), ("SHADER", bpy.types.NodeTree)):
        if isinstance(datablock, cls):
            return kind
    return None


def figure_changed(scene, depsgraph):
    """True when an update of the depsgraph touches the figure."""
    ids = None
    for update in depsgraph.updates:
        datablock = getattr(update.id, "original", update.id)
        kind = _kind(datablock)
        if kind is None:
            continue
        if kind == "OBJECT" and not datablock.name.lower().startswith(PART_NAMES):
            continue
        if ids is None:
            ids = _figure_ids(scene)
        if datablock.name in ids[kind]:
            return True
    return False


@bpy.app.handlers.persistent
def on_depsgraph_update(scene, depsgraph):
    if live.process is None or live.exporting:
        return
    if figure_changed(scene, depsgraph):
        # The timer is set again for the quiet's end: an edit is never waited on past it.
        live.due = time.monotonic() + QUIET_SECONDS
        live.changed = live.changed[-19:] + [time.monotonic()]
        if bpy.app.timers.is_registered(tick):
            bpy.app.timers.unregister(tick)
        bpy.app.timers.register(tick, first_interval=QUIET_SECONDS, persistent=True)


@bpy.app.handlers.persistent
def on_load_pre(*_):
    stop("another file was opened")


def operator_running():
    """True while a modal operator runs in a window (Blender 4.2 and later tell it;
    before, an edit held still in mid-drag may be exported and is exported again when
    it ends)."""
    wm = bpy.context.window_manager
    return any(getattr(w, "modal_operators", None) for w in (wm.windows if wm else []))


def redraw_panels():
    """The 3D views redrawn, so that the tab shows the new state: Blender redraws a region
    on its own only after a person's action."""
    wm = bpy.context.window_manager
    for window in (wm.windows if wm else []):
        for area in window.screen.areas:
            if area.type == "VIEW_3D":
                area.tag_redraw()


def _window_context():
    wm = bpy.context.window_manager
    if wm is not None and wm.windows:
        window = wm.windows[0]
        return bpy.context.temp_override(window=window, screen=window.screen)
    return bpy.context.temp_override()


def export_now(context):
    """One export into the folder; the verdict and messages are kept for the panel."""
    scene = context.scene
    live.exporting = True
    started = time.monotonic()
    live.exported = live.exported[-19:] + [started]
    try:
        try:
            written, warnings, verdict = figure_export.export_figure(
                context, live.directory, fit=scene.scene_figure_fit, selected_only=scene.scene_figure_selected_only,
                keep_mode=True)
        except figure_export.Postponed as postponed:
            live.state = "waiting: %s" % postponed
            return False
        except figure_export.Refusal as refusal:
            live.messages = [("ERROR", str(refusal))]
            live.verdict = "not exported: %s" % refusal
            live.state = "running; the last export was refused"
            return True
        from . import report_lines
        live.messages, live.verdict = report_lines(written, warnings, verdict,
                                                   "exported the figure to %s" % live.directory)
        live.exports += 1
        live.export_seconds = time.monotonic() - started
        live.state = "running"
        # The export's own changes (bake nodes, temporary copies) are seen now, while
        # they are still taken for the export's.
        context.view_layer.update()
        live.paint = painted_pictures(scene)
        return True
    finally:
        live.exporting = False
        redraw_panels()


def tick():
    """The timer: exports once the edits have been quiet for QUIET_SECONDS, and ends the
    live preview when its window has been closed."""
    if live.process is None:
        return None
    if live.process.poll() is not None:
        stop("the preview window was closed")
        return None
    now = time.monotonic()
    if live.due is None:
        paint = painted_pictures(bpy.context.scene)
        if paint == live.paint:
            return POLL_SECONDS
        live.paint = paint
        live.changed = live.changed[-19:] + [now]
        live.due = now + QUIET_SECONDS
        return QUIET_SECONDS
    if now < live.due:
        return live.due - now
    if operator_running():
        return 0.1
    live.due = None
    with _window_context():
        if not export_now(bpy.context):
            live.due = time.monotonic() + POLL_SECONDS  # tried again once possible
        _tell_info()
    return POLL_SECONDS if live.due is None else max(0.05, live.due - time.monotonic())


def _tell_info():
    """The last export's lines in the Info area, through an operator of ours, since a
    timer has none of its own to report through."""
    if bpy.context.window_manager is None or not bpy.context.window_manager.windows:
        for level, text in live.messages:
            print("Scene figure (live): %s: %s" % (level.lower(), text))
        return
    for level, text in live.messages:
        try:
            bpy.ops.scene_figure.tell(level=level, text=text)
        except RuntimeError:
            pass  # an ERROR report raises once told


def start(context, directory):
    """Exports into directory and starts scene-preview on it. Returns (level, words)."""
    stop("a new live preview started")
    program, where = find_program("scene-preview")
    if program is None:
        return "ERROR", where
    live.directory = directory
    live.program = "%s (%s)" % (program, where)
    os.makedirs(directory, exist_ok=True)
    if not export_now(context):
        return "ERROR", "the figure cannot be exported now (%s)" % live.state
    if live.messages and live.messages[-1][0] == "ERROR":
        return "ERROR", live.messages[-1][1]
    try:
        live.process = subprocess.Popen([program, directory], stdin=subprocess.DEVNULL,
                                        preexec_fn=_die_with_parent if sys.platform.startswith("linux") else None)
    except OSError as error:
        return "ERROR", "%s did not start: %s" % (program, error.strerror)
    if sys.platform == "win32":
        _kill_with_blender_on_windows(live.process)
    live.state = "running"
    live.due = None
    if on_depsgraph_update not in bpy.app.handlers.depsgraph_update_post:
        bpy.app.handlers.depsgraph_update_post.append(on_depsgraph_update)
    if on_load_pre not in bpy.app.handlers.load_pre:
        bpy.app.handlers.load_pre.append(on_load_pre)
    if not bpy.app.timers.is_registered(tick):
        bpy.app.timers.register(tick, first_interval=POLL_SECONDS, persistent=True)
    redraw_panels()
    return "INFO", "previewing %s in %s" % (directory, live.program)


def end_child():
    """Ends the child alone, touching nothing of Blender's: what is left when it quits."""
    process, live.process = live.process, None
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(STOP_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def stop(why="stopped"):
    """Ends the preview and its child; nothing happens when none runs."""
    if on_depsgraph_update in bpy.app.handlers.depsgraph_update_post:
        bpy.app.handlers.depsgraph_update_post.remove(on_depsgraph_update)
    if on_load_pre in bpy.app.handlers.load_pre:
        bpy.app.handlers.load_pre.remove(on_load_pre)
    if bpy.app.timers.is_registered(tick):
        bpy.app.timers.unregister(tick)
    live.due = None
    if live.process is None:
        return
    live.state = "off: %s" % why
    end_child()
    redraw_panels()


# At Python's end Blender's windows and handlers are already gone: the child alone.
atexit.register(end_child)
