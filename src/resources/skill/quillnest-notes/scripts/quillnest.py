#!/usr/bin/env python3
"""Add entries, tasks and linked notes to a Quillnest notes folder, in Quillnest's formats.

Actions:
  inspect                      show the notes folder, its daily folder, tags and groups (JSON)
  add [options] TEXT           append a timestamped entry to a daily note
  register TAG... [--group G]  register tags, optionally adding them to a tag group

Every action that writes takes --dry-run: it prints what it would write and writes nothing.
The notes folder is the one Quillnest opened last (root.txt in its configuration folder),
or the one given with --root. Python 3.9 or later, standard library only.
"""

import argparse
import datetime
import json
import os
import re
import sys
import tempfile
import time

APP_ID = "com.tallowmere.local"
RESERVED_GROUP = "未分類標籤組"
TAG_NAME = re.compile(r"^[\w/-]+$")
NOTE_NAME_FORBIDDEN = re.compile(r"[\r\n#:\[\\\]|]")
DAY = re.compile(r"^\d{4}-\d{2}-\d{2}$")
NOTE_LIMIT = 32 * 1024 * 1024


class SkillError(Exception):
    """A problem to report to the user; nothing was written."""


def config_dir():
    base = os.environ.get("XDG_CONFIG_HOME", "")
    if not base.startswith("/"):
        base = os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(base, APP_ID)


def find_root(given):
    if given:
        root = os.path.realpath(given)
    else:
        path = os.path.join(config_dir(), "root.txt")
        try:
            with open(path, encoding="utf-8") as f:
                root = f.read()
        except OSError:
            raise SkillError("No notes folder yet: open one in Quillnest first, or pass --root.")
    if not os.path.isdir(root):
        raise SkillError("The notes folder %s does not exist." % root)
    return root


def data_dir(root):
    current = os.path.join(root, ".quillnest")
    legacy = os.path.join(root, ".tallowmere")
    if not os.path.lexists(current) and os.path.isdir(legacy) and not os.path.islink(legacy):
        return legacy
    return current


def settings_path(root):
    return os.path.join(data_dir(root), "settings.json")


def read_settings(root):
    folder, path = data_dir(root), settings_path(root)
    for p in (folder, path):
        if os.path.islink(p):
            raise SkillError("The settings path can't be a symbolic link.")
    if not os.path.exists(path):
        return {}, None
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        settings = json.loads(text)
    except ValueError as e:
        raise SkillError("settings.json is not valid JSON (%s); it was left alone." % e)
    if not isinstance(settings, dict):
        raise SkillError("settings.json does not hold a JSON object; it was left alone.")
    return settings, text


def daily_folder(settings):
    folder = settings.get("dailyFolder")
    return folder if isinstance(folder, str) and folder else "Daily"


def inside(root, path):
    """The path, refusing one that leaves the notes folder or passes a symbolic link."""
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or os.path.isabs(rel):
        raise SkillError("%s is outside the notes folder." % path)
    walk = root
    for part in rel.split(os.sep):
        walk = os.path.join(walk, part)
        if os.path.islink(walk):
            raise SkillError("%s passes a symbolic link; nothing was written." % path)
    return path


def write_file(path, text, expected, dry_run, plan):
    """Writes through a temporary sibling. expected None: the file must not exist;
    otherwise it must still hold exactly the text read before."""
    plan.append({"file": path, "text": text})
    if dry_run:
        return
    if expected is None and os.path.lexists(path):
        raise SkillError("%s appeared meanwhile; nothing was written." % path)
    if expected is not None:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() != expected:
                raise SkillError("%s changed meanwhile; nothing was written." % path)
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".tmp", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        if expected is None:
            os.link(tmp, path)  # fails when a file of that name exists
            os.unlink(tmp)
        else:
            os.chmod(tmp, os.stat(path).st_mode & 0o777)
            os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def entry_lines(body, ending):
    lines = body.strip().replace("\r\n", "\n").split("\n")
    return (ending + "  ").join(lines)


