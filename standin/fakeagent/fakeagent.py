#!/usr/bin/env python3
"""A stand-in for one AI coding agent, for end-to-end tests of kelvo's integrations.

    fakeagent.py PERSONA EVENT...
    fakeagent.py --pane PERSONA [EVENT[:TOOL[:INPUT]]]...

It finds the agent's configuration folder from the same variables the agent reads, parses
the hook settings kelvo wrote there in the agent's own format (JSON, TOML or YAML) and, for
each event named, runs every hook registered for it the way the agent does: through
`sh -c`, with a JSON payload on standard input and the file's timeout in the file's unit.
It prints one line per hook run: "ran EVENT exit=CODE". Real agents are not installed here;
the formats follow what kelvo writes for them.

With --pane it stands in a kelvo pane as the agent would: it draws its state on the screen,
fires the events of its arguments and then one per line of standard input ("EVENT [TOOL
[INPUT]]"), each hook getting the tool and its input in the payload, and stays until its input
ends, so a permission request stays held as long as the test wants. A permission request
waits for the hook's decision and prints "allowed" or "denied". Two tools build their input:
"Edit PATH:N" proposes replacing N numbered lines of PATH (and prints "edit digest HEX", the
digest kelvo gives the edit), "Bash COMMAND" runs nothing. The event "Prompt QUESTION" draws
a numbered prompt for the command QUESTION (1. Yes, 2. Yes, and don't ask again, 3. No), fires
the "Notification" hook of a permission prompt as Claude Code does, and reads one key from
standard input; it prints the outcome the same way (Escape rejects).
"""

import contextlib
import hashlib
import json
import os
import subprocess
import sys
import tomllib

import yaml


def home():
    return os.environ["HOME"]


def from_var(var, default):
    v = os.environ.get(var, "").strip()
    if v == "~" or v.startswith("~/"):
        return home() + v[1:]
    if v:
        return v
    return os.path.join(home(), default)


def xdg(name):
    x = os.environ.get("XDG_CONFIG_HOME", "").strip()
    return os.path.join(x, name) if x.startswith("/") else os.path.join(home(), ".config", name)


# persona: (settings file, shape, timeout unit in seconds)
PERSONAS = {
    "claude-code": (lambda: os.path.join(from_var("CLAUDE_CONFIG_DIR", ".claude"), "settings.json"), "nested", 1),
    "codex": (lambda: os.path.join(from_var("CODEX_HOME", ".codex"), "hooks.json"), "nested", 1),
    "gemini-cli": (lambda: os.path.join(home(), ".gemini", "settings.json"), "nested", 0.001),
    "devin": (lambda: os.path.join(xdg("devin"), "config.json"), "nested", 1),
    "droid": (lambda: os.path.join(home(), ".factory", "settings.json"), "nested", 1),
    "qoder": (lambda: os.path.join(from_var("QODER_CONFIG_DIR", ".qoder"), "settings.json"), "nested", 1),
    "qwen": (lambda: os.path.join(from_var("QWEN_HOME", ".qwen"), "settings.json"), "nested", 0.001),
    "grok": (lambda: os.path.join(from_var("GROK_HOME", ".grok"), "hooks", "kelvo.json"), "nested", 1),
    "antigravity": (lambda: os.path.join(from_var("ANTIGRAVITY_CLI_CONFIG_DIR", ".gemini/config"), "hooks.json"), "named", 1),
    "copilot": (lambda: os.path.join(from_var("COPILOT_HOME", ".copilot"), "hooks", "kelvo.json"), "copilot", 1),
    "crush": (lambda: os.path.join(xdg("crush"), "crush.json"), "flat", 1),
    "cursor-agent": (lambda: os.path.join(from_var("CURSOR_CONFIG_DIR", ".cursor"), "hooks.json"), "flat", 1),
    "kimi": (lambda: os.path.join(from_var("KIMI_CODE_HOME", ".kimi-code"), "config.toml"), "toml", 1),
    "hermes": (lambda: os.path.join(from_var("HERMES_HOME", ".hermes"), "config.yaml"), "yaml", 1),
}


def hooks_for(shape, doc, event):
    """(command, timeout) pairs registered for the event."""
    out = []
    if shape == "nested":
        for group in (doc.get("hooks") or {}).get(event) or []:
            for h in group.get("hooks", []):
                if h.get("type", "command") == "command" and h.get("command"):
                    out.append((h["command"], h.get("timeout")))
    elif shape == "named":
        for block in doc.values():
            if isinstance(block, dict):
                for h in block.get(event, []):
                    out.append((h["command"], h.get("timeout")))
    elif shape == "copilot":
        if doc.get("version") == 1:
            for h in (doc.get("hooks") or {}).get(event, []):
                out.append((h["bash"], h.get("timeoutSec")))
    elif shape == "flat":
        for h in (doc.get("hooks") or {}).get(event, []):
            out.append((h["command"], h.get("timeout")))
    elif shape == "toml":
        for h in doc.get("hooks", []):
            if h.get("event") == event:
                out.append((h["command"], h.get("timeout")))
    return out


def load(path, shape):
    with open(path, "rb") as f:
        data = f.read()
    if shape == "toml":
        return tomllib.loads(data.decode())
    if shape == "yaml":
        return yaml.safe_load(data) or {}
    return json.loads(data)


# What the agent's screen says after each event.
STATES = {"PermissionRequest": "needs you", "Notification": "needs you", "Stop": "done", "SessionEnd": "done"}


