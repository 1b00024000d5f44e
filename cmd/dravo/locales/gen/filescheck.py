"""Checks the three language files of the app's catalog against each other.

Read with Python's own JSON reader, apart from the program's, so that a file the program
would accept by accident is still caught. Prints one line per problem and exits 1 when
there is any.

  python3 cmd/dravo/locales/gen/filescheck.py [folder holding the three files]
"""

import json
import os
import sys

sys.dont_write_bytecode = True
import catalog  # noqa: E402

# Questions whose text is split at the one place the target stands.
ONE_TARGET = ("cockpitAskAllow", "cockpitAskAllowAlways", "cockpitAskReject")


def layout(pairs):
    """The text a file must have: two-space indentation, one message a line, records spread
    over lines, a newline at the end."""
    members = []
    for k, v in pairs:
        if isinstance(v, list):
            body = json.dumps(catalog.as_dict(v), ensure_ascii=False, indent=2).split("\n")
            lines = ["  " + json.dumps(k, ensure_ascii=False) + ": " + body[0]]
            lines += ["  " + line for line in body[1:]]
        else:
            lines = ["  " + json.dumps(k, ensure_ascii=False) + ": " + json.dumps(v, ensure_ascii=False)]
        members.append(lines)
    out = []
    for i, lines in enumerate(members):
        if i < len(members) - 1:
            lines[-1] += ","
        out += lines
    return "{\n" + "\n".join(out) + "\n}\n"


def check_record(key, rec, texts, problems):
    if not isinstance(rec, list) or [k for k, _ in rec] != ["placeholders"]:
        problems.append("en.json: @%s: a record holds only \"placeholders\"" % key)
        return
    ph = rec[0][1]
    if not isinstance(ph, list) or not ph:
        problems.append("en.json: @%s: no placeholders" % key)
        return
    names, _ = catalog.first_appearance(texts.get(key, ""))
    for name, spec in ph:
        if not isinstance(spec, list) or len(spec) != 1 or spec[0][0] != "type" or spec[0][1] not in ("int", "String"):
            problems.append("en.json: @%s: %s needs exactly a type, \"int\" or \"String\"" % (key, name))
        if name not in names:
            problems.append("en.json: @%s: %s is no placeholder of the message" % (key, name))


def check(files):
    """files: language tag -> (pairs, text). Returns the problems found."""
    problems = []
    msgs = {}
    for lang, (pairs, text) in files.items():
        name = lang + ".json"
        if not pairs or pairs[0] != ("@@locale", lang):
            problems.append("%s: \"@@locale\": %r must be the first member" % (name, lang))
        if text != layout(pairs):
            problems.append("%s: not in the file layout (two-space indentation, one message a line)" % name)
        m = catalog.messages_of(pairs)
        msgs[lang] = m
        for k, v in m:
            if "." in k:
                problems.append("%s: %s: a key holds no dot" % (name, k))
            if not isinstance(v, str):
                problems.append("%s: %s: a message is a string" % (name, k))
        records = [(k, v) for k, v in pairs if k.startswith("@") and k != "@@locale"]
        if lang != catalog.SOURCE and records:
            problems.append("%s: metadata records stand in %s.json only" % (name, catalog.SOURCE))
        if lang == catalog.SOURCE:
            texts = dict(m)
            seen = set()
            for k, v in pairs:
                if not k.startswith("@"):
                    seen.add(k)
                elif k != "@@locale":
                    if k[1:] not in seen:
                        problems.append("en.json: %s stands before its message" % k)
                    check_record(k[1:], v, texts, problems)
    if problems:
        return problems

    source = msgs[catalog.SOURCE]
    order = [k for k, _ in source]
    for lang, m in msgs.items():
        if [k for k, _ in m] != order:
            missing = set(order) - {k for k, _ in m}
            extra = {k for k, _ in m} - set(order)
            problems.append("%s.json: not the keys of en.json in its order (missing %s, extra %s)"
                            % (lang, sorted(missing), sorted(extra)))
    if problems:
        return problems

    for i, key in enumerate(order):
        want = None
        for lang in catalog.LANGUAGES:
            text = msgs[lang][i][1]
            try:
                args = catalog.walk(text)
            except catalog.MessageSyntaxError as e:
                problems.append("%s.json: %s: %s" % (lang, key, e))
                continue
            names = {a.name for a in args}
            if want is None:
                want = names
            elif names != want:
                problems.append("%s.json: %s: placeholders %s, in English %s" % (lang, key, sorted(names), sorted(want)))
            for a in args:
                if a.kind not in ("", "plural"):
                    problems.append("%s.json: %s: a %s argument" % (lang, key, a.kind))
                if a.kind != "plural":
                    continue
                cases = ["one", "other"] if lang == catalog.SOURCE else ["other"]
                if a.cases != cases:
                    problems.append("%s.json: %s: plural cases %s, not %s" % (lang, key, a.cases, cases))
            if key in ONE_TARGET and text.count("{target}") != 1:
                problems.append("%s.json: %s holds {target} %d times" % (lang, key, text.count("{target}")))

    for key in sorted(catalog.NO_ACCESSOR - set(order)):
        problems.append("en.json: %s, a message without accessor, is missing" % key)
    return problems


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else catalog.PACKAGE
    files = {}
    try:
        for lang in catalog.LANGUAGES:
            files[lang] = catalog.read_pairs(os.path.join(folder, lang + ".json"))
    except (OSError, catalog.FileError) as e:
        print(e)
        return 1
    problems = check(files)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
