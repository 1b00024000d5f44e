# installed by kelvo
# kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
# "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
# rather than editing it.
# KELVO_INTEGRATION_ID=__KELVO_HARNESS__
# KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
#
# Reports __KELVO_NAME__'s session start and reset to the kelvo pane it runs in. The agent's
# plugin interface is only sketched here.

import json
import os
import subprocess
import sys

_KELVO = __KELVO_COMMAND__
_HARNESS = "__KELVO_HARNESS__"
_VERSION = "__KELVO_VERSION__"
_PLATFORMS = ("cli", "tui", "desktop", "acp")


def _in_pane():
    return os.environ.get("KELVO_ENV") == "1" or bool(os.environ.get("KELVO_AGENT"))


def _report(event, session_id, platform):
    if not _in_pane() or platform not in _PLATFORMS:
        return
    try:
        flags = getattr(subprocess, "CREATE_NO_WINDOW", 0) if sys.platform == "win32" else 0
        subprocess.run(
            [_KELVO, "agent-hook", _HARNESS, "--integration", _VERSION],
            input=json.dumps({"hook_event_name": event, "session_id": session_id or ""}).encode(),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=2,
            creationflags=flags,
            check=False,
        )
    except Exception:
        pass


def _on_session_start(session_id=None, platform=None, **_):
    _report("on_session_start", session_id, platform)


def _on_session_reset(session_id=None, platform=None, **_):
    _report("on_session_reset", session_id, platform)


def register(ctx):
    try:
        ctx.register_hook("on_session_start", _on_session_start)
        ctx.register_hook("on_session_reset", _on_session_reset)
    except Exception:
        pass
