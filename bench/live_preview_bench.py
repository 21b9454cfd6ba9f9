# The live preview's loop timed in Blender's window: the default figure imported, the
# live preview started on a folder, then the hair moved TURNS times, one move every few
# seconds, from a bpy.app.timers timer as a person's edit comes. For each move it writes
# a line to OUT: the move's time, when Blender told of the change, when the export
# started, when its files were renamed into place, when it ended (the verdict included),
# all on time.monotonic()'s clock, and the hair's box as scene-preview reports it.
# scripts/lib/bench_live_preview.sh stamps scene-preview's output on the same clock and
# finds the report of each new box in it.
# Arguments: OUT DEFAULTS FOLDER TURNS
import os
import sys
import time

import bpy

sys.path.insert(0, os.environ["SCENE_FIGURE_DIR"])
import scene_figure  # noqa: E402
from scene_figure import figure_export, live_preview, mesh_text  # noqa: E402

scene_figure.register()
out, defaults, folder, turns = sys.argv[sys.argv.index("--") + 1:]
turns = int(turns)
live = live_preview.live
SETTLE_SECONDS = 2.0  # between a move's export and the next move
GIVE_UP_SECONDS = 5.0  # a move with no export by then is written as missed

# When the last export's files were renamed into place.
renamed = [0.0]
write_whole_files = figure_export.write_whole_files


def timed_write(directory, files):
    write_whole_files(directory, files)
    renamed[0] = time.monotonic()


figure_export.write_whole_files = timed_write
state = {"turn": 0, "moved": None}
lines = []


def hair_box():
    with open(os.path.join(folder, "pop_hair.x"), "rb") as f:
        ys = [p[1] for p in mesh_text.read_mesh(f, "pop_hair.x").positions]
    return "y %g to %g" % (min(ys), max(ys))


def finish(why):
    with open(out, "w") as f:
        f.write("".join(lines))
        f.write("end: %s\n" % why)
    bpy.ops.wm.quit_blender()


def step():
    if state["moved"] is None:
        if state["turn"] == turns:
            finish("done")
            return None
        state["exports"] = live.exports
        # Up and down by turns, so that every export gives a box the one before did not.
        bpy.data.objects["hair"].location.z += 0.05 if state["turn"] % 2 == 0 else -0.05
        state["moved"] = time.monotonic()
        return 0.01
    waited = time.monotonic() - state["moved"]
    if live.exports == state["exports"] and live.due is None and waited > GIVE_UP_SECONDS:
        lines.append("missed %.6f\n" % state["moved"])
    elif live.exports == state["exports"]:
        return 0.01
    else:
        ended = live.exported[-1] + live.export_seconds
        lines.append("move %.6f changed %.6f exported %.6f renamed %.6f ended %.6f box %s\n" % (
            state["moved"], live.changed[-1], live.exported[-1], renamed[0], ended, hair_box()))
    state["moved"] = None
    state["turn"] += 1
    return SETTLE_SECONDS


def start():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    if bpy.ops.import_scene.scene_figure(directory=defaults) != {"FINISHED"}:
        finish("the default figure was not imported")
        return None
    if bpy.ops.scene_figure.live_preview(directory=folder) != {"FINISHED"} or live.process is None:
        finish("the live preview did not start: %s" % live.state)
        return None
    print("live preview: %s" % live.program, flush=True)
    bpy.app.timers.register(step, first_interval=3.0)  # the preview's window opens first
    return None


bpy.app.timers.register(start, first_interval=1.0)
