#!/usr/bin/env python3
"""The clothed figure of the player example (demo/avatar): the descriptions
of its model and of its body and clothing parts for the model file tool,
and its two pictures. build.sh beside this runs it and then the tool.

    python3 demo/sources/avatar/make_avatar.py OUTDIR MODELDIR
        OUTDIR    where the descriptions go (demo/sources/avatar)
        MODELDIR  the figure's model folder (demo/avatar/0/figure): the skin
                  picture and the skin effect's picture

Lengths are inches, z up, in the body's own frame (the frame the clothing
passes measure their landmarks in): the waist lies near z = -15, the feet
at z = -30. The figure stands at the world's origin.

    body      a block 12 x 8 x 40 (z -30..10), skinned, showing skin.png
    shirt     layer 1, covers the torso and, reaching over the hips, the
              legs: a tube just outside the body from z -17.6 to -1; its
              slicer volume (z -17.3..-1.3) takes the body out from under it
    jacket    layer 2, covers the torso: a wider tube from z -13 to -3.5
              with one vertex of its front dented in through the shirt (the
              layer push moves it back out, else the shirt would show through
              it); its volume (z -12.3..-8.6, the jacket's lower half) takes
              the shirt out from under that half
    plinth    the model file's own object, a slab under the feet

The clothing is wound clockwise seen from outside, as the clothing passes
take a face's normal, and drawn two-sided; the body and the volumes are
counter-clockwise.
"""
import os
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_demo import Desc, material, write_png  # noqa: E402

SKIN = (240, 153, 126)  # the reference colour the skin tone moves from
BODY = ((-6.0, -4.0, -30.0), (6.0, 4.0, 10.0))
SHIRT = ((-6.5, -4.5, -17.6), (6.5, 4.5, -1.0))
JACKET = ((-7.5, -5.5, -13.0), (7.5, 5.5, -3.5))
DENT = ((0.0, -5.5, -7.3), -4.0)  # a jacket front vertex, and its y as made


def box_grid(lo, hi, steps, caps=True):
    """The surface of a box, each side a grid, counter-clockwise seen from
    outside; corners shared. steps: the divisions along x, y and z."""
    verts, index, faces = [], {}, []

    def vertex(g):
        if g not in index:
            index[g] = len(verts)
            verts.append(tuple(lo[k] + (hi[k] - lo[k]) * g[k] / steps[k] for k in range(3)))
        return index[g]

    # Each side: the fixed axis and its end, and two axes u, v with u x v
    # pointing outward.
    sides = [(0, 1, 1, 2), (0, 0, 2, 1), (1, 1, 2, 0), (1, 0, 0, 2)]
    if caps:
        sides += [(2, 1, 0, 1), (2, 0, 1, 0)]
    for axis, end, u, v in sides:
        for a in range(steps[u]):
            for b in range(steps[v]):
                def at(da, db):
                    g = [0, 0, 0]
                    g[axis] = steps[axis] * end
                    g[u] = a + da
                    g[v] = b + db
                    return vertex(tuple(g))
                p00, p10, p11, p01 = at(0, 0), at(1, 0), at(1, 1), at(0, 1)
                faces += [(p00, p10, p11), (p00, p11, p01)]
    return verts, faces


def clockwise(faces):
    return [(a, c, b) for a, b, c in faces]


def mesh_object(d, name, verts, faces, mat=None, uv=None, skinned=False):
    """One object block; skinned objects carry skin data without bones (no
    bone moves them), which makes them avatar pieces."""
    d.s("BEGIN_OBJECT")
    d.s("NAME")
    d.s(name)
    d.s("PIVOT_POINT")
    d.v3((0, 0, 0))
    if mat:
        material(d, **mat)
    d.s("VERTEX_DATA")
    d.s("VERTICES")
    d.i(len(verts))
    for p in verts:
        d.v3(p)
    d.s("FACES")
    d.i(len(faces))
    for t in faces:
        d.i3(t)
    if uv:
        d.s("TEXTURE_VERTICES")
        d.i(len(uv))
        for t in uv:
            d.v2(t)
        d.s("TEXTURE_FACES")
        for t in faces:
            d.i3(t)
    d.s("END_VERTEX_DATA")
    if skinned:
        d.s("SKIN_DATA")
        d.c("per vertex: no bone")
        for _ in verts:
            d.i(0)
        d.s("END_SKIN_DATA")
    d.s("END_OBJECT")


