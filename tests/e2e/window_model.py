#!/usr/bin/python3
# The desktop program driven as a person drives it: real X events (xdotool)
# aimed at controls found through the accessibility tree (AT-SPI), under a
# window manager; what the windows say is read through the same tree. Run by
# run_window_model.sh inside Xvfb, openbox and a D-Bus session; arguments: the
# program, a DVD folder to work on (changed), the pristine fixture it was
# copied from.
import filecmp
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

from e2e_lib import (app, check, checked, click, close_box, failures, find, gone, nodes,
                     showing, xdotool)

PROGRAM, DVD, FIXTURE = sys.argv[1:4]


def text_of(n):
    try:
        return n.queryText().getText(0, -1)
    except Exception:
        return ""


def summary_text(summary):
    """The text of the job summary window, read as a screen reader reads it."""
    if summary is None:
        return ""
    for n in nodes(summary):
        if n.name == "Résumé":
            return text_of(n)
    return ""


def window_id(name_pattern):
    ids = xdotool("search", "--onlyvisible", "--name", name_pattern).split()
    return int(ids[0]) if ids else None


def stacking():
    """The top-level windows from bottom to top, as the window manager stacks them."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True,
                         text=True).stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def extents(n):
    e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.x + e.width, e.y + e.height


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def megabytes(path):
    return "%.2fMB" % (os.path.getsize(path) // 2048 / 512.0)


def dvd_files(folder):
    """The DVD's files, the backup folder left out."""
    return sorted(f for f in os.listdir(folder) if os.path.isfile(os.path.join(folder, f)))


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
    # The frame-selection dialog opens beside the main window: its progress
    # bar and its Abort button stay in view and within reach.
    abort = find("Annuler", "push button")
    bar = find("", "progress bar")
    check(abort is not None and bar is not None and
          not overlap(extents(frame), extents(abort)) and not overlap(extents(frame), extents(bar)),
          "the frame-selection dialog leaves the progress bar and Abort in view")
    click(abort, 2)
    summary = find("Résumé du traitement", "dialog", timeout=10)
    text = summary_text(summary)
    check(summary is not None and text.startswith(
        "Traitement interrompu par l'utilisateur.\n"
        "Aucun fichier du DVD n'a été modifié.\n"
        "Le menu en cours, VTS_03_0.VOB, est laissé tel quel.\n"
        "Menus non traités (inchangés): VIDEO_TS.VOB, VTS_01_0.VOB.\n"),
          "Abort from the main window ends the cell on display and the summary says what was "
          "done: " + repr(text[:120]))
    # The summary closes with Escape once it has the focus.
    click(find("Résumé", "label"))
    xdotool("key", "Escape")
    time.sleep(0.8)
    check(gone("Résumé du traitement", "dialog"), "Escape closes the job summary")
    same = filecmp.dircmp(DVD + "/VIDEO_TS", FIXTURE + "/VIDEO_TS")
    check(not same.diff_files and not same.left_only and not same.right_only,
          "the aborted job left the DVD as it was")

    # A whole job without the frame selection, then its summary.
    click(find("Options avancées", "push button"), 1.5)
    click(find("Sél. avec visu", "check box"))
    check(not checked(find("Sél. avec visu", "check box")), 'a click clears "Sél. avec visu"')
    click(find("Sélection des menus par VTS", "label"))
    xdotool("key", "Escape")
    time.sleep(0.8)
    click(find("Démarrer", "push button"), 2.5)
    summary = find("Résumé du traitement", "dialog", timeout=30)
    time.sleep(1)  # its stills are read on a thread of its own
    text = summary_text(summary)
    lines = text.split("\n")
    check(lines[:1] == ["Traitement fini: 3 menus réduits et mis en place."],
          "a job from Démarrer ends with its summary: " + repr(text[:60]))
    for name in ("VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_03_0.VOB"):
        want = "%s: de %s à %s" % (name, megabytes(DVD + "/VIDEO_TS/QuorvaneBackup/" + name),
                                   megabytes(DVD + "/VIDEO_TS/" + name))
        check(want in lines, "the summary gives the sizes of " + want)
    check(any(l.startswith("Durée du traitement: ") for l in lines), "the summary gives the time")
    check("Log du traitement: 0 avertissement, 0 erreur (bouton \"Voir le log\")." in lines,
          "the summary counts the log's warnings and errors")
    check("Le bouton \"Retourner à l'original\" remet les menus d'origine." in lines,
          "the summary points at Restore")
    stills = [n.name for n in nodes(summary) if n.getRoleName() == "image"]
    check(sorted(stills) == ["VIDEO_TS.VOB, cellule 1/1", "VTS_01_0.VOB, cellule 1/1",
                             "VTS_01_0.VOB, cellule 2/1", "VTS_01_0.VOB, cellule 3/1",
                             "VTS_03_0.VOB, cellule 1/1", "VTS_03_0.VOB, cellule 2/1"],
          "the summary shows each menu's stills, named: " + repr(stills))
    main = find(r"^Lecture de", "dialog", True)
    check(summary is not None and main is not None and not overlap(extents(summary),
                                                                  extents(main)),
          "the summary stands beside the main window")
    # The main window takes input while the summary is up, which stays above it.
    click(find("Voir le log", "push button"), 1.5)
    check(find("Log", "dialog") is not None, '"Voir le log" opens the log panel')
    click(find("log", "push button"), 1)
    check(gone("Log", "dialog") and find("Résumé du traitement", "dialog") is not None,
          "the main window's log button works beside the summary")
    order = stacking()
    top, under = window_id("^Résumé du traitement"), window_id("^Lecture de")
    check(top in order and under in order and order.index(top) > order.index(under),
          "the summary stays above the main window")
    click(find("Fermer", "push button"))
    check(gone("Résumé du traitement", "dialog"), '"Fermer" closes the job summary')
    # The processed DVD verifies as sound: the findings and the verdict go to
    # the log panel.
    click(find("Vérifier", "push button"), 2)
    click(find("log", "push button"), 1.5)
    log = find("Log", "dialog")
    said = "\n".join(text_of(n) for n in nodes(log)) if log is not None else ""
    check("0 problème, 0 remarque. Le DVD est cohérent." in said,
          '"Vérifier" finds the processed DVD sound, in the log: ' + repr(said[-160:]))
    click(find("log", "push button"), 1)
    check(gone("Log", "dialog"), "the log button closes the log panel again")
    click(find("Retourner à l'original", "push button"), 1.5)
    check(dvd_files(DVD + "/VIDEO_TS") == dvd_files(FIXTURE + "/VIDEO_TS") and
          not filecmp.cmpfiles(DVD + "/VIDEO_TS", FIXTURE + "/VIDEO_TS",
                               dvd_files(FIXTURE + "/VIDEO_TS"), shallow=False)[1],
          '"Retourner à l\'original" undoes what the summary named')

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
