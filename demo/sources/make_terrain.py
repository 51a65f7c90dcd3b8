#!/usr/bin/env python3
"""Writes terrain.txt, the value description of the demo's terrain: a square
of gently rolling ground, 32 x 32 cells of 100 inches (2048 faces), flat
around the origin where the house stands. The model file is then written by
the model file tool:

    python3 demo/sources/make_terrain.py > demo/sources/terrain.txt
    build/zmm_write demo/sources/terrain.txt --text demo/Level/models/terrain/hills.zmm
"""
import math

CELLS = 32
CELL = 100.0            # inches
HALF = CELLS * CELL / 2  # the square spans -HALF .. HALF on x and y
FLAT = 300.0            # ground is level within this distance of the origin
RISE = 500.0            # and reaches its full relief this much further out
TILE = 400.0            # inches of ground per repeat of the grass texture


def height(x, y):
    hills = 100.0 * math.sin(x / 520.0) * math.cos(y / 610.0) + 55.0 * math.sin((x + y) / 380.0)
    d = math.hypot(x, y)
    t = min(1.0, max(0.0, (d - FLAT) / RISE))
    return hills * t * t * (3.0 - 2.0 * t)


def main():
    side = CELLS + 1
    out = []
    put = out.append
    put("# The demo's terrain: rolling grass, level where the house stands.")
    put("# Made by make_terrain.py; written as text by zmm_write --text.")
    put("str ZMODEL")
    put("str 4.2")
    put("str TERRAIN")
    put("str terrain")
    put("str hills")
    put("# Its faces give the ground height.")
    put("str HEIGHTS")
    put("int 1")
    put("str OBJECTS")
    put("str BEGIN_OBJECT")
    put("str NAME")
    put("str ground")
    put("str PIVOT_POINT")
    put("vec3 0 0 0")
    put("str MATERIALS")
    put("str BEGIN_MATERIAL")
    put("str DIFFUSE")
    put("colour 96 150 64")
    put("str OPACITY")
    put("float 1")
    put("str MATID")
    put("int 0")
    put("str DIFFUSE_MAP_NAME")
    put("str grass.tga")
    put("str END_MATERIAL")
    put("str END_MATERIALS")
    put("str VERTEX_DATA")
    put("# %d x %d points, row by row from the south-west corner." % (side, side))
    put("str VERTICES")
    put("int %d" % (side * side))
    for j in range(side):
        for i in range(side):
            x = -HALF + i * CELL
            y = -HALF + j * CELL
            put("vec3 %g %g %.2f" % (x, y, height(x, y)))
    put("# Two triangles per cell, counter-clockwise seen from above.")
    put("str FACES")
    put("int %d" % (CELLS * CELLS * 2))
    faces = []
    for j in range(CELLS):
        for i in range(CELLS):
            a = j * side + i
            b = a + 1
            c = a + side + 1
            d = a + side
            faces.append((a, b, c))
            faces.append((a, c, d))
    for f in faces:
        put("int3 %d %d %d" % f)
    put("# One texture point per ground point; the grass repeats every %g inches." % TILE)
    put("str TEXTURE_VERTICES")
    put("int %d" % (side * side))
    for j in range(side):
        for i in range(side):
            put("vec2 %g %g" % (i * CELL / TILE, j * CELL / TILE))
    put("str TEXTURE_FACES")
    for f in faces:
        put("int3 %d %d %d" % f)
    put("str END_VERTEX_DATA")
    put("str END_OBJECT")
    put("str END_OBJECTS")
    put("str END_GEOMETRY")
    put("str END_FILE")
    print("\n".join(out))


if __name__ == "__main__":
    main()
