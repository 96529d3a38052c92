#!/usr/bin/python3
"""Builds one optotype face, a TrueType font, from its outline source.

Usage: build_fonts.py SOURCE.txt OUTPUT.ttf

Every glyph fills the em square: the em is 0..EM in x and in y (y up, the baseline at 0), ascent = EM,
descent = 0, line gap 0, advance width = EM for every glyph, OS/2 xAvgCharWidth = EM. So a face drawn at
a pixel size of N gives a glyph cell of exactly N x N pixels. ".notdef" (a hollow box) and "space" (no
contours) are added to every face.

Outline source format (UTF-8 text, one face per file):

    # ...                   a comment, to the end of the line; blank lines are ignored
                            a line that begins with white space continues the line before it
    family NAME             the family name (the rest of the line, spaces allowed)
    em UNITS                font units per em; every point must lie inside 0..UNITS
    glyph C [C2 ...]        starts the glyph of character C (a character, or U+XXXX); further
                            characters map to the same glyph
    outline SHAPE           a filled closed contour
    hole SHAPE              a closed contour cut out of the outlines around it
    use C [yscale P] [rotate D]
                            the contours of the earlier glyph C, squeezed towards the baseline to
                            P/1000 of their height, then rotated by D degrees counter-clockwise
                            about the centre of the em square

    SHAPE is one of:
    x,y x,y ...             a polygon through integer points (font units); between two points a
                            marker cw:cx,cy or ccw:cx,cy turns that edge into a circular arc around
                            (cx,cy), clockwise or counter-clockwise; a marker after the last point
                            closes the contour with an arc back to the first point
    rect x0,y0 x1,y1        an axis-parallel rectangle
    circle cx,cy r          a circle
    ellipse cx,cy rx,ry     an axis-parallel ellipse

Outlines are wound clockwise and holes counter-clockwise, whatever order the points are written in
(the TrueType non-zero rule: holes stay empty, overlapping outlines merge). Arcs are drawn as polygons
with a vertex at every multiple of 45 degrees (so the extremes of a curve are exact, also after a
rotation by 45 degrees) and at most 90/16 degrees between vertices. Integer end points can only lie near
a circle: when their distances from the centre differ by less than 2 font units the arc runs at their
mean distance rounded to a whole unit; otherwise the radius changes evenly from one end to the other.
"""

import math
import os
import sys

from fontTools.agl import UV2AGL
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.timeTools import timestampSinceEpoch
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram

STEPS_PER_QUARTER = 16
# Fixed, so that the same source always gives the same file.
BUILD_TIME = timestampSinceEpoch(int(os.environ.get("SOURCE_DATE_EPOCH", "1704067200")))


class SourceError(Exception):
    pass


def parse_point(text):
    try:
        x, y = text.split(",")
        return int(x), int(y)
    except ValueError:
        raise SourceError(f"not a point x,y of integers: {text!r}") from None


def parse_int(text):
    try:
        return int(text)
    except ValueError:
        raise SourceError(f"not an integer: {text!r}") from None


def parse_char(text):
    if text.upper().startswith("U+") and len(text) > 2:
        return chr(int(text[2:], 16))
    if len(text) != 1:
        raise SourceError(f"a glyph is named by one character or U+XXXX, not {text!r}")
    return text


def arc_points(start, end, centre, clockwise):
    """The points after start up to and including end, along the arc around centre."""
    cx, cy = centre
    a0 = math.atan2(start[1] - cy, start[0] - cx)
    a1 = math.atan2(end[1] - cy, end[0] - cx)
    r0 = math.hypot(start[0] - cx, start[1] - cy)
    r1 = math.hypot(end[0] - cx, end[1] - cy)
    if abs(r0 - r1) < 2:
        r0 = r1 = round((r0 + r1) / 2)
    if clockwise:
        while a1 >= a0:
            a1 -= 2 * math.pi
    else:
        while a1 <= a0:
            a1 += 2 * math.pi
    sweep = a1 - a0
    eighth = math.pi / 4
    # Break points at the multiples of 45 degrees strictly inside the sweep.
    breaks = [a0]
    k = math.floor(a0 / eighth) + 1 if not clockwise else math.ceil(a0 / eighth) - 1
    while (k * eighth < a1 - 1e-9) if not clockwise else (k * eighth > a1 + 1e-9):
        breaks.append(k * eighth)
        k += -1 if clockwise else 1
    breaks.append(a1)
    max_step = (math.pi / 2) / STEPS_PER_QUARTER
    points = []
    for b0, b1 in zip(breaks, breaks[1:]):
        n = max(1, math.ceil(abs(b1 - b0) / max_step - 1e-9))
        for i in range(1, n + 1):
            a = b0 + (b1 - b0) * i / n
            r = r0 + (r1 - r0) * (a - a0) / sweep
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    points[-1] = end
    return points


