#!/usr/bin/env python3
"""The demo level's readable sources, generated: model and clip descriptions
for the model file tool (zmm_write), the terrain map, the textures and the
sounds. Everything is drawn from the few lines of arithmetic below; nothing is
copied from elsewhere. build.sh runs this and then the tools.

    python3 demo/sources/make_demo.py OUTDIR LEVEL
        OUTDIR  where the descriptions go (demo/sources/models)
        LEVEL   the project folder (demo/Level): the map, textures and sounds

Lengths are inches, z is up. The level, seen from above:
    the house stands at the origin, 20 x 15 feet, its door in the south
    wall (x 20..70) and its window in the west wall; the campfire burns at
    (260, -240); the sign stands at (-450, -330) beside the path from the
    main camera's start (-650, -850); the guard patrols east of the house;
    the medkit lies on the house floor.
"""
import math
import os
import random
import struct
import sys
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_terrain  # noqa: E402  (the terrain's height function)

# ---------------------------------------------------------------------------
# Description writer


class Desc:
    """The value lines of one model or clip description."""

    def __init__(self, head):
        self.lines = ["# " + h for h in head]

    def c(self, text):
        self.lines.append("# " + text)

    def s(self, text):
        self.lines.append("str " + text)

    def i(self, n):
        self.lines.append("int %d" % n)

    def f(self, x):
        self.lines.append("float %s" % num(x))

    def v3(self, p):
        self.lines.append("vec3 %s %s %s" % tuple(num(x) for x in p))

    def v2(self, p):
        self.lines.append("vec2 %s %s" % tuple(num(x) for x in p))

    def i3(self, t):
        self.lines.append("int3 %d %d %d" % tuple(t))

    def col(self, rgb):
        self.lines.append("colour %d %d %d" % tuple(rgb))

    def m3(self, m):
        self.lines.append("matrix3 " + " ".join(num(x) for x in m))

    def m4(self, m):
        self.lines.append("matrix " + " ".join(num(x) for x in m))

    def save(self, path):
        with open(path, "w", newline="\n") as out:
            out.write("\n".join(self.lines) + "\n")


def num(x):
    if abs(x - round(x)) < 1e-6:
        return "%d" % round(x)
    return ("%.4f" % x).rstrip("0")


