# The arm swing's tear: the share of the body's area in triangles whose edges the swing
# stretches past 1.5 times their length, at the swing's two extremes and its middle. The
# same measure as scene-convert's and scene-check's, step for step: the scene's scaling,
# then the arm swing's rotation about the shoulder pivots, each value rounded to single
# precision where the program stores it.
import math

from . import mesh_text
from .figure_parts import (ARM_HEIGHT, ARM_LEFT_PIVOT_X, ARM_PIVOT_Y, ARM_RIGHT_PIVOT_X, ARM_SIDE, SCALE,
                           TEAR_ANGLES, TEAR_STRETCH, TEAR_WARNING, VERTICAL_OFFSET)

try:
    import numpy
except ImportError:  # a Blender built without it: the same values, more slowly
    numpy = None

f32 = mesh_text.to_float32
SWING_ANGLES = TEAR_ANGLES  # radians below the rest pose: the extremes and the middle
STRETCH_LIMIT = TEAR_STRETCH
# The swing's angle is MEAN_ANGLE + AMPLITUDE sin t (the program's arm swing).
MEAN_ANGLE, AMPLITUDE = 0.8, 0.3
TEAR_WARNING_SHARE = TEAR_WARNING  # above this share of the body the export warns


def scene_positions(positions):
    """File units to scene units, as the program scales a part at start-up."""
    scale = f32(SCALE)
    return [(f32(x * scale), f32(f32(y + VERTICAL_OFFSET) * scale), f32(z * scale)) for x, y, z in positions]


def in_arms(x, y):
    """True for a vertex (scene units) that the swing turns: strict, in double."""
    return y > ARM_HEIGHT and abs(x) > ARM_SIDE


def pose_for(angle):
    """(sin, cos) of the pose the program swings to at the phase where its angle is this
    one: the phase held as a float, then the angle and its sine and cosine, each as the
    program stores them."""
    # (0.5 - 0.8) / 0.3 and (1.1 - 0.8) / 0.3 come out a hair past -1 and 1 in double,
    # where asin has no value: held to them, the phases are the swing's ends.
    t = f32(math.asin(max(-1.0, min(1.0, (angle - MEAN_ANGLE) / AMPLITUDE))))
    a = f32(AMPLITUDE * math.sin(t) + MEAN_ANGLE)
    return f32(math.sin(a)), f32(math.cos(a))


def swung(rest, angle):
    """The positions of the pose at angle, from the rest positions in scene units."""
    s, c = pose_for(angle)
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


def moved_vertices(positions):
    """For each vertex (file units), whether the swing moves it in some pose."""
    if numpy is not None and positions:
        rest, poses = _posed_numpy(positions)
        moved = numpy.zeros(len(rest), dtype=bool)
        for pose in poses:
            moved |= (pose[:, 0] != rest[:, 0]) | (pose[:, 1] != rest[:, 1])
        return moved.tolist()
    rest = scene_positions(positions)
    poses = [swung(rest, angle) for angle in SWING_ANGLES]
    return [any(pose[i][:2] != rest[i][:2] for pose in poses) for i in range(len(rest))]


def _posed_numpy(positions):
    """The rest positions in scene units and the three poses, with numpy: every step the
    same IEEE operation on the same values as the program's, each stored value rounded to
    single precision as the program stores it."""
    np = numpy
    f = np.float32
    p = np.asarray(positions, dtype=np.float64).reshape(-1, 3)
    scale = float(f32(SCALE))
    x = (p[:, 0] * scale).astype(f).astype(np.float64)
    y = ((p[:, 1] + VERTICAL_OFFSET).astype(f).astype(np.float64) * scale).astype(f).astype(np.float64)
    z = (p[:, 2] * scale).astype(f).astype(np.float64)
    rest = np.stack([x, y, z], axis=1)
    moving = (y > ARM_HEIGHT) & (np.abs(x) > ARM_SIDE)
    left = x < 0.0
    pivot_x = np.where(left, ARM_LEFT_PIVOT_X, ARM_RIGHT_PIVOT_X)
    dx = (x - pivot_x).astype(f).astype(np.float64)
    dy = (y - ARM_PIVOT_Y).astype(f).astype(np.float64)
    poses = []
    for angle in SWING_ANGLES:
        s, c = pose_for(angle)
        sigma = np.where(left, s, -s)
        x2 = ((c * dx - sigma * dy).astype(f).astype(np.float64) + pivot_x).astype(f).astype(np.float64)
        y2 = ((sigma * dx + c * dy).astype(f).astype(np.float64) + ARM_PIVOT_Y).astype(f).astype(np.float64)
        poses.append(np.stack([np.where(moving, x2, x), np.where(moving, y2, y), z], axis=1))
    return rest, poses


def _tear_share_numpy(positions, triangles):
    np = numpy
    rest, poses = _posed_numpy(positions)
    t = np.asarray(triangles, dtype=np.int64).reshape(-1, 3)
    t = t[(t < len(rest)).all(axis=1)]
    e1 = rest[t[:, 1]] - rest[t[:, 0]]
    e2 = rest[t[:, 2]] - rest[t[:, 0]]
    cx = e1[:, 1] * e2[:, 2] - e1[:, 2] * e2[:, 1]
    cy = e1[:, 2] * e2[:, 0] - e1[:, 0] * e2[:, 2]
    cz = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]
    area = 0.5 * np.sqrt(cx * cx + cy * cy + cz * cz)

    def length(q, a, b):
        d = q[a] - q[b]
        return np.sqrt(d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1] + d[:, 2] * d[:, 2])

    torn = np.zeros(len(t), dtype=bool)
    for k in range(3):
        a, b = t[:, k], t[:, (k + 1) % 3]
        rest_length = length(rest, a, b)
        for pose in poses:
            torn |= (rest_length > 0.0) & (length(pose, a, b) > STRETCH_LIMIT * rest_length)
    # Added one by one in the triangles' order, as the program adds them.
    total = sum(area.tolist())
    return sum(area[torn].tolist()) / total if total > 0.0 else 0.0


def tear_share(positions, triangles):
    """The share (0 to 1) of the body's rest area in triangles that an edge of theirs,
    stretched past 1.5 times its rest length in any of the three poses, tears; 0 for a
    body without area. positions in file units."""
    if numpy is not None and positions:
        return _tear_share_numpy(positions, triangles)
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
