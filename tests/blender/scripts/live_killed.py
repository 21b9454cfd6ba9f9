# The live preview's folder by default, and its end when Blender is killed outright: an
# unsaved file previews from a new temporary folder, a saved one from a folder of its own
# beside it; then Blender is killed with SIGKILL, and the preview must go with it.
# Writes the preview's process id to WORK/preview.pid and its findings to WORK/live.result
# before the kill.
# Arguments: WORK DEFAULTS
import os
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import figure_case  # noqa: E402
from scene_figure import live_preview  # noqa: E402

work, defaults = figure_case.arguments()
findings = []


def expect(condition, text):
    findings.append("%s: %s" % ("ok" if condition else "FAIL", text))


figure_case.empty_scene()
assert bpy.ops.import_scene.scene_figure(directory=defaults) == {"FINISHED"}
bpy.ops.scene_figure.live_preview()
unsaved = bpy.context.scene.scene_figure_preview_directory
expect(os.path.dirname(unsaved) == tempfile.gettempdir() and os.path.basename(unsaved).startswith("scene_figure_")
       and os.path.isfile(os.path.join(unsaved, "pop_body.x")), "an unsaved file previews from %s" % unsaved)
bpy.ops.scene_figure.live_preview_stop()
expect(live_preview.live.process is None, "stopped, no preview runs")

blend = os.path.join(work, "figure.blend")
bpy.ops.wm.save_as_mainfile(filepath=blend)
bpy.context.scene.scene_figure_preview_directory = ""
bpy.ops.scene_figure.live_preview()
own = bpy.context.scene.scene_figure_preview_directory
expect(own == os.path.join(work, "figure_scene") and os.path.isfile(os.path.join(own, "pop_body.x")),
       "a saved file previews from a folder of its own: %s" % own)
process = live_preview.live.process
expect(process is not None and process.poll() is None, "the preview runs")
with open(os.path.join(work, "preview.pid"), "w") as f:
    f.write("%d\n" % (process.pid if process else 0))
with open(os.path.join(work, "live.result"), "w") as f:
    f.write("\n".join(findings + ["failed: %d" % sum(1 for t in findings if t.startswith("FAIL"))]) + "\n")
sys.stdout.flush()
os.kill(os.getpid(), signal.SIGKILL)
