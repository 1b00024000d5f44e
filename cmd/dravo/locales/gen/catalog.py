"""Reading the app's language files and walking their ICU MessageFormat texts.

Shared by accessorsgen.py (which writes the accessors) and filescheck.py (which checks the
three files against each other).
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(HERE)
LANGUAGES = ("en", "ja", "zh-Hans")
SOURCE = "en"

# Messages that stand in every file but that no screen shows: they get no accessor.
# fileManagerFiles is not among them: on Linux it names the file manager.
NO_ACCESSOR = frozenset("""
menuQuit fileManagerExplorer cliAddedToPath
restartEarlierVersion restartStaleDetail updateRestartTip svcStale
usageNoDaemon usageCores
cockpitHintReply cockpitHintCompare cockpitKeysToList
cockpitQuestion cockpitNotApplied cockpitAskRejectWhy cockpitAskSettle cockpitAskUnsettle
cockpitAskDismiss cockpitAskPass cockpitAskSnooze cockpitAskWake
cockpitThreadEmptyLine cockpitTo cockpitWaitsAtPrompt cockpitMailSent
cockpitKeysToBoard cockpitHintAddCard
spawnFrom spawnStartChord spawnMeantToReply
compareHintRead
hostReconnecting hostCantConnect hostNotInstalled hostRefused hostAuthHint hostAbout
hostConnected hostInstall hostUpdateAppDetail hostUpdateDev hostDesktopDetail
hostRestartAction hostRestartTitle hostRestartDetail hostRestarting hostStaleTip
hostManualDetail hostNewerDetail hostSameAs transfersNone
filesDeleteRecycleDetail filesMoveToRecycleBin
setColorsOmarchy setShortcutNeedsPc setListenTitle setListen setListenDetail setListenOn
setListenNoTailscale setRemoteUpdates setRemoteUpdatesDetail setHostSettingsSplit
setHostSettingsSplitDetail
""".split())


class FileError(Exception):
    pass


def _pairs(pairs):
    seen = {}
    for k, v in pairs:
        if k in seen:
            raise FileError("duplicate key %r" % k)
        seen[k] = v
    return pairs


def read_pairs(path):
    """The members of a language file in file order, as (key, value) lists for objects."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        doc = json.loads(text, object_pairs_hook=_pairs)
    except (ValueError, FileError) as e:
        raise FileError("%s: %s" % (os.path.basename(path), e)) from None
    if not isinstance(doc, list):
        raise FileError("%s: not a JSON object" % os.path.basename(path))
    return doc, text


def messages_of(pairs):
    return [(k, v) for k, v in pairs if not k.startswith("@")]


def as_dict(v):
    """An object read by read_pairs as nested dicts, which keep the file's order."""
    return {k: as_dict(x) for k, x in v} if isinstance(v, list) else v


def records_of(pairs):
    """Metadata records by message key: the placeholder names in record order with types."""
    out = {}
    for k, v in pairs:
        if k.startswith("@") and not k.startswith("@@"):
            out[k[1:]] = as_dict(v)
    return out


class MessageSyntaxError(Exception):
    pass


class Arg:
    def __init__(self, name, kind, cases=None):
        self.name = name
        self.kind = kind  # "" for a simple placeholder, else the argument type
        self.cases = cases or []


def walk(text):
    """The arguments of a message in order of appearance, nested ones included.

    Follows ICU's quoting: an apostrophe quotes when it stands before "{", "}", another
    apostrophe, or "#" inside a plural case; elsewhere it is literal.
    """
    out = []
    _walk(text, 0, False, out, 0)
    return out


def _walk(s, i, in_plural, out, depth):
    if depth > 16:
        raise MessageSyntaxError("arguments nest too deep")
    n = len(s)
    while i < n:
        c = s[i]
        if c == "'":
            if i + 1 < n and s[i + 1] == "'":
                i += 2
                continue
            if i + 1 < n and (s[i + 1] in "{}" or (in_plural and s[i + 1] == "#")):
                j = s.find("'", i + 1)
                while j != -1 and j + 1 < n and s[j + 1] == "'":
                    j = s.find("'", j + 2)
                i = n if j == -1 else j + 1
                continue
            i += 1
        elif c == "{":
            i = _arg(s, i + 1, out, depth)
        elif c == "}":
            return i
        else:
            i += 1
    return i


def _skip_space(s, i):
    while i < len(s) and s[i].isspace():
        i += 1
    return i


def _word(s, i):
    j = i
    while j < len(s) and (s[j].isalnum() or s[j] in "_=-+."):
        j += 1
    return s[i:j], j


def _arg(s, i, out, depth):
    i = _skip_space(s, i)
    name, i = _word(s, i)
    if not name:
        raise MessageSyntaxError("an argument without a name at %d of %r" % (i, s))
    i = _skip_space(s, i)
    if i < len(s) and s[i] == "}":
        out.append(Arg(name, ""))
        return i + 1
    if i >= len(s) or s[i] != ",":
        raise MessageSyntaxError("bad argument %r in %r" % (name, s))
    i = _skip_space(s, i + 1)
    kind, i = _word(s, i)
    i = _skip_space(s, i)
    if kind not in ("plural", "select", "selectordinal"):
        # number, date and time arguments: skip an optional style.
        j = s.find("}", i)
        if j == -1:
            raise MessageSyntaxError("unclosed argument %r in %r" % (name, s))
        out.append(Arg(name, kind))
        return j + 1
    if i >= len(s) or s[i] != ",":
        raise MessageSyntaxError("%s argument %r without cases in %r" % (kind, name, s))
    arg = Arg(name, kind)
    out.append(arg)
    i = _skip_space(s, i + 1)
    while i < len(s) and s[i] != "}":
        key, i = _word(s, i)
        if not key:
            raise MessageSyntaxError("a case without a key in %r" % s)
        i = _skip_space(s, i)
        if key == "offset" and i < len(s) and s[i] == ":":
            _, i = _word(s, _skip_space(s, i + 1))
            i = _skip_space(s, i)
            continue
        if i >= len(s) or s[i] != "{":
            raise MessageSyntaxError("case %r without a message in %r" % (key, s))
        nested = []
        i = _walk(s, i + 1, kind != "select", nested, depth + 1)
        if i >= len(s) or s[i] != "}":
            raise MessageSyntaxError("unclosed case %r in %r" % (key, s))
        arg.cases.append(key)
        out.extend(nested)
        i = _skip_space(s, i + 1)
    if i >= len(s):
        raise MessageSyntaxError("unclosed %s argument %r in %r" % (kind, name, s))
    return i + 1


def first_appearance(text):
    """Placeholder names in order of first appearance, and the names used as plurals."""
    names, plural = [], set()
    for a in walk(text):
        if a.name not in names:
            names.append(a.name)
        if a.kind == "plural":
            plural.add(a.name)
    return names, plural


def parameters(key, text, record):
    """The accessor's parameters as (name, is_number): the record's placeholders in the
    record's order, then the others in order of first appearance; a number where the record
    says "int" or where the placeholder is a plural argument."""
    names, plural = first_appearance(text)
    placeholders = (record or {}).get("placeholders", {})
    for p in placeholders:
        if p not in names:
            raise FileError("@%s names %r, which %s does not hold" % (key, p, key))
    ordered = list(placeholders) + [n for n in names if n not in placeholders]
    out = []
    for n in ordered:
        t = placeholders.get(n, {}).get("type")
        if t not in (None, "int", "String"):
            raise FileError("@%s: %r has the type %r" % (key, n, t))
        out.append((n, t == "int" or n in plural))
    return out
