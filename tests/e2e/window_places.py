#!/usr/bin/python3
# Where the windows come back, start after start, and the dialogs a person
# opens from them (Open, the log's Save), driven with real X events under a
# window manager. Run by run_window_model.sh; arguments: the program, a DVD
# folder to work on (changed), the pristine fixture it was copied from.
import os
import subprocess
import sys
import tempfile
import time

from e2e_lib import (check, click, client_rect, close_box, drag_title, failures, find, gone,
                     settled_rect, xdotool)

PROGRAM, DVD, FIXTURE = sys.argv[1:4]
SCREEN = (1280, 1024)

home = tempfile.mkdtemp(prefix="quorvane-e2e-")
os.makedirs(home + "/.config/Quorvane")
ini = home + "/.config/Quorvane/Quorvane.ini"
# Saved on a larger screen: the log panel lies beyond this one.
with open(ini, "w") as f:
    f.write("[Quorvane]\nLogOpen=1\nAdvancedOpen=1\nLogPos=3000 2000 649 287\nAdvPos=700 100\n")
# A disc copied with its folder's name in lower case.
os.rename(DVD + "/VIDEO_TS", DVD + "/video_ts")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config")
env.pop("QUORVANE_LANG", None)


def start():
    p = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    check(find(r"^Quorvane Version|^Lecture de", "dialog", pattern=True, timeout=30) is not None,
          "the main window is on the accessibility bus")
    for name in ("^Quorvane Version|^Lecture de", "^Log$", "^Options avancées$"):
        settled_rect(name)
    return p


def wait_end(p):
    for _ in range(50):
        if p.poll() is not None:
            break
        time.sleep(0.1)
    return p.poll()


def on_screen(r):
    return r is not None and r[0] >= 0 and r[1] >= 0 and r[0] + r[2] <= SCREEN[0] and \
        r[1] + r[3] <= SCREEN[1]


program = start()
try:
    log = client_rect("^Log$")
    check(on_screen(log), "a log panel saved beyond this screen comes back onto it: %s" % (log,))
    check(log is not None and log[2:] == (649, 287), "and keeps its size")
    adv = client_rect("^Options avancées$")
    main = client_rect("^Quorvane Version")
    check(adv is not None and main is not None, "the advanced panel and the main window are up")

    drag_title("^Log$", -300, -200)
    moved = client_rect("^Log$")
    check(moved is not None and (moved[0], moved[1]) == (log[0] - 300, log[1] - 200),
          "the log panel moves by its title bar: %s" % (moved,))
    close_box("^Log$")
    check(gone("Log", "dialog"), "the log panel closes with the window manager's close box")
    click(find("log", "push button"), 1.5)
    check(client_rect("^Log$") == moved, "it reopens where it was")

    # Open, in French, Qt's own texts included; the folder above the DVD's
    # video_ts folder is enough. Ctrl+O works from a panel too.
    xdotool("key", "ctrl+o")
    chooser = find("Ouvrir", "dialog", timeout=30)
    check(chooser is not None, "Ctrl+O opens the file chooser")
    check(find("Annuler", "push button") is not None, "its buttons are French (Qt's texts)")
    xdotool("type", "--delay", "20", DVD)
    xdotool("key", "Return")
    loaded = find(r"^Lecture de .*/video_ts -- 4 VTS trouvés", "dialog", pattern=True, timeout=30)
    check(loaded is not None, "a folder holding a lower-case video_ts folder opens")

    # The log's save dialog opens in French and cancels.
    # The first click after the Open dialog reaches its button (a completion
    # list left up would take it).
    click(find("Sauver", "push button"), 1.5)
    save = find("Enregistrer sous", "dialog", timeout=30)
    check(save is not None, 'the log\'s "Sauver" opens a French save dialog')
    click(find("Annuler", "push button"), 1.2)
    check(gone("Enregistrer sous", "dialog"), "and Annuler closes it")

    main = client_rect("^Lecture de")
    xdotool("key", "ctrl+q")
    check(wait_end(program) == 0, "Ctrl+Q quits an idle program")

    # The next start puts every window back exactly where it was.
    program = start()
    check(client_rect("^Log$") == moved, "the log panel comes back where it was, to the pixel")
    check(client_rect("^Options avancées$") == adv, "so does the advanced panel")
    check(client_rect("^Lecture de|^Quorvane Version") == main, "and the main window")
    close_box("^Lecture de|^Quorvane Version")
    check(wait_end(program) == 0, "the close box ends the program")
finally:
    if program.poll() is None:
        program.kill()

sys.exit(1 if failures else 0)
