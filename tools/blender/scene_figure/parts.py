# The figure's parts (figure_parts.py, which the build writes from the figure's table),
# and scene-check's verdict on a folder.
import shutil
import subprocess

from .figure_parts import PARTS  # noqa: F401  (part, mesh file, picture file, picture size)

CHECK_SECONDS = 60


def scene_check_verdict(directory):
    """(exit code, last line, whole report) of scene-check on the folder, or None when
    scene-check is not on the PATH."""
    program = shutil.which("scene-check")
    if program is None:
        return None
    try:
        run = subprocess.run([program, directory], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=CHECK_SECONDS)
    except (OSError, subprocess.TimeoutExpired) as error:
        return (-1, "scene-check did not run: %s" % error, "")
    report = run.stdout.decode("utf-8", "replace")
    lines = [line for line in report.splitlines() if line.strip()]
    return (run.returncode, lines[-1] if lines else "scene-check said nothing", report)