class Mesh:
    """Vertices, faces and texture points of one object, one material."""

    def __init__(self):
        self.v = []
        self.f = []
        self.uv = []
        self.smooth = []

    def quad(self, a, b, c, d, uv=((0, 0), (1, 0), (1, 1), (0, 1)), group=1):
        """A quad a b c d, counter-clockwise seen from its front."""
        base = len(self.v)
        self.v += [a, b, c, d]
        self.uv += list(uv)
        self.f += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
        self.smooth += [group, group]

    def tri(self, a, b, c, uv=((0, 0), (1, 0), (0.5, 1)), group=1):
        base = len(self.v)
        self.v += [a, b, c]
        self.uv += list(uv)
        self.f.append((base, base + 1, base + 2))
        self.smooth.append(group)

    def box(self, lo, hi, tile=None):
        """An axis-aligned box, faces outward; texture tiles every `tile`."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi

        def uv(w, h):
            if not tile:
                return ((0, 0), (1, 0), (1, 1), (0, 1))
            return ((0, 0), (w / tile, 0), (w / tile, h / tile), (0, h / tile))

        dx, dy, dz = x1 - x0, y1 - y0, z1 - z0
        self.quad((x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1), uv(dx, dz), 1)  # -y
        self.quad((x1, y1, z0), (x0, y1, z0), (x0, y1, z1), (x1, y1, z1), uv(dx, dz), 2)  # +y
        self.quad((x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1), uv(dy, dz), 3)  # +x
        self.quad((x0, y1, z0), (x0, y0, z0), (x0, y0, z1), (x0, y1, z1), uv(dy, dz), 4)  # -x
        self.quad((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1), uv(dx, dy), 5)  # top
        self.quad((x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0), uv(dx, dy), 6)  # bottom

    def wall(self, axis, at, facing, u0, u1, z0, z1, tile):
        """A vertical quad on x = at (axis 'x') or y = at (axis 'y'), spanning
        u0..u1 along the other axis, facing +1 or -1 along its axis."""
        def p(u, z):
            return (at, u, z) if axis == "x" else (u, at, z)
        a, b = (u0, u1)
        # Counter-clockwise from the front: which end comes first depends on
        # the side it faces.
        if (axis == "y") == (facing < 0):
            first, second = a, b
        else:
            first, second = b, a
        uv = ((first / tile, z0 / tile), (second / tile, z0 / tile),
              (second / tile, z1 / tile), (first / tile, z1 / tile))
        self.quad(p(first, z0), p(second, z0), p(second, z1), p(first, z1), uv)

    def moved(self, dx, dy, dz):
        m = Mesh()
        m.v = [(x + dx, y + dy, z + dz) for x, y, z in self.v]
        m.f, m.uv, m.smooth = list(self.f), list(self.uv), list(self.smooth)
        return m


def material(d, diffuse, opacity=1.0, texture=None, two_sided=False, matid=0, specular=None):
    d.s("MATERIALS")
    d.s("BEGIN_MATERIAL")
    d.s("DIFFUSE")
    d.col(diffuse)
    d.s("OPACITY")
    d.f(opacity)
    d.s("MATID")
    d.i(matid)
    if two_sided:
        d.s("TWO_SIDED")
        d.i(1)
    if texture:
        d.s("DIFFUSE_MAP_NAME")
        d.s(texture)
    d.s("END_MATERIAL")
    d.s("END_MATERIALS")


def obj(d, name, mesh, mat, pivot=(0, 0, 0), parent=None, rest=None, smooth=True):
    """One object block. `rest` is the rest translation: vertices are then
    given relative to it (rigid parts of a jointed model)."""
    d.s("BEGIN_OBJECT")
    d.s("NAME")
    d.s(name)
    d.s("PIVOT_POINT")
    d.v3(pivot)
    if parent is not None:
        d.s("PARENT")
        d.i(parent)
    if mat:
        material(d, **mat)
    d.s("VERTEX_DATA")
    if rest is not None:
        d.s("REST_MATRIX")
        d.m4((1, 0, 0, 0, 1, 0, 0, 0, 1) + tuple(rest))
    d.s("VERTICES")
    d.i(len(mesh.v))
    for p in mesh.v:
        d.v3(p)
    d.s("FACES")
    d.i(len(mesh.f))
    for t in mesh.f:
        d.i3(t)
    if smooth and mesh.f:
        d.s("SMOOTH_GROUPS")
        for g in mesh.smooth:
            d.i(g)
    if mat and mat.get("texture") and mesh.f:
        d.s("TEXTURE_VERTICES")
        d.i(len(mesh.uv))
        for t in mesh.uv:
            d.v2(t)
        d.s("TEXTURE_FACES")
        for t in mesh.f:
            d.i3(t)
    d.s("END_VERTEX_DATA")
    d.s("END_OBJECT")


def bone(d, name, pivot, parent):
    d.s("BEGIN_OBJECT")
    d.s("NAME")
    d.s(name)
    d.s("PIVOT_POINT")
    d.v3(pivot)
    d.s("PARENT")
    d.i(parent)
    d.s("VERTEX_DATA")
    d.s("BONE")
    d.s("REST_MATRIX")
    d.m4((1, 0, 0, 0, 1, 0, 0, 0, 1) + tuple(pivot))
    d.s("VERTICES")
    d.i(0)
    d.s("FACES")
    d.i(0)
    d.s("END_VERTEX_DATA")
    d.s("END_OBJECT")


def model_head(d, kind, name, extra=()):
    d.s("ZMODEL")
    d.s("4.2")
    d.s(kind)
    d.s(name.lower())
    d.s(name)
    for line in extra:
        line(d)
    d.s("OBJECTS")


def script_only(d):
    """No instance of the template itself: its script's "create" lines
    place the actors."""
    d.c("script only: the actor script's create lines place its actors")
    d.s("SCRIPT_ONLY")
    d.s("1")


def model_tail(d):
    d.s("END_OBJECTS")
    d.s("END_GEOMETRY")
    d.s("END_FILE")


# ---------------------------------------------------------------------------
# Rotations for clip keys (three column vectors)


def rot_x(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return (1, 0, 0, 0, c, s, 0, -s, c)


def rot_z(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return (c, s, 0, -s, c, 0, 0, 0, 1)


IDENTITY3 = rot_x(0)


def clip(path, head, name, kind, repeat, frames, tracks, speed=None):
    """tracks: list of (object name, [(frame, rotation3, position)])."""
    d = Desc(head)
    d.s("ZANIMATION")
    d.f(4.2)
    d.s("TYPE")
    d.s(kind)
    d.s("REPEAT")
    d.s(repeat)
    d.s("FRAMES")
    d.i(frames)
    d.s("NAME")
    d.s(name)
    if speed is not None:
        d.s("SPEED")
        d.f(speed)
    d.s("OBJECTS")
    d.c("keys of a child are relative to its parent")
    for objname, keys in tracks:
        d.s("BEGIN_OBJECT")
        d.s("NAME")
        d.s(objname)
        d.s("ANIMATION_DATA")
        d.s("ROTATION_KEYS")
        d.i(len(keys))
        for frame, r, _ in keys:
            d.i(frame)
            d.m3(r)
        d.s("POSITION_KEYS")
        d.i(len(keys))
        for frame, _, p in keys:
            d.i(frame)
            d.v3(p)
        d.s("END_ANIMATION")
        d.s("END_OBJECT")
    d.s("END_OBJECTS")
    d.s("END_ANIMATION")
    d.s("END_FILE")
    d.save(path)


# ---------------------------------------------------------------------------
# Structures: the house, the campfire's ring of stones and logs


def house(out):
    d = Desc(["The demo's house: 20 x 15 feet at the origin, brick walls with a",
              "doorway in the south wall (x 20..70) and a window in the west wall,",
              "a plank floor, a pitched roof and a glazed window. Made by make_demo.py;",
              "build.sh writes it in binary form to models/structures/house.zmm."])
    model_head(d, "STRUCTURE", "House", [lambda d: (d.c("walkers and the camera stop at its faces"),
                                                      d.s("COLLISIONS"), d.i(1), d.i(1))])
    walls = Mesh()
    T = 100.0
    # South wall (y = -90) with the doorway, seen from outside (-y) and in.
    for facing, y in ((-1, -90), (1, -90)):
        walls.wall("y", y, facing, -120, 20, 0, 100, T)
        walls.wall("y", y, facing, 70, 120, 0, 100, T)
        walls.wall("y", y, facing, 20, 70, 85, 100, T)
    # North wall, both sides.
    for facing in (1, -1):
        walls.wall("y", 90, facing, -120, 120, 0, 100, T)
    # East wall and its gable, both sides.
    for facing in (1, -1):
        walls.wall("x", 120, facing, -90, 90, 0, 100, T)
    walls.tri((120, -90, 100), (120, 90, 100), (120, 0, 150), ((0, 1), (1.8, 1), (0.9, 1.5)), 3)
    walls.tri((120, 90, 100), (120, -90, 100), (120, 0, 150), ((0, 1), (1.8, 1), (0.9, 1.5)), 3)
    # West wall with the window (y -40..40, z 40..80), and its gable.
    for facing in (-1, 1):
        walls.wall("x", -120, facing, -90, 90, 0, 40, T)
        walls.wall("x", -120, facing, -90, 90, 80, 100, T)
        walls.wall("x", -120, facing, -90, -40, 40, 80, T)
        walls.wall("x", -120, facing, 40, 90, 40, 80, T)
    walls.tri((-120, 90, 100), (-120, -90, 100), (-120, 0, 150), ((0, 1), (1.8, 1), (0.9, 1.5)), 4)
    walls.tri((-120, -90, 100), (-120, 90, 100), (-120, 0, 150), ((0, 1), (1.8, 1), (0.9, 1.5)), 4)
    obj(d, "walls", walls, dict(diffuse=(200, 190, 170), texture="bricks.tga"))

    floor = Mesh()
    floor.quad((-120, -90, 1), (120, -90, 1), (120, 90, 1), (-120, 90, 1),
               ((0, 0), (2.4, 0), (2.4, 1.8), (0, 1.8)))
    obj(d, "floor", floor, dict(diffuse=(170, 130, 90), texture="wood.jpg"))

    roof = Mesh()
    roof.quad((-130, -100, 95), (130, -100, 95), (130, 0, 150), (-130, 0, 150),
              ((0, 0), (2.6, 0), (2.6, 1.14), (0, 1.14)), 1)
    roof.quad((130, 100, 95), (-130, 100, 95), (-130, 0, 150), (130, 0, 150),
              ((0, 0), (2.6, 0), (2.6, 1.14), (0, 1.14)), 2)
    d.c("seen from below the eaves too")
    obj(d, "roof", roof, dict(diffuse=(150, 60, 40), texture="wood.jpg", two_sided=True), pivot=(0, 0, 120))

    pane = Mesh()
    pane.quad((-120, 40, 40), (-120, -40, 40), (-120, -40, 80), (-120, 40, 80))
    d.c("the window: frame and glass from the picture's own alpha, blended because")
    d.c("the textures script names glass.png (an opacity below 0.95 would draw")
    d.c("one flat colour instead of the picture)")
    obj(d, "window", pane, dict(diffuse=(180, 220, 255), texture="glass.png", two_sided=True),
        pivot=(-120, 0, 60))
    model_tail(d)
    d.save(os.path.join(out, "house.txt"))


FIRE_AT = (260.0, -240.0)


def ground(x, y):
    return make_terrain.height(x, y)


def campfire(out):
    fx, fy = FIRE_AT
    gz = ground(fx, fy)
    d = Desc(["The campfire: a ring of eight stones around three logs, at",
              "(%g, %g) on the ground. Its flames are particles (world script)." % (fx, fy)])
    model_head(d, "STRUCTURE", "Campfire")
    stones = Mesh()
    for k in range(8):
        a = k * math.pi / 4
        cx, cy = fx + 22 * math.cos(a), fy + 22 * math.sin(a)
        stones.box((cx - 5, cy - 5, gz - 1), (cx + 5, cy + 5, gz + 6))
    obj(d, "stones", stones, dict(diffuse=(140, 140, 135), texture="stone.tga"))
    logs = Mesh()
    for k in range(3):
        a = k * math.pi / 3
        ux, uy = math.cos(a), math.sin(a)
        px, py = -uy, ux
        # A log 36 long, 5 thick, lying across the centre.
        pts = []
        for sx in (-18, 18):
            for sp, sz in ((-2.5, 0), (2.5, 0), (2.5, 5), (-2.5, 5)):
                pts.append((fx + ux * sx + px * sp, fy + uy * sx + py * sp, gz + 1 + sz + k * 1.5))
        a0, a1, a2, a3, b0, b1, b2, b3 = pts
        logs.quad(a0, a1, b1, b0)
        logs.quad(a1, a2, b2, b1)
        logs.quad(a2, a3, b3, b2)
        logs.quad(a3, a0, b0, b3)
        logs.quad(a3, a2, a1, a0)
        logs.quad(b0, b1, b2, b3)
    obj(d, "logs", logs, dict(diffuse=(110, 70, 40), texture="wood.jpg"))
    model_tail(d)
    d.save(os.path.join(out, "campfire.txt"))


def signpost(out):
    x, y = SIGN_AT
    gz = ground(x, y)
    d = Desc(["The sign's two posts; the lettering is sign.zmm (tools/text_sign_write)."])
    model_head(d, "STRUCTURE", "Signpost")
    posts = Mesh()
    ux, uy = math.cos(math.radians(SIGN_TURN)), math.sin(math.radians(SIGN_TURN))
    for side in (-125, 125):
        cx, cy = x + ux * side, y + uy * side
        posts.box((cx - 3, cy - 3, gz - 2), (cx + 3, cy + 3, gz + 70), tile=40)
    obj(d, "posts", posts, dict(diffuse=(120, 80, 50), texture="wood.jpg"))
    model_tail(d)
    d.save(os.path.join(out, "signpost.txt"))


SIGN_AT = (-450.0, -330.0)
SIGN_TURN = -21.0  # degrees about z: the lettering faces the main camera's start
SIGN_HEIGHT = 2.5  # the text tool's height factor: capitals about 36 inches


def sign_arguments(out):
    """The text tool's arguments for the lettering, beside the posts."""
    x, y = SIGN_AT
    with open(os.path.join(out, "sign_args.txt"), "w", newline="\n") as f:
        f.write("--line VELMORA --height %g --depth 12 --turn %g --at %g %g %.1f --colour 235 200 80\n"
                % (SIGN_HEIGHT, SIGN_TURN, x, y, ground(x, y) + 62))