def ellipse_points(cx, cy, rx, ry):
    n = 4 * STEPS_PER_QUARTER
    return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]


def parse_shape(tokens):
    if not tokens:
        raise SourceError("a contour needs points")
    kind = tokens[0]
    if kind == "rect":
        if len(tokens) != 3:
            raise SourceError("rect x0,y0 x1,y1")
        (x0, y0), (x1, y1) = parse_point(tokens[1]), parse_point(tokens[2])
        return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if kind == "circle":
        if len(tokens) != 3:
            raise SourceError("circle cx,cy r")
        (cx, cy), r = parse_point(tokens[1]), parse_int(tokens[2])
        return ellipse_points(cx, cy, r, r)
    if kind == "ellipse":
        if len(tokens) != 3:
            raise SourceError("ellipse cx,cy rx,ry")
        (cx, cy), (rx, ry) = parse_point(tokens[1]), parse_point(tokens[2])
        return ellipse_points(cx, cy, rx, ry)

    # A polygon with arc markers: each marker applies to the edge from the point before it.
    items = []
    for token in tokens:
        if token.startswith("cw:") or token.startswith("ccw:"):
            clockwise = token.startswith("cw:")
            if not items or items[-1][1] is not None:
                raise SourceError(f"an arc marker must follow a point: {token!r}")
            items[-1] = (items[-1][0], (parse_point(token.split(":", 1)[1]), clockwise))
        else:
            items.append((parse_point(token), None))
    if len(items) < 3 and not any(arc for _, arc in items):
        raise SourceError("a polygon needs at least three points")
    points = []
    for i, (point, arc) in enumerate(items):
        points.append(point)
        if arc is not None:
            following = items[(i + 1) % len(items)][0]
            points.extend(arc_points(point, following, arc[0], arc[1])[:-1])
    return points


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def finish_contour(points, is_hole):
    """Rounds to font units, drops repeated points and winds the contour the TrueType way."""
    contour = []
    for x, y in points:
        p = (int(round(x)), int(round(y)))
        if not contour or contour[-1] != p:
            contour.append(p)
    while len(contour) > 1 and contour[0] == contour[-1]:
        contour.pop()
    if len(contour) < 3:
        raise SourceError("a contour collapses to fewer than three points")
    area = signed_area(contour)
    if area == 0:
        raise SourceError("a contour encloses no area")
    # Positive area is counter-clockwise with y up.
    if (area > 0) != is_hole:
        contour.reverse()
    return contour


def transform(contours, em, yscale, rotate):
    angle = math.radians(rotate)
    c, s = math.cos(angle), math.sin(angle)
    centre = em / 2
    out = []
    for points, is_hole in contours:
        moved = []
        for x, y in points:
            y = y * yscale / 1000
            dx, dy = x - centre, y - centre
            moved.append((centre + dx * c - dy * s, centre + dx * s + dy * c))
        out.append((finish_contour(moved, is_hole), is_hole))
    return out


def logical_lines(text):
    lines = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line:
            continue
        if raw[0] in " \t":
            if not lines:
                raise SourceError(f"line {number}: a continuation with nothing to continue")
            lines[-1] = (lines[-1][0], lines[-1][1] + " " + line.strip())
        else:
            lines.append((number, line))
    return lines


