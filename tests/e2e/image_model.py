#!/usr/bin/python3
# A DVD-Video image in the desktop program, driven as a person drives it: the
# program started on an image asks where the new image goes (a real file
# dialog, answered with the keyboard), copies the DVD out, and "Démarrer"
# shrinks the menus and writes the new image. Run by run_window_model.sh
# inside Xvfb, openbox and a D-Bus session; arguments: the program, a DVD
# folder (mastered here into the image), the pristine fixture.
import hashlib
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from e2e_lib import check, click, close_box, failures, find, xdotool

PROGRAM, DVD, FIXTURE = sys.argv[1:4]
CLI = os.path.join(os.path.dirname(os.path.dirname(PROGRAM)), "cli", "quorvane-cli")

home = tempfile.mkdtemp(prefix="quorvane-e2e-")
images = tempfile.mkdtemp(prefix="quorvane-e2e-images-")
image, new_image = images + "/film.iso", images + "/film-small.iso"
mastered = subprocess.run(["genisoimage", "-quiet", "-dvd-video", "-o", image, DVD],
                          capture_output=True)
check(mastered.returncode == 0, "the fixture masters into an image")
digest = hashlib.sha256(open(image, "rb").read()).hexdigest()
env = dict(os.environ, HOME=home, QUORVANE_LANG="fr", XDG_CONFIG_HOME=home + "/.config")
program = subprocess.Popen([PROGRAM, image], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
try:
    asked = find("Où écrire la nouvelle image", "dialog", timeout=30)
    check(asked is not None, "opening an image asks where the new image goes")
    # The offered name is selected in the name field: a new one typed over it.
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", new_image)
    xdotool("key", "Return")
    main = find(r"^Lecture de .*film\.iso", "dialog", pattern=True, timeout=30)
    check(main is not None, "the window names the image, not its working copy")
    start = find("Démarrer", "push button", timeout=20)
    for _ in range(100):
        if start is not None and start.getState().contains(pyatspi.STATE_ENABLED):
            break
        time.sleep(0.2)
    check(start is not None and start.getState().contains(pyatspi.STATE_ENABLED),
          "the image's DVD can be processed")
    if start is not None:
        click(start, 1.5)
    summary = find("Résumé du traitement", "dialog", timeout=60)
    check(summary is not None, "the job on the image ends with its summary")
    for _ in range(300):
        if os.path.exists(new_image) and find("Démarrer", "push button", timeout=1) is not None:
            break
        time.sleep(0.2)
    check(os.path.exists(new_image) and os.path.getsize(new_image) < os.path.getsize(image),
          "the new image is written, smaller than the image")
    verify = subprocess.run([CLI, "--lang", "en", "verify", new_image], capture_output=True,
                            text=True)
    check(verify.returncode == 0, "the new image verifies sound: " + verify.stdout[-120:])
    check(hashlib.sha256(open(image, "rb").read()).hexdigest() == digest,
          "the image itself is unchanged")
    if summary is not None:
        click(find("Fermer", "push button"))
    close_box(r"^Lecture de")
    for _ in range(50):
        if program.poll() is not None:
            break
        time.sleep(0.1)
    check(program.poll() == 0, "closing the window ends the program")
    check(sorted(os.listdir(images)) == ["film-small.iso", "film.iso"],
          "the working copy goes with the program: " + repr(sorted(os.listdir(images))))
finally:
    if program.poll() is None:
        program.kill()

sys.exit(1 if failures else 0)