# ---------------------------------------------------------------------------
# Actors


def skydome(out):
    d = Desc(["The sky dome: a half sphere of radius 1800 seen from inside,",
              "drawn around the camera (actor script word skydome)."])
    model_head(d, "ACTOR", "Skydome", [script_only])
    m = Mesh()
    R, seg, rings = 1800.0, 16, 6
    # One grid of shared corners, wrapping round, in one smoothing group:
    # the light then shades the dome gradually instead of face by face.
    for r in range(rings + 1):
        e = math.radians(-8 + r * 98.0 / rings)
        for k in range(seg):
            a = 2 * math.pi * k / seg
            m.v.append((R * math.cos(e) * math.cos(a), R * math.cos(e) * math.sin(a), R * math.sin(e)))
            m.uv.append((k / seg, r / rings))

    def at(r, k):
        return r * seg + k % seg
    for r in range(rings):
        for k in range(seg):
            # Inward: clockwise seen from outside.
            a, b, c, q = at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)
            m.f += [(a, b, c), (a, c, q)]
            m.smooth += [1, 1]
    obj(d, "dome", m, dict(diffuse=(255, 255, 255), texture="sky.tga", two_sided=True))
    model_tail(d)
    d.save(os.path.join(out, "skydome.txt"))


def door(out):
    d = Desc(["The house's door: a plank panel 50 wide and 85 high hinged at its",
              "west edge (the model's origin); created at (20, -90, 0.5) in the doorway.",
              "Its clip Open turns it 100 degrees inward."])
    model_head(d, "ACTOR", "Door", [script_only])
    m = Mesh()
    m.box((0, -1.5, 0), (50, 1.5, 85), tile=50)
    obj(d, "panel", m, dict(diffuse=(150, 100, 60), texture="wood.jpg"))
    model_tail(d)
    d.save(os.path.join(out, "door.txt"))
    clip(os.path.join(out, "door_open.txt"), ["Door: Open, once, two thirds of a second."],
         "Open", "GENERIC", "SINGLE", 21,
         [("panel", [(0, IDENTITY3, (0, 0, 0)), (10, rot_z(50), (0, 0, 0)), (20, rot_z(100), (0, 0, 0))])])