def parse_source(text):
    face = {"family": None, "em": None, "glyphs": []}
    glyphs = {}
    current = None
    for number, line in logical_lines(text):
        keyword, _, rest = line.partition(" ")
        tokens = rest.split()
        try:
            if keyword == "family":
                face["family"] = rest.strip()
            elif keyword == "em":
                face["em"] = parse_int(rest.strip())
            elif keyword == "glyph":
                if not tokens:
                    raise SourceError("glyph needs a character")
                chars = [parse_char(t) for t in tokens]
                if chars[0] in glyphs:
                    raise SourceError(f"glyph {chars[0]!r} is defined twice")
                current = {"char": chars[0], "also": chars[1:], "contours": []}
                glyphs[chars[0]] = current
                face["glyphs"].append(current)
            elif keyword in ("outline", "hole"):
                if current is None:
                    raise SourceError(f"{keyword} outside a glyph")
                current["contours"].append((parse_shape(tokens), keyword == "hole"))
            elif keyword == "use":
                if current is None or face["em"] is None:
                    raise SourceError("use needs a glyph and the em")
                base = glyphs.get(parse_char(tokens[0])) if tokens else None
                if base is None or base is current:
                    raise SourceError(f"use of a glyph not defined before: {rest!r}")
                options = dict(zip(tokens[1::2], tokens[2::2]))
                if len(tokens) % 2 != 1 or set(options) - {"yscale", "rotate"}:
                    raise SourceError(f"use C [yscale P] [rotate D]: {rest!r}")
                yscale = parse_int(options.get("yscale", "1000"))
                rotate = parse_int(options.get("rotate", "0"))
                current["contours"].extend(transform(base["contours"], face["em"], yscale, rotate))
            else:
                raise SourceError(f"unknown keyword {keyword!r}")
        except SourceError as error:
            raise SourceError(f"line {number}: {error}") from None
    if not face["family"] or not face["em"]:
        raise SourceError("the source needs a family and an em")
    for glyph in face["glyphs"]:
        glyph["contours"] = [(finish_contour(points, hole), hole) for points, hole in glyph["contours"]]
        for points, _ in glyph["contours"]:
            for x, y in points:
                if not (0 <= x <= face["em"] and 0 <= y <= face["em"]):
                    raise SourceError(f"glyph {glyph['char']!r}: point ({x}, {y}) lies outside the em square")
    return face


def glyph_name(char):
    return UV2AGL.get(ord(char), f"uni{ord(char):04X}")


def draw(contours):
    pen = TTGlyphPen(None)
    for points, _ in contours:
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def build(face, output):
    em = face["em"]
    frame = em // 10
    notdef = [
        (finish_contour([(frame, 0), (frame, em), (em - frame, em), (em - frame, 0)], False), False),
        (finish_contour([(2 * frame, frame), (2 * frame, em - frame), (em - 2 * frame, em - frame),
                         (em - 2 * frame, frame)], True), True),
    ]
    order = [".notdef", "space"]
    outlines = {".notdef": draw(notdef), "space": TTGlyphPen(None).glyph()}
    cmap = {0x20: "space"}
    for glyph in face["glyphs"]:
        name = glyph_name(glyph["char"])
        order.append(name)
        outlines[name] = draw(glyph["contours"])
        for char in [glyph["char"]] + glyph["also"]:
            if ord(char) in cmap:
                raise SourceError(f"character {char!r} is mapped twice")
            cmap[ord(char)] = name

    ps_name = "".join(part.capitalize() if part.islower() else part for part in face["family"].split())
    fb = FontBuilder(em, isTTF=True)
    fb.updateHead(created=BUILD_TIME, modified=BUILD_TIME)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({name: (em, getattr(glyf[name], "xMin", 0)) for name in order})
    fb.setupHorizontalHeader(ascent=em, descent=0, lineGap=0)
    fb.setupNameTable({
        "familyName": face["family"],
        "styleName": "Regular",
        "uniqueFontIdentifier": f"Veltrix: {face['family']}",
        "fullName": face["family"],
        "psName": ps_name,
        "version": "Version 1.000",
    })
    # USE_TYPO_METRICS and REGULAR: the typo metrics are the cell.
    fb.setupOS2(version=4, xAvgCharWidth=em, sTypoAscender=em, sTypoDescender=0, sTypoLineGap=0,
                usWinAscent=em, usWinDescent=0, sCapHeight=em, sxHeight=em, fsSelection=0xC0,
                achVendID="VLTX")
    fb.setupPost()
    # FreeType auto-hints a TrueType font that has no bytecode at all, also when outlines are taken at
    # one pixel per unit, which moves flat tops and round extremes apart by a unit. A control program
    # of one harmless instruction makes it use the interpreter, which leaves the outlines as drawn.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["SVTCA[0]"])
    fb.font["prep"] = prep
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    fb.save(output)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as source:
            face = parse_source(source.read())
        build(face, argv[2])
    except SourceError as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
