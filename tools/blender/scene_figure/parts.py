# The figure's parts (figure_parts.py, which the build writes from the figure's table),
# the programs that came with the add-on, and scene-check's verdict on a folder.
import os
import shutil
import subprocess

from .figure_parts import PARTS  # noqa: F401  (part, mesh file, picture file, picture size)

CHECK_SECONDS = 60


def _program_folders():
    """(what, folder) in the order they are looked in: beside the add-on's own folder
    (a zip unpacked where its programs are, as the Windows zip is, or the build's staged
    add-on beside bin/), then the folders the build recorded."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = [("beside the add-on", here), ("beside the add-on", os.path.join(os.path.dirname(here), "bin"))]
    try:
        from .program_places import PROGRAM_FOLDERS
        folders.extend(PROGRAM_FOLDERS)
    except ImportError:  # the add-on run from its sources
        pass
    return folders


def find_program(name):
    """(path, where it came from) of the program that came with the add-on, else of the
    PATH's; (None, why) when there is none."""
    suffix = ".exe" if os.name == "nt" else ""
    for what, folder in _program_folders():
        path = os.path.join(folder, name + suffix)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path, what
    path = shutil.which(name)
    if path is not None:
        return path, "from the PATH"
    return None, "%s came with no installation of the add-on and is not on the PATH" % name


def scene_check_verdict(directory):
    """(exit code, last line, whole report, program and where it came from) of scene-check
    on the folder, or None when there is no scene-check."""
    program, where = find_program("scene-check")
    if program is None:
        return None
    try:
        run = subprocess.run([program, directory], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=CHECK_SECONDS)
    except (OSError, subprocess.TimeoutExpired) as error:
        return (-1, "scene-check did not run: %s" % error, "", program, where)
    report = run.stdout.decode("utf-8", "replace")
    lines = [line for line in report.splitlines() if line.strip()]
    return (run.returncode, lines[-1] if lines else "scene-check said nothing", report, program, where)
