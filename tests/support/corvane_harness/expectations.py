"""What the demo prints and shows, read from tests/support/expectations.json,
which the browser test reads too.

The dark areas lie where no stream reaches: green reaches about 200 px in from
the left edge, blue about 200 px in from the right, and the fires keep within
a few pixels of x = 320."""
import json
import math
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                       "expectations.json")) as _file:
    _DATA = json.load(_file)

TITLE = _DATA["window"]["title"]
WIDTH, HEIGHT = _DATA["window"]["width"], _DATA["window"]["height"]

_LINES = _DATA["lines"]
ALLOCATION_LINE = _LINES["allocation"]
ALLOCATIONS = ALLOCATION_LINE * _DATA["emitters"]  # one for each emitter at the start
NORMAL_START = _LINES["sprite_loaded"] + ALLOCATIONS
SPRITE_MISSING = _LINES["sprite_missing"]
SPRITE_UNREADABLE = _LINES["sprite_unreadable"]
SPRITE_TOO_LARGE = _LINES["sprite_too_large"]
NO_WINDOW_LINE = "^" + _LINES["no_window"] + r"\S.*$"

LIT_ABOVE = _DATA["lit"]["brighter_than"]
STREAM_LIT_PIXELS = _DATA["lit"]["pixels_in_a_stream"]
DARK_AT_MOST = _DATA["dark"]["at_most"]

_STREAMS = _DATA["streams"]
FIRE = tuple(_STREAMS["fire"]["area"])
DOWN_FIRE = tuple(_STREAMS["down_fire"]["area"])
BLUE = tuple(_STREAMS["blue"]["area"])
GREEN = tuple(_STREAMS["green"]["area"])
DARK = [tuple(area) for area in _DATA["dark_areas"]]

_SWITCH = _DATA["green_switch"]
GREEN_OFF_AREA = tuple(_SWITCH["off_area"])        # dark once green is off
GREEN_EDGE_AREA = tuple(_SWITCH["edge_area"])      # where green comes back first
GREEN_EDGE_LIT_PIXELS = _SWITCH["edge_lit_pixels"]
GREEN_BEYOND_EDGE_AREA = tuple(_SWITCH["beyond_edge_area"])  # not reached in its first frames

# The main loop begins a frame at most every 12 ms (kFrameTime, src/pacing.h).
FRAME_SECONDS = _DATA["frame_ms"] / 1000
# Green's particles move right by at most 2 px a frame (their largest x
# velocity, 20 tenths of a pixel) and are at most 10 px wide, so the returning
# stream cannot light the area beyond its edge in fewer frames than this.
GREEN_FRAMES_BEFORE_BEYOND_EDGE = math.ceil(
    (GREEN_BEYOND_EDGE_AREA[0] - _SWITCH["widest_particle"] / 2) / _SWITCH["fastest_px_per_frame"])


def looks(colour, rule):
    """Whether a mean colour (r, g, b) keeps the named colour rule: its main
    channel above a level, not below the channels named, above twice others."""
    rule = _DATA["colours"][rule]
    main = colour[rule["channel"]]
    return (main > rule["above"] and all(main >= colour[c] for c in rule.get("not_below", []))
            and all(main > 2 * colour[c] for c in rule.get("above_twice", [])))


def streams(green=True):
    """(area, colour rule, name) of every stream, green's left out if asked."""
    return [(tuple(s["area"]), s["colour"], s["name"]) for key, s in _STREAMS.items()
            if green or key != "green"]