def medkit(out):
    d = Desc(["The medkit: a white case with a red cross, 14 x 10 x 6, on the",
              "house floor. A click takes it into the inventory."])
    model_head(d, "ACTOR", "Medkit", [script_only])
    m = Mesh()
    m.box((-7, -5, 0), (7, 5, 6))
    obj(d, "case", m, dict(diffuse=(255, 255, 255), texture="medkit.tga"))
    model_tail(d)
    d.save(os.path.join(out, "medkit.txt"))


def screen(out):
    d = Desc(["The screen on the house's north wall, inside: a dark frame and a",
              "4:3 picture that plays screen.mkv (actor script word videotexture)."])
    model_head(d, "ACTOR", "Screen", [script_only])
    frame = Mesh()
    frame.box((-34, -3, 0), (34, 0, 52))
    obj(d, "frame", frame, dict(diffuse=(30, 30, 34)))
    pic = Mesh()
    # Faces -y, into the room.
    pic.quad((-30, -3.2, 4), (30, -3.2, 4), (30, -3.2, 48), (-30, -3.2, 48))
    obj(d, "picture", pic, dict(diffuse=(255, 255, 255), texture="screen_idle.tga"))
    model_tail(d)
    d.save(os.path.join(out, "screen.txt"))


# A figure of rigid parts: hips (root), torso, head, two legs, two arms.
# (name, parent index, joint, box lo, box hi relative to the joint, colour)
def figure_parts(tunic, trousers, skin, helmet):
    return [
        ("Hips", -1, (0, 0, 34), (-7, -4, -4), (7, 4, 4), trousers),
        ("Torso", 0, (0, 0, 38), (-9, -5, 0), (9, 5, 22), tunic),
        ("Head", 1, (0, 0, 60), (-5, -5, 0), (5, 5, 11), skin),
        ("Helmet", 2, (0, 0, 68), (-6, -6, 0), (6, 6, 5), helmet),
        ("LegL", 0, (-4, 0, 32), (-3, -3, -32), (3, 3, 0), trousers),
        ("LegR", 0, (4, 0, 32), (-3, -3, -32), (3, 3, 0), trousers),
        ("ArmL", 1, (-12, 0, 58), (-2.5, -2.5, -24), (2.5, 2.5, 0), tunic),
        ("ArmR", 1, (12, 0, 58), (-2.5, -2.5, -24), (2.5, 2.5, 0), tunic),
    ]


