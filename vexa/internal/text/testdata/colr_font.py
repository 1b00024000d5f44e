# Writes a small scalable colour font for the glyph tests: "A" (U+0041) is drawn by two
# COLR layers, a red square with a smaller blue square over its middle; "B" is a plain
# outline of the same square, without colour layers.
#   python3 colr_font.py OUT.ttf
import sys

from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def main(out):
    order = [".notdef", "A", "B", "big", "small"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({
        ".notdef": empty,
        "A": square(100, 0, 900, 800),
        "B": square(100, 0, 900, 800),
        "big": square(100, 0, 900, 800),
        "small": square(350, 250, 650, 550),
    })
    # The left side bearing is each outline's own left edge, where renderers place it.
    fb.setupHorizontalMetrics({".notdef": (1000, 0), "A": (1000, 100), "B": (1000, 100), "big": (1000, 100),
                               "small": (1000, 350)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Colr Squares", "styleName": "Regular", "psName": "ColrSquares-Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    font = fb.font
    font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
    font["COLR"] = buildCOLR({"A": [("big", 0), ("small", 1)]})
    font.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
