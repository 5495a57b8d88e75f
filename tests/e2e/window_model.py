#!/usr/bin/python3
# The desktop program driven as a person drives it: real X events (xdotool)
# aimed at controls found through the accessibility tree (AT-SPI), under a
# window manager. Run by run_window_model.sh inside Xvfb, openbox and a D-Bus
# session; arguments: the program, a DVD folder to work on (changed), the
# pristine fixture it was copied from.
import filecmp
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

PROGRAM, DVD, FIXTURE = sys.argv[1:4]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def app(timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "quorvane":
                return a
        time.sleep(0.3)
    return None


def nodes(root):
    out, todo = [], [root]
    while todo:
        n = todo.pop()
        out.append(n)
        try:
            todo.extend(c for c in (n.getChildAtIndex(i) for i in range(n.childCount)) if c)
        except Exception:
            pass
    return out


def showing(n):
    return n is not None and n.getState().contains(pyatspi.STATE_SHOWING)


def find(name, role, pattern=False, timeout=5):
    """The showing control of that role and name (or name pattern)."""
    end = time.time() + timeout
    while time.time() < end:
        root = app(1)
        if root is not None:
            for n in nodes(root):
                if n.getRoleName() != role or not showing(n):
                    continue
                if (re.search(name, n.name or "") if pattern else n.name == name):
                    return n
        time.sleep(0.3)
    return None


def gone(name, role, pattern=False):
    return find(name, role, pattern, timeout=2) is None


def click(n, settle=0.8):
    e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1")
    time.sleep(settle)


def checked(n):
    return n.getState().contains(pyatspi.STATE_CHECKED)


def close_box(window_name_pattern):
    """Clicks the window manager's close box of a top-level window."""
    ids = xdotool("search", "--onlyvisible", "--name", window_name_pattern).split()
    geometry = xdotool("getwindowgeometry", ids[0])
    x, y = map(int, re.search(r"Position: (\d+),(\d+)", geometry).groups())
    width = int(re.search(r"Geometry: (\d+)x", geometry).group(1))
    # The position is the client's: openbox's title bar lies above it, its
    # close box at the right end.
    xdotool("mousemove", str(x + width - 10), str(y - 30), "click", "1")
    time.sleep(1.2)


home = tempfile.mkdtemp(prefix="quorvane-e2e-")
env = dict(os.environ, HOME=home, QUORVANE_LANG="fr", XDG_CONFIG_HOME=home + "/.config")
program = subprocess.Popen([PROGRAM, DVD], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
try:
    main = find(r"^Lecture de .*VTS trouvés", "dialog", pattern=True, timeout=20)
    check(main is not None, "the main window is on the accessibility bus")
    if main is None:
        raise SystemExit(1)

    # The advanced-options panel opens beside the main window and takes input.
    click(find("Options avancées", "push button"), 1.5)
    check(find("Options avancées", "dialog") is not None, "the advanced-options panel opens")
    click(find("Aucun", "push button"))
    items = [n for n in nodes(app()) if n.getRoleName() == "list item" and showing(n)]
    check(len(items) == 4 and not any(checked(n) for n in items), '"Aucun" clears the menu list')
    click(find("Tous", "push button"))
    ticked = [checked(n) for n in nodes(app()) if n.getRoleName() == "list item" and showing(n)]
    check(ticked == [True, True, False, True] or sorted(ticked) == [False, True, True, True],
          '"Tous" picks every menu there is')
    box = find("Sél. avec visu", "check box")
    click(box)
    check(checked(find("Sél. avec visu", "check box")), 'a click ticks "Sél. avec visu"')
    notice = find("Quorvane", "alert")
    check(notice is not None, "ticking it says when the preview opens")
    xdotool("key", "Return")
    time.sleep(0.8)
    # Escape closes the panel once it has the focus.
    click(find("Sélection des menus par VTS", "label"))
    xdotool("key", "Escape")
    time.sleep(0.8)
    check(gone("Options avancées", "dialog"), "Escape closes the advanced-options panel")

    # The log panel closes with the window manager's close request.
    click(find("log", "push button"), 1.5)
    check(find("Log", "dialog") is not None, "the log panel opens")
    xdotool("key", "alt+F4")
    time.sleep(1)
    check(gone("Log", "dialog"), "the window manager closes the log panel")
    check(program.poll() is None and find(r"^Lecture de", "dialog", True) is not None,
          "the main window stays")

    # A job with the frame selection: its dialog does not block the main window.
    click(find("Démarrer", "push button"), 2.5)
    frame = find(r"^Choisir l'image", "dialog", pattern=True, timeout=15)
    check(frame is not None, "the frame-selection dialog asks about a cell")
    close_box(r"^Lecture de")
    question = find("Quorvane", "alert")
    check(question is not None and find("Non", "push button") is not None,
          "closing the main window mid-job asks first")
    click(find("Non", "push button"))
    check(program.poll() is None and find(r"^Choisir l'image", "dialog", True) is not None,
          '"Non" lets the job go on')
    # The frame-selection dialog opens over the main window and stays above
    # it: as a person would, move it aside to reach the main window's button
    # (a click on the spot would land on whatever the dialog has there).
    ids = xdotool("search", "--onlyvisible", "--name", r"^Choisir l'image").split()
    xdotool("windowmove", "--sync", ids[0], "0", "0")
    time.sleep(0.8)
    click(find("Annuler", "push button"), 2)
    outcome = find("Quorvane", "alert", timeout=10)
    check(outcome is not None and
          any("Traitement interrompu" in (n.name or "") for n in nodes(outcome)),
          "Abort from the main window ends the cell on display and says what was done")
    xdotool("key", "Return")
    time.sleep(1)
    same = filecmp.dircmp(DVD + "/VIDEO_TS", FIXTURE + "/VIDEO_TS")
    check(not same.diff_files and not same.left_only and not same.right_only,
          "the aborted job left the DVD as it was")

    # An idle main window closes at once and ends the program.
    close_box(r"^Lecture de|Traitement")
    for _ in range(50):
        if program.poll() is not None:
            break
        time.sleep(0.1)
    check(program.poll() == 0, "closing the idle main window ends the program")
finally:
    if program.poll() is None:
        program.kill()

sys.exit(1 if failures else 0)
