# Walks two windows of one application over AT-SPI, as a screen reader reading everything
# would: every object's name, role and children, the client's cache cleared first. Prints the
# seconds of the best of three walks of each, and the objects seen, on descriptor 3.
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def until(fn, limit=60.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        while GLib.MainContext.default().iteration(False):
            pass
        got = fn()
        if got:
            return got
        time.sleep(0.02)
    sys.exit("timed out")


def walk(o):
    o.clear_cache()
    o.get_name()
    o.get_role()
    n = 1
    for i in range(o.get_child_count()):
        c = o.get_child_at_index(i)
        if c is not None:
            n += walk(c)
    return n


def window(app, name):
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w is not None and w.get_name() == name:
            return w
    return None


pid = int(sys.argv[1])
Atspi.init()
desk = Atspi.get_desktop(0)
app = until(lambda: next((a for a in (desk.get_child_at_index(i) for i in range(desk.get_child_count()))
                          if a is not None and a.get_process_id() == pid), None))
content, labels = until(lambda: window(app, "content")), until(lambda: window(app, "labels"))
# The content's tree comes once something asked for it.
until(lambda: walk(content) > 2000)
out = os.fdopen(3, "w", buffering=1)
for name, w in (("content", content), ("labels", labels)):
    best, seen = None, 0
    for _ in range(3):
        t0 = time.perf_counter()
        seen = walk(w)
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    out.write(f"{name} {best} {seen}\n")
