# The arm swing's tear: the share of the body's area in triangles whose edges the swing
# stretches past 1.5 times their length, at the swing's two extremes and its middle. The
# same measure as scene-convert's and scene-check's, step for step: the scene's scaling,
# then the arm swing's rotation about the shoulder pivots, each value rounded to single
# precision where the program stores it.
import math

from . import mesh_text
from .figure_parts import (ARM_HEIGHT, ARM_LEFT_PIVOT_X, ARM_PIVOT_Y, ARM_RIGHT_PIVOT_X, ARM_SIDE, SCALE,
                           VERTICAL_OFFSET)

f32 = mesh_text.to_float32
SWING_ANGLES = (0.5, 0.8, 1.1)  # radians below the rest pose: the extremes and the middle
STRETCH_LIMIT = 1.5
TEAR_WARNING_SHARE = 0.02  # above this share of the body the export warns


def scene_positions(positions):
    """File units to scene units, as the program scales a part at start-up."""
    scale = f32(SCALE)
    return [(f32(x * scale), f32(f32(y + VERTICAL_OFFSET) * scale), f32(z * scale)) for x, y, z in positions]


def in_arms(x, y):
    """True for a vertex (scene units) that the swing turns: strict, in double."""
    return y > ARM_HEIGHT and abs(x) > ARM_SIDE


def swung(rest, angle):
    """The positions of the pose at angle, from the rest positions in scene units."""
    a = f32(angle)
    s, c = f32(math.sin(a)), f32(math.cos(a))
    out = []
    for x, y, z in rest:
        if in_arms(x, y):
            pivot_x, sigma = (ARM_LEFT_PIVOT_X, s) if x < 0.0 else (ARM_RIGHT_PIVOT_X, -s)
            dx = f32(x - pivot_x)
            dy = f32(y - ARM_PIVOT_Y)
            x2 = f32(f32(c * dx - sigma * dy) + pivot_x)
            y2 = f32(f32(sigma * dx + c * dy) + ARM_PIVOT_Y)
            out.append((x2, y2, z))
        else:
            out.append((x, y, z))
    return out


def _length(a, b):
    return math.sqrt((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2)


def _area(a, b, c):
    u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
    v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
    cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    return 0.5 * math.sqrt(cross[0] ** 2 + cross[1] ** 2 + cross[2] ** 2)


def tear_share(positions, triangles):
    """The share (0 to 1) of the body's rest area in triangles that an edge of theirs,
    stretched past 1.5 times its rest length in any of the three poses, tears; 0 for a
    body without area. positions in file units."""
    rest = scene_positions(positions)
    moving = [in_arms(x, y) for x, y, _ in rest]
    poses = [swung(rest, angle) for angle in SWING_ANGLES]
    torn_edges = {}
    total = torn = 0.0
    for triangle in triangles:
        if max(triangle) >= len(rest):
            continue
        area = _area(*(rest[i] for i in triangle))
        total += area
        broken = False
        for k in range(3):
            a, b = triangle[k], triangle[(k + 1) % 3]
            if moving[a] == moving[b] and not moving[a]:
                continue  # an edge of two resting vertices keeps its length
            key = (a, b) if a < b else (b, a)
            stretched = torn_edges.get(key)
            if stretched is None:
                length = _length(rest[a], rest[b])
                stretched = length > 0.0 and any(
                    _length(pose[a], pose[b]) > STRETCH_LIMIT * length for pose in poses)
                torn_edges[key] = stretched
            if stretched:
                broken = True
                break
        if broken:
            torn += area
    return torn / total if total > 0.0 else 0.0