def edit_input(spec):
    """The input of an Edit of N numbered lines: "PATH:N"."""
    path, _, n = spec.rpartition(":")
    lines = int(n) if n.isdigit() else 1
    old = "".join(f"line {i}\n" for i in range(1, lines + 1))
    new = "".join(f"line {i} changed\n" for i in range(1, lines + 1))
    return {"file_path": path or spec, "old_string": old, "new_string": new}


def edit_digest(tool, tool_input):
    """The digest of the edit as kelvo computes it: each field as its length, ":", bytes, ","."""
    fields = [tool, tool_input["file_path"], "1", tool_input["old_string"], tool_input["new_string"], "0"]
    out = b"kelvo-edit-v1\n"
    for f in fields:
        b = f.encode()
        out += str(len(b)).encode() + b":" + b + b","
    return hashlib.sha256(out).hexdigest()


def tool_payload(tool, tool_input):
    if tool == "Edit":
        return edit_input(tool_input)
    return {"command": tool_input} if tool_input else {}


def decision_of(outputs):
    """The permission decision a hook printed, or None."""
    for out in outputs:
        try:
            doc = json.loads(out)
        except ValueError:
            continue
        behavior = (((doc or {}).get("hookSpecificOutput") or {}).get("decision") or {}).get("behavior")
        if behavior:
            return behavior
    return None


def fire(persona, event, tool="", tool_input="", outputs=None, extra=None):
    """Runs the event's hooks; the exit code of each, their outputs into outputs. extra holds
    more fields of the payload."""
    path_of, shape, unit = PERSONAS[persona]
    try:
        doc = load(path_of(), shape)
    except FileNotFoundError:
        doc = {}
    codes = []
    for command, timeout in hooks_for(shape, doc, event):
        payload = {"hook_event_name": event, "session_id": "fake-" + persona, "cwd": os.getcwd()}
        if tool:
            payload["tool_name"] = tool
            payload["tool_input"] = tool_payload(tool, tool_input)
        payload.update(extra or {})
        limit = timeout * unit if timeout else 60
        try:
            r = subprocess.run(["sh", "-c", command], input=json.dumps(payload).encode(),
                               timeout=limit, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               check=False)
            codes.append(r.returncode)
            if outputs is not None:
                outputs.append(r.stdout.decode(errors="replace"))
        except subprocess.TimeoutExpired:
            codes.append("timeout")
    return codes


def draw(persona, state, detail):
    sys.stdout.write("\x1b[2J\x1b[H")
    sys.stdout.write(f"fake {persona}: {state}\r\n")
    if detail:
        sys.stdout.write(detail + "\r\n")
    sys.stdout.flush()


@contextlib.contextmanager
def keys_one_by_one():
    """Standard input read key by key, without echo, while the block runs: set before the
    prompt shows, so that a key pressed at once is neither echoed nor dropped."""
    fd = sys.stdin.fileno()
    if not os.isatty(fd):
        yield
        return
    import termios
    import tty
    saved = termios.tcgetattr(fd)
    tty.setcbreak(fd, termios.TCSANOW)
    try:
        yield
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, saved)


def read_key():
    """One key from standard input."""
    fd = sys.stdin.fileno()
    if not os.isatty(fd):
        return sys.stdin.read(1)
    return os.read(fd, 1).decode(errors="replace")


def pane(persona, events):
    state, detail = "idle", ""
    draw(persona, state, detail)

    def step(event, tool, tool_input):
        nonlocal state, detail
        if event == "Prompt":
            screen_prompt((tool + " " + tool_input).strip())
            return
        if event == "PermissionRequest" and tool == "Edit":
            print("edit digest " + edit_digest(tool, edit_input(tool_input)), end="\r\n", flush=True)
        outputs = []
        codes = fire(persona, event, tool, tool_input, outputs)
        state = STATES.get(event, "working")
        detail = (f"{tool} {tool_input}".strip() if tool else event) + " hooks=" + ",".join(map(str, codes))
        draw(persona, state, detail)
        if event == "PermissionRequest":
            behavior = decision_of(outputs)
            if behavior:
                print("allowed" if behavior == "allow" else "denied", end="\r\n", flush=True)

    def screen_prompt(question):
        with keys_one_by_one():
            draw(persona, "needs you", "")
            sys.stdout.write(f"Do you want to run this command?\r\n{question}\r\n\r\n"
                             "1. Yes\r\n2. Yes, and don't ask again\r\n3. No\r\n")
            sys.stdout.flush()
            fire(persona, "Notification", extra={"message": "Claude needs your permission to use Bash",
                                                 "notification_type": "permission_prompt"})
            key = read_key()
        outcome = {"1": "allowed", "2": "allowed always", "3": "denied", "\x1b": "denied"}.get(key, "unknown key")
        print(outcome, end="\r\n", flush=True)

    for spec in events:
        parts = spec.split(":", 2) + ["", ""]
        step(parts[0], parts[1], parts[2])
    for line in sys.stdin:
        words = line.strip().split(" ", 2)
        if words and words[0]:
            words += ["", ""]
            step(words[0], words[1], words[2])
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "--pane" and argv[1] in PERSONAS:
        return pane(argv[1], argv[2:])
    if len(argv) < 2 or argv[0] not in PERSONAS:
        print("usage: fakeagent.py [--pane] PERSONA EVENT...", file=sys.stderr)
        return 2
    persona, events = argv[0], argv[1:]
    path_of, shape, _ = PERSONAS[persona]
    path = path_of()
    try:
        doc = load(path, shape)
    except FileNotFoundError:
        doc = {}
    if shape == "yaml":
        enabled = ((doc.get("plugins") or {}).get("enabled")) or []
        print("plugins: " + ",".join(str(p) for p in enabled))
        return 0
    for event in events:
        for code in fire(persona, event):
            print(f"ran {event} exit={code}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
