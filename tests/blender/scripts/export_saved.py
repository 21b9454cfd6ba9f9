# Exports the figure of the .blend Blender was opened with. Arguments: OUT
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import figure_case  # noqa: E402

(out,) = figure_case.arguments()
result, messages = figure_case.export(out)
assert result == {"FINISHED"}, messages