def figure(out, name, head, parts, extra=None):
    d = Desc(head + ["Objects, in file order (PARENT indexes this list): " +
                     ", ".join("%d %s" % (k, p[0]) for k, p in enumerate(parts)),
                     "Each part's vertices are given from its joint (its rest matrix)."])
    model_head(d, "ACTOR", name, [script_only])
    for pname, parent, joint, lo, hi, colour in parts:
        m = Mesh()
        m.box(lo, hi)
        obj(d, pname, m, dict(diffuse=colour), pivot=joint, parent=parent, rest=joint)
    if extra:
        for pname, parent, joint, mesh, mat in extra:
            obj(d, pname, mesh, mat, pivot=joint, parent=parent, rest=joint)
    model_tail(d)
    d.save(os.path.join(out, name.lower() + ".txt"))


def local(parts, extra=()):
    """Each part's position relative to its parent's joint, as clip keys give it."""
    joints = [p[2] for p in parts] + [e[2] for e in extra]
    parents = [p[1] for p in parts] + [e[1] for e in extra]
    names = [p[0] for p in parts] + [e[0] for e in extra]
    rel = []
    for k, j in enumerate(joints):
        p = parents[k]
        base = joints[p] if p >= 0 else (0, 0, 0)
        rel.append((names[k], (j[0] - base[0], j[1] - base[1], j[2] - base[2])))
    return rel


def figure_clip(out, prefix, parts, extra, name, kind, repeat, frames, swing, speed=None, head=""):
    """swing: part name -> list of (frame, degrees about x) keys; others rest."""
    tracks = []
    key_frames = sorted({f for keys in swing.values() for f, _ in keys} | {0, frames - 1})
    for pname, pos in local(parts, extra):
        keys = dict(swing.get(pname, []))
        track = []
        for f in key_frames:
            if f in keys:
                deg = keys[f]
            else:
                # Hold the nearest earlier key (or rest).
                earlier = [k for k in sorted(keys) if k <= f]
                deg = keys[earlier[-1]] if earlier else 0.0
            track.append((f, rot_x(deg), pos))
        tracks.append((pname, track))
    clip(os.path.join(out, "%s_%s.txt" % (prefix, name.lower())), [head or "%s: %s" % (prefix, name)],
         name, kind, repeat, frames, tracks, speed)


def guard(out):
    parts = figure_parts((70, 80, 120), (50, 50, 60), (220, 180, 150), (150, 150, 160))
    spear = Mesh()
    spear.box((-1, -1, -30), (1, 1, 40))
    spear.box((-2, -2, 40), (2, 2, 48))
    extra = [("Spear", 7, (12, -4, 36), spear, dict(diffuse=(160, 150, 140)))]
    figure(out, "Guard", ["The guard: an NPC in blue that patrols east of the house and",
                          "turns on the player who comes near. Clips: Idle, Walk, Attack."],
           parts, extra)
    walk = {"LegL": [(0, 25), (15, -25), (30, 25)], "LegR": [(0, -25), (15, 25), (30, -25)],
            "ArmL": [(0, -20), (15, 20), (30, -20)], "ArmR": [(0, 20), (15, -20), (30, 20)]}
    figure_clip(out, "guard", parts, extra, "Idle", "IDLE", "CYCLIC", 61,
                {"Head": [(0, 0), (30, 8), (60, 0)], "ArmL": [(0, 0), (30, -4), (60, 0)]})
    figure_clip(out, "guard", parts, extra, "Walk", "WALK CYCLE", "CYCLIC", 31, walk, speed=50)
    figure_clip(out, "guard", parts, extra, "Attack", "ATTACK", "SINGLE", 21,
                {"ArmR": [(0, 0), (8, -110), (14, -40), (20, 0)], "Torso": [(0, 0), (8, -10), (20, 0)]})