def model(path, head, name, objects):
    d = Desc(head)
    d.s("ZMODEL")
    d.s("4.2")
    d.s("ACTOR")
    d.s(name)
    d.s(name.capitalize())
    d.s("OBJECTS")
    for o in objects:
        o(d)
    d.s("END_OBJECTS")
    d.s("END_GEOMETRY")
    d.s("END_FILE")
    d.save(path)


def volume(name, lo, hi):
    verts, faces = box_grid(lo, hi, (1, 1, 1))
    return lambda d: mesh_object(d, name, verts, faces)


def figure(out):
    verts, faces = box_grid((-9, -7, -32), (9, 7, -30), (1, 1, 1))
    model(os.path.join(out, "figure.txt"),
          ["The figure's model file: the slab it stands on. Its body and",
           "clothing are the parts in clothing/outfit/."],
          "figure", [lambda d: mesh_object(d, "plinth", verts, faces, {"diffuse": (90, 90, 100)})])


def body(out):
    lo, hi = BODY
    verts, faces = box_grid(lo, hi, (6, 4, 20))
    # Seen from the front: u across, v up the whole height.
    uv = [((x - lo[0]) / (hi[0] - lo[0]), (z - lo[2]) / (hi[2] - lo[2])) for x, _, z in verts]
    model(os.path.join(out, "body.txt"),
          ["The body part: its meta script names it the body and asks for the",
           "skin tone; skin.png holds the reference skin colour."],
          "body", [lambda d: mesh_object(d, "body", verts, faces, {"diffuse": (255, 255, 255), "texture": "skin.png"},
                                         uv, skinned=True)])


def shirt(out):
    verts, faces = box_grid(*SHIRT, (5, 3, 8), caps=False)
    model(os.path.join(out, "shirt.txt"),
          ["The shirt: clothing layer 1 over the torso and hips, with the",
           "volume that takes the body out from under it."],
          "shirt", [lambda d: mesh_object(d, "shirt", verts, clockwise(faces),
                                          {"diffuse": (40, 70, 210), "two_sided": True}, skinned=True),
                    volume("slicer_shirt_1", (-7, -5, -17.3), (7, 5, -1.3))])


def jacket(out):
    verts, faces = box_grid(*JACKET, (6, 4, 5), caps=False)
    where, dented = DENT
    def at(p):
        return all(abs(p[k] - where[k]) < 1e-6 for k in range(3))
    verts = [(p[0], dented, p[2]) if at(p) else p for p in verts]
    assert sum(1 for p in verts if p[1] == dented) == 1
    model(os.path.join(out, "jacket.txt"),
          ["The jacket: clothing layer 2 over the shirt; one front vertex",
           "dented in through the shirt, which the layer push moves out; its",
           "volume takes the shirt out from under its lower half."],
          "jacket", [lambda d: mesh_object(d, "jacket", verts, clockwise(faces),
                                           {"diffuse": (40, 150, 60), "two_sided": True}, skinned=True),
                     volume("slicer_jacket_1", (-8, -6, -12.3), (8, 6, -8.6))])


def pictures(model_dir):
    write_png(os.path.join(model_dir, "skin.png"), 64, 64, lambda x, y: SKIN, alpha=False)
    effect = os.path.join(model_dir, "skin effects", "facepaint")
    os.makedirs(effect, exist_ok=True)
    # White and opaque: the meta script's tint gives the colour. Its sides
    # are powers of two, as the image reader would stretch them to.
    write_png(os.path.join(effect, "facepaint_texture.png"), 32, 8, lambda x, y: (255, 255, 255, 255))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: make_avatar.py OUTDIR MODELDIR\n")
        return 2
    out, model_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    os.makedirs(model_dir, exist_ok=True)
    figure(out)
    body(out)
    shirt(out)
    jacket(out)
    pictures(model_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
