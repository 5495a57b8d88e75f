# What the end-to-end scripts share: real X events (xdotool) aimed at controls
# found through the accessibility tree (AT-SPI), under a window manager.
import os
import re
import subprocess
import time

import pyatspi

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
        # What the screen showed, for the one who reads the failure.
        shot = os.environ.get("QUORVANE_E2E_SHOTS")
        if shot:
            subprocess.run(["import", "-window", "root", "%s/fail-%d.png" % (shot, len(failures))],
                           capture_output=True)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def app(timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "quorvane":
                    return a
        except Exception:
            pass  # an application leaving the bus meanwhile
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
                try:
                    if n.getRoleName() != role or not showing(n):
                        continue
                    if (re.search(name, n.name or "") if pattern else n.name == name):
                        return n
                except Exception:
                    # A window closing while the tree is walked: its nodes
                    # are gone; the next round reads the tree anew.
                    continue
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


def client_rect(window_name_pattern):
    """The client area (x, y, width, height) of a visible top-level window, as
    the X server has it, or None. (xdotool's own geometry adds the frame's
    offset once more; xwininfo gives the true position.)"""
    ids = xdotool("search", "--onlyvisible", "--name", window_name_pattern).split()
    if not ids:
        return None
    info = subprocess.run(["xwininfo", "-id", ids[0]], capture_output=True, text=True).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def close_box(window_name_pattern):
    """Clicks the window manager's close box of a top-level window."""
    x, y, width, _ = client_rect(window_name_pattern)
    # openbox's title bar lies above the client, its close box at the right end.
    xdotool("mousemove", str(x + width - 10), str(y - 10), "click", "1")
    time.sleep(1.2)


def settled_rect(window_name_pattern, timeout=20):
    """The client area once it has stopped changing (a slow program, a
    sanitizer build, may still be placing its windows)."""
    end = time.time() + timeout
    last = client_rect(window_name_pattern)
    while time.time() < end:
        time.sleep(0.5)
        now = client_rect(window_name_pattern)
        if now is not None and now == last:
            return now
        last = now
    return last


def drag_title(window_name_pattern, dx, dy):
    """Moves a window by its title bar, as a person does."""
    x, y, width, _ = settled_rect(window_name_pattern)
    grab_x, grab_y = x + width // 3, y - 10
    xdotool("mousemove", str(grab_x), str(grab_y))
    time.sleep(0.3)
    xdotool("mousedown", "1")
    time.sleep(0.3)
    for step in range(1, 11):
        xdotool("mousemove", str(grab_x + dx * step // 10), str(grab_y + dy * step // 10))
        time.sleep(0.03)
    xdotool("mouseup", "1")
    time.sleep(0.8)
