# The live preview in Blender's window, driven by bpy.app.timers as a person's edits come:
# started on a folder, then nothing edited (no export), another object moved (no export),
# the hair moved (pop_hair.x written again about 0.3 s later), a burst of five moves (one
# export), paint on a picture, a modifier, a material's setting and a picture reloaded
# (each exported once), the preview's window closed (the live preview ends), started again, and
# Blender quit. Writes its findings to WORK/live.result ("failed: N" last),
# the preview's process id to WORK/preview.pid, and the hair's new box as scene-preview
# prints it to WORK/hair.box, for the test to look for in the preview's report.
# Arguments: WORK DEFAULTS
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpy  # noqa: E402

import figure_case  # noqa: E402
from scene_figure import live_preview, mesh_text  # noqa: E402

work, defaults = figure_case.arguments()
folder = os.path.join(work, "live")
hair_file = os.path.join(folder, "pop_hair.x")
findings = []
failed = 0


def expect(condition, text):
    global failed
    findings.append("%s: %s" % ("ok" if condition else "FAIL", text))
    failed += not condition


def finish():
    with open(os.path.join(work, "live.result"), "w") as f:
        f.write("\n".join(findings + ["failed: %d" % failed]) + "\n")


def hair_bytes():
    with open(hair_file, "rb") as f:
        return f.read()


state = {}


def step_start():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    assert bpy.ops.import_scene.scene_figure(directory=defaults) == {"FINISHED"}
    result = bpy.ops.scene_figure.live_preview(directory=folder)
    process = live_preview.live.process
    expect(result == {"FINISHED"} and process is not None and process.poll() is None,
           "the preview runs: %s, %s" % (result, live_preview.live.state))
    if process is None:
        return None
    with open(os.path.join(work, "preview.pid"), "w") as f:
        f.write("%d\n" % process.pid)
    expect(os.path.isfile(hair_file), "the figure was exported into the folder")
    state["hair"], state["exports"] = hair_bytes(), live_preview.live.exports
    return 2.0  # the preview's window opens and shows the figure


def step_other_object():
    expect(live_preview.live.exports == state["exports"] and hair_bytes() == state["hair"],
           "with nothing edited, nothing is exported")
    bpy.ops.mesh.primitive_cube_add(location=(4.0, 0.0, 0.0))
    bpy.context.active_object.location.x += 1.0
    return 1.0


def step_move_hair():
    expect(live_preview.live.exports == state["exports"], "moving another object exports nothing")
    bpy.data.objects["hair"].location.z += 0.1
    state["moved"] = time.monotonic()
    return 0.05


def step_wait_for_file():
    # Looked at every 50 ms from the edit on, for at most 3 s.
    if live_preview.live.exports == state["exports"] and time.monotonic() - state["moved"] < 3.0:
        return AGAIN, 0.05
    live = live_preview.live
    expect(live.exports == state["exports"] + 1 and hair_bytes() != state["hair"],
           "the moved hair is exported (%d exports)" % live.exports)
    # From the change Blender saw to the export: the quiet 0.3 s, no more than a look's
    # worth later; then the export itself.
    waited = live.exported[-1] - live.changed[-1]
    # Late timers on a busy machine (Blender's window and the preview drawn in software)
    # may add to the quiet, never take from it.
    expect(0.3 <= waited <= 1.0, "the export starts %.2f s after the change (0.3 s meant), and "
           "takes %.2f s" % (waited, live.export_seconds))
    with open(hair_file, "rb") as f:
        mesh = mesh_text.read_mesh(f, "pop_hair.x")
    ys = [p[1] for p in mesh.positions]
    with open(os.path.join(work, "hair.box"), "w") as f:
        f.write("y %g to %g" % (min(ys), max(ys)))
    state["exports"] = live.exports
    state["burst"] = 0
    return 0.1


def step_burst():
    if state["burst"] == 0:
        state["burst_start"] = time.monotonic()
    if state["burst"] < 5:
        bpy.data.objects["hair"].location.x += 0.01
        state["burst"] += 1
        return AGAIN, 0.1
    return 1.5