def player(out):
    parts = figure_parts((150, 60, 40), (70, 60, 50), (230, 190, 160), (90, 70, 50))
    sword = Mesh()
    sword.box((-1, -8, -3), (1, 8, -1))        # cross guard
    sword.box((-1.5, -1.5, -9), (1.5, 1.5, -3))   # grip
    sword.box((-0.5, -2, -1), (0.5, 2, 30))      # blade
    extra = [("Sword", 7, (12, -3, 34), sword, dict(diffuse=(200, 205, 215), specular=None))]
    figure(out, "Player", ["The player: a figure in red holding a sword (the weapon, a part",
                           "of its right hand). Clips: Idle, Walk."], parts, extra)
    walk = {"LegL": [(0, 25), (15, -25), (30, 25)], "LegR": [(0, -25), (15, 25), (30, -25)],
            "ArmL": [(0, -20), (15, 20), (30, -20)]}
    figure_clip(out, "player", parts, extra, "Idle", "IDLE", "CYCLIC", 61,
                {"Torso": [(0, 0), (30, 3), (60, 0)]})
    figure_clip(out, "player", parts, extra, "Walk", "WALK CYCLE", "CYCLIC", 31, walk, speed=100)


def weapon(out):
    """The weapon on its own: the same sword, for the authoring guide and for
    a world that hangs it on another actor."""
    d = Desc(["The sword the player holds, on its own (the player model carries",
              "the same geometry as its part Sword)."])
    model_head(d, "ACTOR", "Sword", [script_only])
    sword = Mesh()
    sword.box((-1, -8, -3), (1, 8, -1))
    sword.box((-1.5, -1.5, -9), (1.5, 1.5, -3))
    sword.box((-0.5, -2, -1), (0.5, 2, 30))
    obj(d, "blade", sword.moved(0, 0, 9), dict(diffuse=(200, 205, 215)))
    model_tail(d)
    d.save(os.path.join(out, "sword.txt"))


def flyby(out):
    """The main camera's fly-by: a turn around the house from high up, down
    to where the camera stands at the start, looking at the house."""
    d = Desc(["The main camera's fly-by (Ctrl+R, or the tour): eight seconds around",
              "the house, ending where the camera starts. Camera clip: keys evenly spaced."])
    d.s("ZANIMATION")
    d.f(4.2)
    d.s("TYPE")
    d.s("CAMERA_LOOKAT")
    d.s("REPEAT")
    d.s("SINGLE")
    n, step = 9, 30
    d.s("FRAMES")
    d.i((n - 1) * step + 1)
    d.s("NAME")
    d.s("Flyby")
    end = (-650.0, -850.0, 54.0)
    r_end = math.hypot(end[0], end[1])
    a_end = math.atan2(end[1], end[0])
    d.s("POSITION_KEYS")
    d.i(n)
    for k in range(n):
        t = k / (n - 1)
        a = a_end + (1 - t) * 2 * math.pi * 0.9
        r = 1300 + (r_end - 1300) * t
        z = 700 + (end[2] - 700) * t
        d.i(k * step)
        d.v3((r * math.cos(a), r * math.sin(a), z) if k < n - 1 else end)
    d.s("LOOKAT_KEYS")
    d.i(n)
    for k in range(n):
        d.i(k * step)
        d.v3((0, 0, 60))
    d.s("END_ANIMATION")
    d.s("END_FILE")
    d.save(os.path.join(out, "camera_flyby.txt"))


# ---------------------------------------------------------------------------
# The terrain map: the path grid over the terrain


def terrain_map(level):
    cells, cell = make_terrain.CELLS, make_terrain.CELL
    half = cells * cell / 2
    blocked = []
    for c in range(cells):
        for r in range(cells):
            x0, y0 = -half + c * cell, -half + r * cell
            x1, y1 = x0 + cell, y0 + cell
            hs = [ground(x, y) for x in (x0, x1) for y in (y0, y1)]
            steep = max(hs) - min(hs) > 45.0
            # The house (x -120..120, y -90..90) and the campfire.
            house = x1 > -120 and x0 < 120 and y1 > -90 and y0 < 90
            fire = x1 > FIRE_AT[0] - 30 and x0 < FIRE_AT[0] + 30 and y1 > FIRE_AT[1] - 30 and y0 < FIRE_AT[1] + 30
            if steep or house or fire:
                blocked.append((c, r))
    data = bytearray(b"\xff\xfe" + "ZMAP".encode("utf-16-le") + b"\0\0")

    def slot(fmt, value):
        data.extend(struct.pack("<" + fmt, value) + b"\0\0\0\0")
    data.extend(b"\0" * 8)
    slot("i", cells)
    slot("i", cells)
    slot("f", cell)
    data.extend(b"\0" * 8)
    slot("i", len(blocked))
    for c, r in blocked:
        slot("i", c)
        slot("i", r)
    assert len(data) == 60 + 16 * len(blocked)
    with open(os.path.join(level, "models", "terrain", "hills.map"), "wb") as outf:
        outf.write(data)
    return blocked


