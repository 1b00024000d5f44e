# A screen reader's side of the accessibility scenario: finds the scenario's window over
# AT-SPI, reads the content's tree, presses, edits and selects, and listens for events. Steps
# are told to the scenario as lines on descriptor 3; failures go to standard error and make
# the exit code 1.
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

out = os.fdopen(3, "w", buffering=1)
failures = []
events = []


def tell(step):
    # Each step waits for the scenario's answer: a file named for it.
    out.write(step + "\n")
    until(lambda: os.path.exists(os.path.join(acks, step.split()[0])), "the scenario to take " + step)


def check(ok, what):
    if not ok:
        failures.append(what)
        sys.stderr.write("reader: " + what + "\n")
    return ok


def pump():
    ctx = GLib.MainContext.default()
    while ctx.iteration(False):
        pass


def until(fn, what, limit=90.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        pump()
        try:
            got = fn()
        except GLib.Error:
            got = None
        if got:
            return got
        time.sleep(0.02)
    check(False, "timed out waiting for " + what)
    return None


def fresh(o):
    o.clear_cache()
    return o


def walk(o, depth=0):
    yield o, depth
    for i in range(fresh(o).get_child_count()):
        c = o.get_child_at_index(i)
        if c is not None:
            yield from walk(c, depth + 1)


def states(o):
    s = fresh(o).get_state_set()
    return {Atspi.StateType(t).value_nick for t in range(Atspi.StateType.LAST_DEFINED) if s.contains(t)}


def on_event(e):
    events.append((e.type, e.source.get_name() if e.source else "", e.detail1, e.any_data))


pid = int(sys.argv[1])
acks = sys.argv[2]
Atspi.init()
# libatspi gives a call 0.8 s by default, which a busy machine overruns: give calls and the
# application's start the time the waits above give, as deadlines rather than sleeps.
Atspi.set_timeout(60000, 120000)
app = until(
    lambda: next(
        (a for a in (Atspi.get_desktop(0).get_child_at_index(i) for i in range(Atspi.get_desktop(0).get_child_count()))
         if a is not None and a.get_process_id() == pid),
        None,
    ),
    "the scenario's application",
)
if app is None:
    sys.exit(1)

# The GTK widgets down to the content's object, without asking the content anything.
def find_surface():
    stack = [app]
    while stack:
        o = stack.pop()
        if fresh(o).get_role() == Atspi.Role.FILLER and "manages-descendants" in states(o):
            return o
        if "manages-descendants" in states(o):
            continue
        stack.extend(c for c in (o.get_child_at_index(i) for i in range(o.get_child_count())) if c is not None)
    return None


surface = until(find_surface, "the content's accessible")
if surface is None:
    sys.exit(1)
tell("found")

# Asking for its children asks the toolkit for a tree; it comes a moment later.
until(lambda: fresh(surface).get_child_count() > 0, "the content's tree")
nodes = {}
for o, depth in walk(surface):
    if o is not surface:
        nodes[o.get_name()] = o


def node(name):
    o = nodes.get(name)
    check(o is not None, "no node named " + repr(name) + " in " + repr(sorted(nodes)))
    return o


want_roles = {
    "Main": Atspi.Role.PANEL,
    "Save": Atspi.Role.PUSH_BUTTON,
    "Wrap lines": Atspi.Role.CHECK_BOX,
    "Volume": Atspi.Role.SLIDER,
    "Name": Atspi.Role.ENTRY,
    "Files": Atspi.Role.LIST_BOX,
    "one": Atspi.Role.LIST_ITEM,
    "Folders": Atspi.Role.TREE,
    "src": Atspi.Role.TREE_ITEM,
    "Title": Atspi.Role.HEADING,
}
for name, role in want_roles.items():
    o = node(name)
    if o is not None:
        check(o.get_role() == role, f"{name}: role {o.get_role_name()}")

main = node("Main")
check(main is not None and main.get_description() == "bad\ufffd name",
      f"a description that was not UTF-8 reads {main.get_description() if main else None!r}")
save = node("Save")
check({"focusable", "focused", "enabled", "sensitive", "showing"} <= states(save), f"Save states {states(save)}")
check("checked" not in states(node("Wrap lines")), "Wrap lines starts unchecked")
volume = node("Volume")
check("Value" in volume.get_interfaces(), "Volume has a value")
check(Atspi.Value.get_current_value(volume) == 30, f"Volume value {Atspi.Value.get_current_value(volume)}")
check(Atspi.Value.get_maximum_value(volume) == 100, "Volume maximum")
check("horizontal" in states(volume), "Volume is horizontal")
check("Value" not in node("Busy").get_interfaces(), "a progress below its minimum has no value")
one = node("one")
check(one.get_attributes().get("setsize") == "50" and one.get_attributes().get("posinset") == "20",
      f"row attributes {one.get_attributes()}")
check("selected" in states(one), "the first row is selected")
files = node("Files")
check(Atspi.Selection.get_n_selected_children(files) == 1, "the list has one selected row")
check(node("Title").get_attributes().get("level") == "2", "heading level")
check(node("File name").get_role() == Atspi.Role.COLUMN_HEADER, "a column header")
check(node("File name").get_attributes().get("sort") == "ascending", f"sorted column {node('File name').get_attributes()}")
check("sort" not in node("Size").get_attributes(), f"unsorted column {node('Size').get_attributes()}")
src = node("src")
check("expandable" in states(src) and "expanded" not in states(src), f"src states {states(src)}")
names = [Atspi.Action.get_localized_name(src, i) for i in range(Atspi.Action.get_n_actions(src))]
check(names == ["expand"], f"src actions {names}")
field = node("Name")
check({"editable", "single-line", "focusable"} <= states(field), f"Name states {states(field)}")
check(Atspi.Text.get_text(field, 0, -1) == "a\U0001F600b c", "the field's text")
check(Atspi.Text.get_character_count(field) == 5, "the field counts code points")
check(Atspi.Text.get_caret_offset(field) == 5, "the caret is at the end")

# Hit test in screen coordinates: inside the button.
x, y = Atspi.Component.get_position(save, Atspi.CoordType.SCREEN).x, Atspi.Component.get_position(save, Atspi.CoordType.SCREEN).y
hit = Atspi.Component.get_accessible_at_point(surface, x + 2, y + 2, Atspi.CoordType.SCREEN)
check(hit is not None and hit.get_name() == "Save", f"hit test found {hit.get_name() if hit else None}")
p = Atspi.Component.get_position(node("Volume"), Atspi.CoordType.WINDOW)
hit = Atspi.Component.get_accessible_at_point(surface, p.x + 2, p.y + 2, Atspi.CoordType.WINDOW)
check(hit is not None and hit.get_name() == "Volume", f"hit test in window coordinates found {hit.get_name() if hit else None}")
check(Atspi.Component.get_accessible_at_point(surface, x - 5, y - 5, Atspi.CoordType.SCREEN).get_name() == "Main",
      "outside every control the group holds the point")

# Text attributes of the field's runs.
defaults = Atspi.Text.get_default_attributes(field)
ui = defaults.get("family-name")
check(defaults.get("size") == "14", f"default attributes {defaults}")


def run(offset):
    attrs, start, end = Atspi.Text.get_attribute_run(field, offset, False)
    return attrs, start, end


a, s, e = run(0)
check((s, e) == (0, 1), f"first run spans {s}..{e}")
check(a.get("family-name") == "monospace" and a.get("size") == "14" and a.get("weight") == "700",
      f"first run {a}")
check("fg-color" not in a, "a colour with alpha 0 is not set")
a, s, e = run(1)
check((s, e) == (1, 2), f"both runs hold over {s}..{e}")
check(a.get("family-name") == ui and a.get("size") == "20" and a.get("weight") == "400"
      and a.get("fg-color") == "65535,0,0" and a.get("underline") == "single",
      f"the later run wins, an unknown family is the UI font: {a}")
a, s, e = run(3)
check((s, e) == (2, 5), f"the second run is clipped to the text: {s}..{e}")
check(a.get("size") == "20", f"the second run alone: {a}")
a, s, e = run(7)
check(a == {} or a is None, f"past the text: {a}")

# Link runs are the text's hyperlinks.
check(Atspi.Hypertext.get_n_links(field) == 1, "one link run")
link = Atspi.Hypertext.get_link(field, 0)
check(link is not None and Atspi.Hyperlink.get_uri(link, 0) == "https://example.org/later"
      and (Atspi.Hyperlink.get_start_index(link), Atspi.Hyperlink.get_end_index(link)) == (1, 5),
      "the link's address and its clipped span")
check(Atspi.Hypertext.get_link_index(field, 3) == 0 and Atspi.Hypertext.get_link_index(field, 0) == -1,
      "link indexes by offset")

# Actions come back to the toolkit.
tell("press")
check(Atspi.Action.do_action(save, 0), "pressing Save")
tell("pressed")
check(Atspi.EditableText.set_text_contents(field, "new"), "setting the field's text")
check(Atspi.EditableText.insert_text(field, 5, "!", 1), "inserting at the caret")
tell("edited")
check(Atspi.Text.set_selection(field, 0, 1, 3), "selecting the emoji and b")
tell("selected")

# Events of the next tree: a state, a value and an announcement.
listener = Atspi.EventListener.new(on_event)
for kind in ("object:state-changed", "object:property-change:accessible-value", "object:announcement",
             "object:text-changed", "object:children-changed"):
    listener.register(kind)
tell("change")
until(lambda: any(t.startswith("object:state-changed:checked") and n == "Wrap lines" and d == 1
                  for t, n, d, _ in events), "the checkbox's state change")
until(lambda: any(t.startswith("object:property-change:accessible-value") and n == "Volume" for t, n, _, _ in events),
      "the slider's value change")
until(lambda: any("announcement" in t.lower() for t, _, _, _ in events), "the announcement")
check(Atspi.Value.get_current_value(volume) == 45, "the new value")
check(fresh(node("Size")).get_attributes().get("sort") == "descending"
      and "sort" not in fresh(node("File name")).get_attributes(), "the sort moved to the other column")
ann = [x for t, _, _, x in events if "announcement" in t.lower()]
check(any("Saved" in str(x) for x in ann), f"the announcement's text: {ann}")
until(lambda: any(t.startswith("object:text-changed:insert") and n == "Name" for t, n, _, _ in events),
      "the field's text change")
# An element that is gone answers as defunct, or not at all, and its actions do nothing.
tell("remove")


def gone(o):
    try:
        return "defunct" in states(o)
    except GLib.Error:
        return True


def pressed_anyway(o):
    try:
        return Atspi.Action.do_action(o, 0)
    except GLib.Error:
        return False


until(lambda: gone(save), "the removed button to go")
check(not pressed_anyway(save), "a removed button cannot be pressed")
tell("done " + ("ok" if not failures else "failed"))
sys.exit(1 if failures else 0)