def step_after_burst():
    # No export starts between two changes less than the quiet 0.3 s apart (on a busy
    # machine the timers that make the moves may come later than that), and one follows
    # the last change.
    changes = [t for t in live_preview.live.changed if t >= state["burst_start"]]
    exports = [t for t in live_preview.live.exported if t >= state["burst_start"]]
    inside = [e for e in exports for a, b in zip(changes, changes[1:]) if a < e < b and b - a < 0.3]
    expect(changes and not inside and exports and exports[-1] > changes[-1],
           "a burst of five moves (%d changes seen, gaps %s) makes %d export(s), none inside it"
           % (len(changes), ["%.2f" % (b - a) for a, b in zip(changes, changes[1:])], len(exports)))
    return 2.0  # the preview takes the new files in and prints its report


def step_paint():
    # Paint on the hair's picture, as a brush leaves it: pixels changed, nothing told.
    state["hair_picture"] = open(os.path.join(folder, "pop_hair.bmp"), "rb").read()
    state["exports"] = live_preview.live.exports
    image = bpy.data.images["pop_hair.bmp"]
    image.pixels[0:4] = (1.0, 0.0, 0.0, 1.0)
    return 2.0


def step_after_paint():
    painted = open(os.path.join(folder, "pop_hair.bmp"), "rb").read()
    expect(live_preview.live.exports == state["exports"] + 1 and painted != state["hair_picture"],
           "paint on the hair's picture is exported (%d exports)" % (live_preview.live.exports - state["exports"]))
    return 0.5


def edit_then_count(name, edit):
    """Steps that make an edit, wait for its export (Blender may see the change late, once
    its window has been drawn), and then expect no second one."""
    def make():
        state["exports"] = live_preview.live.exports
        state["edited"] = time.monotonic()
        edit()
        return 0.1

    def wait():
        if live_preview.live.exports == state["exports"] and time.monotonic() - state["edited"] < 5.0:
            return AGAIN, 0.1
        return 1.0

    def count():
        made = live_preview.live.exports - state["exports"]
        expect(made == 1, "%s is exported once (%d exports; changes seen %s s after it)" % (
            name, made, ["%.2f" % (t - state["edited"]) for t in live_preview.live.changed[-2:]]))
        return 0.1
    return [make, wait, count]


EDITS = (edit_then_count("a modifier added to the face",
                         lambda: bpy.data.objects["face"].modifiers.new("smooth", "SUBSURF"))
         + edit_then_count("a material's setting changed",
                           lambda: setattr(bpy.data.materials["hair"].node_tree.nodes["Principled BSDF"]
                                           .inputs["Roughness"], "default_value", 0.2))
         + edit_then_count("a picture reloaded", lambda: bpy.data.images["pop_hair.bmp"].reload()))


def step_close_window():
    # The preview's end, as when its window is closed, ends the live preview.
    state["first"] = live_preview.live.process
    state["first"].terminate()
    return 1.5


def step_start_again():
    live = live_preview.live
    expect(live.process is None and live.state == "off: the preview window was closed"
           and live_preview.on_depsgraph_update not in bpy.app.handlers.depsgraph_update_post,
           "a preview whose window closed ends the live preview: %s" % live.state)
    bpy.ops.scene_figure.live_preview(directory=folder)
    with open(os.path.join(work, "preview.pid"), "w") as f:
        f.write("%d\n" % (live.process.pid if live.process else 0))
    return 1.0


def step_quit():
    expect(live_preview.live.process is not None and live_preview.live.process.poll() is None,
           "the preview still runs before Blender quits")
    finish()
    bpy.ops.wm.quit_blender()
    return None


STEPS = [step_start, step_other_object, step_move_hair, step_wait_for_file, step_burst, step_after_burst,
         step_paint, step_after_paint, *EDITS, step_close_window, step_start_again, step_quit]


AGAIN = "again"


def run():
    """Runs the first step; a step that returns (AGAIN, seconds) is run again."""
    step = STEPS[0]
    try:
        interval = step()
    except Exception as error:  # noqa: BLE001 - told in the result, then Blender quits
        expect(False, "%s failed: %r" % (step.__name__, error))
        interval = None
    if isinstance(interval, tuple):
        return interval[1]
    STEPS.pop(0)
    if interval is None:
        if step is not step_quit:
            finish()
            bpy.ops.wm.quit_blender()
        return None
    return interval


bpy.app.timers.register(run, first_interval=1.0)