# ---------------------------------------------------------------------------
# Textures: small TGA and PNG files


def write_tga(path, w, h, pixel, alpha=False):
    """pixel(x, y) -> (r, g, b[, a]), y = 0 the top row."""
    bpp = 32 if alpha else 24
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, bpp, 0x28 if alpha else 0x20)
    body = bytearray()
    for y in range(h):
        for x in range(w):
            p = pixel(x, y)
            body += bytes((p[2], p[1], p[0]))
            if alpha:
                body.append(p[3])
    with open(path, "wb") as out:
        out.write(head + body)


def write_png(path, w, h, pixel, alpha=True):
    """An 8-bit PNG, RGBA or RGB."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(pixel(x, y)[:4 if alpha else 3])

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def clamp(v):
    return max(0, min(255, int(v)))


def noise(x, y, seed):
    n = (x * 374761393 + y * 668265263 + seed * 144665) & 0xffffffff
    n = ((n ^ (n >> 13)) * 1274126177) & 0xffffffff
    return (n >> 8) & 0xff


def mix(a, b, t):
    return tuple(clamp(a[k] + (b[k] - a[k]) * t) for k in range(len(a)))


# Block letters, 5 x 7, for the intro images' titles.
FONT = {
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    " ": ["00000"] * 7,
}


def text_mask(text, scale):
    """Which pixels of a line of block letters are set: a function and the size."""
    w = len(text) * 6 * scale - scale
    h = 7 * scale

    def at(x, y):
        if x < 0 or y < 0 or x >= w or y >= h:
            return False
        ch, cx = divmod(x // scale, 6)
        if cx == 5:
            return False
        return FONT[text[ch]][y // scale][cx] == "1"
    return at, w, h


def scene_picture(w, h, title, subtitle, night=False):
    """An intro picture: a sky, rolling hills, a house, and a title."""
    t_at, tw, th = text_mask(title, max(2, w // 80))
    s_at, sw, sh = text_mask(subtitle, max(1, w // 256))
    tx, ty = (w - tw) // 2, h // 6
    sx, sy = (w - sw) // 2, ty + th + h // 20

    def pixel(x, y):
        fy = y / h
        top, low = ((10, 14, 40), (60, 50, 90)) if night else ((60, 100, 170), (190, 210, 230))
        p = mix(top, low, fy / 0.65)
        hill = 0.62 + 0.05 * math.sin(x / w * 7.0) + 0.03 * math.sin(x / w * 17.0 + 1)
        if fy > hill:
            g = noise(x // 2, y // 2, 3) / 255.0
            p = mix((60, 110, 50), (90, 140, 60), g)
        # The house: walls and roof.
        hx0, hx1 = int(w * 0.62), int(w * 0.78)
        wall_top, base = int(h * 0.56), int(h * 0.66)
        if hx0 <= x < hx1 and wall_top <= y < base:
            p = (175, 110, 80)
            if int(w * 0.66) <= x < int(w * 0.69) and y > int(h * 0.6):
                p = (90, 60, 35)
        roof_peak = int(h * 0.47)
        mid = (hx0 + hx1) / 2
        if roof_peak <= y < wall_top and abs(x - mid) < (y - roof_peak) / (wall_top - roof_peak) * (hx1 - hx0) * 0.6:
            p = (130, 50, 35)
        if t_at(x - tx, y - ty):
            p = (250, 235, 190)
        elif t_at(x - tx - 2, y - ty - 2):
            p = (20, 20, 30)
        if s_at(x - sx, y - sy):
            p = (235, 235, 235)
        return p
    return pixel


def textures(level):
    tex = os.path.join(level, "textures")

    def sky(x, y):
        t = y / 63.0
        return mix((150, 190, 235), (40, 80, 160), t)
    write_tga(os.path.join(tex, "sky.tga"), 4, 64, sky)

    def medkit(x, y):
        cross = (24 <= x < 40 and 10 <= y < 54) or (10 <= x < 54 and 24 <= y < 40)
        edge = x < 3 or y < 3 or x > 60 or y > 60
        return (200, 30, 30) if cross else (150, 150, 150) if edge else (245, 245, 240)
    write_tga(os.path.join(tex, "medkit.tga"), 64, 64, medkit)

    def stone(x, y):
        g = 110 + noise(x, y, 7) // 4 + noise(x // 4, y // 4, 9) // 5
        return (g, g, g - 8)
    write_tga(os.path.join(tex, "stone.tga"), 32, 32, stone)

    def flame(x, y):
        # A soft round spot: the particles' transparency map.
        r = math.hypot(x - 15.5, y - 15.5) / 15.5
        a = clamp(255 * max(0.0, 1 - r) ** 1.5)
        return (255, 200, 120, a)
    write_png(os.path.join(tex, "flame.png"), 32, 32, flame)

    def smoke(x, y):
        # The smoke's map: its blend darkens by the colour, not the alpha,
        # so the puff lies in the colour, fading to black (no change) at
        # the edge.
        r = math.hypot(x - 15.5, y - 15.5) / 15.5
        g = clamp(110 * max(0.0, 1 - r) ** 2)
        return (g, g, g)
    write_png(os.path.join(tex, "smoke.png"), 32, 32, smoke, alpha=False)

    def idle_screen(x, y):
        return (20, 30, 60) if (x // 8 + y // 8) % 2 else (30, 45, 90)
    write_tga(os.path.join(tex, "screen_idle.tga"), 32, 32, idle_screen)

    def icon(x, y):
        return medkit(x * 2, y * 2)
    write_tga(os.path.join(tex, "icon_medkit.tga"), 32, 32, icon)

    def map_picture(x, y):
        # The overlay map: the terrain from above, the house, the fire.
        wx = -1600 + (x + 0.5) * 3200 / 64
        wy = 1600 - (y + 0.5) * 3200 / 64
        h = ground(wx, wy)
        p = mix((50, 90, 40), (150, 170, 90), (h + 100) / 200)
        if -120 <= wx <= 120 and -90 <= wy <= 90:
            p = (150, 60, 40)
        if math.hypot(wx - FIRE_AT[0], wy - FIRE_AT[1]) < 60:
            p = (240, 160, 40)
        return p
    write_tga(os.path.join(tex, "map.tga"), 64, 64, map_picture)

    def marker(x, y):
        r = math.hypot(x - 7.5, y - 7.5)
        return (255, 255, 0, 255) if r < 6 else (0, 0, 0, 0)
    write_png(os.path.join(tex, "marker.png"), 16, 16, marker)

    s_at, sw, sh = text_mask("SAVE", 2)

    def save_button(x, y):
        # A button's image holds both its looks side by side: the left half
        # as it rests, the right half (lit up) while it is toggled.
        pressed, x = x >= 64, x % 64
        if s_at(x - (64 - sw) // 2, y - (32 - sh) // 2):
            return (255, 255, 255)
        edge = x < 2 or y < 2 or x > 61 or y > 29
        return (200, 200, 210) if edge else (110, 125, 190) if pressed else (60, 70, 110)
    write_tga(os.path.join(tex, "save.tga"), 128, 32, save_button)

    for name, subtitle, night in (("loading.png", "LOADING", True), ("title.png", "PRESS ENTER", False)):
        picture = scene_picture(256, 192, "VELMORA", subtitle, night)
        write_png(os.path.join(tex, name), 256, 192, picture, alpha=False)


# ---------------------------------------------------------------------------
# Sounds: 16-bit mono WAV files


def write_wav(path, rate, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def sounds(level):
    snd = os.path.join(level, "sounds")
    rng = random.Random(54)
    rate = 11025
    # Crackling: brown noise under sparse decaying clicks; two seconds that loop.
    n = rate * 2
    out, low = [], 0.0
    clicks = []
    for _ in range(40):
        clicks.append((rng.randrange(n), rng.uniform(0.3, 0.9), rng.uniform(0.002, 0.01)))
    for i in range(n):
        low = 0.97 * low + 0.03 * rng.uniform(-1, 1)
        s = low * 0.6
        for at, amp, tau in clicks:
            dt = (i - at) / rate
            if 0 <= dt < 0.05:
                s += amp * math.exp(-dt / tau) * rng.uniform(-1, 1)
        out.append(0.7 * s)
    write_wav(os.path.join(snd, "crackle.wav"), rate, out)
    # Wind: slowly swelling filtered noise, four seconds, its ends matched.
    n = rate * 4
    out, a, b = [], 0.0, 0.0
    for i in range(n):
        a = 0.995 * a + 0.005 * rng.uniform(-1, 1)
        b = 0.9 * b + 0.1 * a
        swell = 0.6 + 0.4 * math.sin(2 * math.pi * i / n)
        out.append(4.0 * b * swell * min(1.0, i / 400.0, (n - i) / 400.0))
    write_wav(os.path.join(snd, "wind.wav"), rate, out)
    # The door: a short falling creak.
    n = int(rate * 0.7)
    out = []
    for i in range(n):
        t = i / rate
        f = 300 - 180 * t
        out.append(0.5 * math.sin(2 * math.pi * f * t) * math.sin(2 * math.pi * 23 * t) * (1 - i / n))
    write_wav(os.path.join(snd, "door.wav"), rate, out)
    # The guard's shout: two short low tones.
    n = int(rate * 0.5)
    out = [0.5 * math.sin(2 * math.pi * (160 if i < n // 2 else 120) * i / rate) * (1 - (i % (n // 2)) / (n // 2))
           for i in range(n)]
    write_wav(os.path.join(snd, "alert.wav"), rate, out)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: make_demo.py OUTDIR LEVEL\n")
        return 2
    out, level = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    house(out)
    campfire(out)
    signpost(out)
    sign_arguments(out)
    skydome(out)
    door(out)
    medkit(out)
    screen(out)
    guard(out)
    player(out)
    weapon(out)
    flyby(out)
    blocked = terrain_map(level)
    textures(level)
    sounds(level)
    print("make_demo: %d blocked cells in the map" % len(blocked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