def append_entry(root, settings, day, body, dry_run, plan):
    folder = daily_folder(settings)
    path = inside(root, os.path.join(root, folder, day + ".md"))
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as f:
            current = f.read()
        expected = current
    else:
        current, expected = "# %s\n" % day, None
    ending = "\r\n" if "\r\n" in current else "\n"
    text = current
    if not text.endswith(ending):
        text += ending
    if not text.endswith(ending * 2):
        text += ending
    now = datetime.datetime.now()
    stamp = now.strftime("%H:%M:%S")
    block = ""
    prefix = "- %s " % stamp
    if any(line.rstrip("\r").startswith(prefix) for line in current.split("\n")):
        block = " ^tm-%d" % (time.time_ns() // 1000)
    text += prefix + entry_lines(body, ending) + block + ending
    if len(text.encode("utf-8")) > NOTE_LIMIT:
        raise SkillError("This note would exceed 32 MB.")
    write_file(path, text, expected, dry_run, plan)
    return os.path.relpath(path, root)


def free_note_path(root, name):
    name = name.strip()
    while name.endswith(".md"):
        name = name[:-3].strip()
    if not name or NOTE_NAME_FORBIDDEN.search(name) or name.startswith("/") or name.endswith("/"):
        raise SkillError("Enter a valid note name (no line breaks or # : [ \\ ] |).")
    base = name if "/" in name else "Notes/" + name
    candidates = [base + ".md"] + ["%s %d.md" % (base, n) for n in range(2, 1000)]
    for candidate in candidates:
        path = inside(root, os.path.join(root, candidate))
        if not os.path.lexists(path):
            return path, os.path.splitext(os.path.basename(candidate))[0]
    raise SkillError("Couldn't find an available file name.")


def check_tags(tags):
    for tag in tags:
        if not TAG_NAME.match(tag) or tag.isdigit():
            raise SkillError("%r is not a tag name (letters, digits, _, / and -)." % tag)


def command_inspect(args):
    root = find_root(args.root)
    settings, _ = read_settings(root)
    notes = 0
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not (d.startswith(".") or d.endswith(".app") or d in ("node_modules", "target"))]
        notes += sum(1 for f in files if f.lower().endswith(".md"))
    groups = settings.get("groups") if isinstance(settings.get("groups"), list) else []
    report = {
        "root": root,
        "dailyFolder": daily_folder(settings),
        "today": os.path.join(daily_folder(settings), datetime.date.today().isoformat() + ".md"),
        "notes": notes,
        "registeredTags": settings.get("registeredTags") or [],
        "groups": [g.get("name") for g in groups if isinstance(g, dict)],
    }
    print(json.dumps(report, ensure_ascii=False, indent=2))


def command_add(args):
    root = find_root(args.root)
    settings, _ = read_settings(root)
    day = args.day or datetime.date.today().isoformat()
    if not DAY.match(day):
        raise SkillError("Choose a valid date (YYYY-MM-DD).")
    try:
        datetime.date.fromisoformat(day)
    except ValueError:
        raise SkillError("Choose a valid date (YYYY-MM-DD).")
    if day.startswith("0000"):
        raise SkillError("Choose a valid date (YYYY-MM-DD).")
    tags = args.tag or []
    check_tags(tags)
    text = " ".join(args.text).strip()
    plan = []
    if args.note:
        path, title = free_note_path(root, args.note)
        note_text = text + "\n" if text else ""
        write_file(path, note_text, None, args.dry_run, plan)
        text = "[[%s]]" % title
    if not text:
        raise SkillError("Enter some text.")
    if args.task:
        text = "[ ] " + text
    if tags:
        text += " " + " ".join("#" + t for t in tags)
    written = append_entry(root, settings, day, text, args.dry_run, plan)
    finish(args, plan, "Added to %s." % written)


def command_register(args):
    root = find_root(args.root)
    check_tags(args.tags)
    settings, source = read_settings(root)
    registered = settings.get("registeredTags")
    if registered is None:
        registered = []
    if not isinstance(registered, list) or not all(isinstance(t, str) for t in registered):
        raise SkillError("registeredTags in settings.json is not a list of names; it was left alone.")
    for tag in args.tags:
        if tag not in registered:
            registered.append(tag)
    settings["registeredTags"] = registered
    if args.group:
        if args.group == RESERVED_GROUP:
            raise SkillError("That group name is reserved.")
        groups = settings.get("groups")
        if groups is None:
            groups = []
        if not isinstance(groups, list):
            raise SkillError("groups in settings.json is not a list; it was left alone.")
        group = next((g for g in groups if isinstance(g, dict) and g.get("name") == args.group), None)
        if group is None:
            group = {"name": args.group, "tags": []}
            groups.append(group)
        for tag in args.tags:
            if tag not in group.setdefault("tags", []):
                group["tags"].append(tag)
        settings["groups"] = groups
    plan = []
    text = json.dumps(settings, ensure_ascii=False, indent=2)
    write_file(inside(root, settings_path(root)), text, source, args.dry_run, plan)
    finish(args, plan, "Registered %s." % ", ".join("#" + t for t in args.tags))


def finish(args, plan, done):
    if args.dry_run:
        for step in plan:
            print("--- would write %s" % step["file"])
            print(step["text"], end="" if step["text"].endswith("\n") else "\n")
        print("(dry run: nothing was written)")
    else:
        print(done)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="quillnest.py", description=__doc__.split("\n")[0])
    parser.add_argument("--root", help="the notes folder (default: the one Quillnest opened last)")
    actions = parser.add_subparsers(dest="action", required=True)
    actions.add_parser("inspect", help="show the notes folder")
    add = actions.add_parser("add", help="append an entry to a daily note")
    add.add_argument("text", nargs="*", help="the entry (or the new note's text with --note)")
    add.add_argument("--day", help="YYYY-MM-DD (default: today)")
    add.add_argument("--task", action="store_true", help="make the entry a task")
    add.add_argument("--tag", action="append", help="add a tag (repeatable)")
    add.add_argument("--note", help="create a note of this name and link it from the entry")
    add.add_argument("--dry-run", action="store_true", help="print what would be written")
    register = actions.add_parser("register", help="register tags")
    register.add_argument("tags", nargs="+")
    register.add_argument("--group", help="also add the tags to this tag group")
    register.add_argument("--dry-run", action="store_true", help="print what would be written")
    args = parser.parse_args(argv)
    try:
        {"inspect": command_inspect, "add": command_add, "register": command_register}[args.action](args)
    except SkillError as e:
        print("quillnest: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
