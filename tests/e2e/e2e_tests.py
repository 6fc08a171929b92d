#!/usr/bin/env python3
"""End-to-end tests of the real tessarin binary in its SDL window on Xvfb.

Each case runs the program in a fresh folder with generated art files, sends
real key events, captures the window and compares what it shows, mapped back
to 320 x 200, with tessarin-headless's shot of the same moment (same files,
same keys, same virtual time). The real clock cannot be locked to the
virtual one, so the comparisons are made in steady states: after a fade has
completed and well before the next key.

usage: e2e_tests.py --tessarin BIN --headless BIN --artifacts DIR CASE
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (FRAME_S, Artifacts, Failure, FullScreenHelper, Headless, Picture, Program,  # noqa: E402
                         Xvfb, describe, differences, star_base, star_masked, to_vga, wait_for_match)

EXIT_SCREEN_CREDIT = "TESSARIN 1.0".encode()


# ---- fixtures -------------------------------------------------------------------


def tall_picture():
    """200 text rows, 800 lines in the normal view: each row carries its
    number and bars whose lengths and colours depend on it, so every
    200-line window of the picture is different from every other, and shade
    cells so the shade palette is faded too."""
    rows = []
    for r in range(200):
        fg = 30 + r % 8
        bright = (r // 8) % 2
        bg = 40 + (r // 3) % 8
        line = "\x1b[%d;%d;%dmROW%03d " % (bright, fg, bg, r)
        line += "\xb0\xb1\xb2" * (1 + r % 5)
        line += "\x1b[0;%dm" % (31 + (r * 3) % 7) + "#" * (r % 37)
        line += "\x1b[1;%d;%dm" % (30 + (r * 5) % 8, 40 + r % 7) + "\xdb" * ((r * 13) % 20) + "\xb1" * (r % 3)
        rows.append(line)
    return "\r\n".join(rows).encode("latin-1")


def small_picture(seed):
    """A few rows of colour bands, different for each seed."""
    rows = []
    for r in range(12):
        rows.append("\x1b[%d;%dm" % (30 + (seed + r) % 8, 40 + (seed * 3 + r) % 8)
                    + ("%s%02d " % ("ART", seed)) + "\xb2" * (5 + (seed * 7 + r * 3) % 40))
    return "\r\n".join(rows).encode("latin-1")


def make_folder(files):
    folder = tempfile.mkdtemp(prefix="tessarin-e2e-")
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder


# ---- checks shared by the cases -------------------------------------------------


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_normal_end(program, headless, label, timeout=10):
    """Exit code 0, and the terminal output (the exit screen) is the headless
    run's, byte for byte."""
    code = program.wait_exit(timeout)
    out = program.stdout()
    check(code == 0, "%s: exit code %d, stderr: %s" % (label, code, program.stderr()))
    check(headless.exit_code == 0, "%s: headless exit code %d" % (label, headless.exit_code))
    check(EXIT_SCREEN_CREDIT in headless.stdout, "%s: the headless run shows no exit screen" % label)
    if out != headless.stdout:
        first = next((i for i, (a, b) in enumerate(zip(out, headless.stdout)) if a != b),
                     min(len(out), len(headless.stdout)))
        raise Failure("%s: terminal output differs from the headless run's at byte %d (%d vs %d bytes):\n"
                      "window run: %r\nheadless:   %r" % (label, first, len(out), len(headless.stdout),
                                                          out[max(0, first - 40):first + 40],
                                                          headless.stdout[max(0, first - 40):first + 40]))


def frame_ms(start_ms, frames):
    """The middle of the frame so many frames after start_ms: a shot there
    never sits on a frame boundary."""
    return start_ms + (frames + 0.5) * FRAME_S * 1000


# ---- the tall picture while scrolling --------------------------------------------

SCROLL_DOWN_MS = 3500


def scroll_reference(headless_bin, folder, name):
    """Headless shots of the tall picture at the top and after holding Down
    for about 100 and 200 frames; stitched together by their overlaps into
    the picture's first 400 lines or so."""
    h = Headless(headless_bin, folder)
    h.shot(3000, "top")
    h.at(SCROLL_DOWN_MS, "down", "Down")
    h.shot(frame_ms(SCROLL_DOWN_MS, 100), "s100")
    h.shot(frame_ms(SCROLL_DOWN_MS, 200), "s200")
    h.at(7000, "up", "Down")
    h.press(8000, "Esc")
    h.run([name])
    top = h.picture("top")
    strip = list(top.pixels)
    for later in (h.picture("s100"), h.picture("s200")):
        lines = len(strip) // 320
        # The shift that lines the later shot up with the end of the strip.
        shifts = [s for s in range(60, 200)
                  if later.pixels[:(200 - s) * 320] == strip[(lines - 200 + s) * 320:]]
        check(len(shifts) == 1, "headless scroll shots do not line up (shifts %s)" % shifts)
        strip += later.pixels[(200 - shifts[0]) * 320:]
    return h, top, strip


def scroll_offset(vga, strip):
    lines = len(strip) // 320
    found = [t for t in range(lines - 199) if strip[t * 320:(t + 200) * 320] == vga.pixels]
    return found


def hold_down(program, seconds, during=None):
    """Holds Down for about `seconds`; returns the shortest and longest time
    the key can have been down for the program."""
    t0 = time.monotonic()
    program.key_down("Down")
    t1 = time.monotonic()
    if during is not None:
        time.sleep(seconds / 2)
        during()
        time.sleep(max(0.0, seconds - (time.monotonic() - t1)))
    else:
        time.sleep(seconds)
    t2 = time.monotonic()
    program.key_up("Down")
    t3 = time.monotonic()
    return t2 - t1, t3 - t0


def check_scrolled(program, artifacts, strip, held, label):
    """After the key is up: the picture stands still, shows the tall picture
    at some line, and that line is about 70 per second held."""
    time.sleep(0.3)
    first = program.capture()
    time.sleep(0.5)
    second = program.capture()
    check(first is not None and second is not None, "%s: the window is gone" % label)
    a, stray_a = to_vga(first)
    b, stray_b = to_vga(second)
    check(not stray_a and not stray_b, "%s: the letterbox is not black" % label)
    if a != b:
        diffs = differences(b, a)
        stem = artifacts.save_mismatch(label + "-still", b, a, diffs)
        raise Failure("%s: the picture still moves after Down was released: %s (saved %s-*)"
                      % (label, describe(diffs), stem))
    found = scroll_offset(a, strip)
    if len(found) != 1:
        nearest = min(range(len(strip) // 320 - 199),
                      key=lambda t: len(differences(a, _window(strip, t), limit=64000)))
        diffs = differences(a, _window(strip, nearest))
        stem = artifacts.save_mismatch(label + "-offset", a, _window(strip, nearest), diffs)
        raise Failure("%s: the window matches the headless picture at %s lines; nearest is line %d: %s "
                      "(saved %s-*)" % (label, found, nearest, describe(diffs), stem))
    shortest, longest = held
    low = int(70 * shortest) - 10
    high = int(70 * longest) + 5
    check(low <= found[0] <= high, "%s: Down held for %.2f-%.2f s moved the picture %d lines, expected %d-%d"
          % (label, shortest, longest, found[0], low, high))
    return found[0], a


def _window(strip, t):
    return Picture(320, 200, strip[t * 320:(t + 200) * 320])


# ---- cases ------------------------------------------------------------------------

VIEW_MODES = {"view_normal": [], "view_small": ["small"]}


def case_view(env, mode_args):
    """The command-line view after its fade-in; Esc ends it with the exit
    screen on the terminal and exit code 0."""
    folder = make_folder({"TALL.ANS": tall_picture()})
    try:
        args = ["TALL.ANS"] + mode_args
        h = Headless(env.headless, folder).shot(4000, "faded").press(5000, "Esc").run(args)
        with Xvfb() as server, Program(server, env.tessarin, args, folder) as program:
            program.find_window()
            wait_for_match(program, env.artifacts, "after-fade-in", h.picture("faded"))
            program.press("Escape")
            check_normal_end(program, h, "Esc in the view")
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_scroll(env):
    """Holding Down for about a second moves the picture about 70 lines;
    releasing it stops it."""
    folder = make_folder({"TALL.ANS": tall_picture()})
    try:
        h, top, strip = scroll_reference(env.headless, folder, "TALL.ANS")
        with Xvfb() as server, Program(server, env.tessarin, ["TALL.ANS"], folder) as program:
            program.find_window()
            wait_for_match(program, env.artifacts, "top", top)
            held = hold_down(program, 1.0)
            line, _ = check_scrolled(program, env.artifacts, strip, held, "scroll")
            print("Down held %.2f-%.2f s: moved %d lines" % (held[0], held[1], line))
            program.press("Escape")
            check_normal_end(program, h, "Esc after scrolling")
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_fullscreen(env):
    """F11 toggles full screen and the program sees nothing of it: the
    picture is the same at either size, and F11 pressed while Down is held
    does not interrupt the scrolling (a key the program saw would replace
    Down's code in the keyboard port and stop it)."""
    folder = make_folder({"TALL.ANS": tall_picture()})
    try:
        h, top, strip = scroll_reference(env.headless, folder, "TALL.ANS")
        with Xvfb() as server, FullScreenHelper(server) as manager, \
                Program(server, env.tessarin, ["TALL.ANS"], folder) as program:
            program.find_window()
            wait_for_match(program, env.artifacts, "top-window", top)
            windowed = program.capture()
            program.press("F11")
            manager.wait_for_request("on")  # the window manager's full screen, not one made by hand
            wait_for_size(program, 1280, 1024)
            wait_for_match(program, env.artifacts, "top-full-screen", top)
            held = hold_down(program, 1.0, during=lambda: program.press("F11"))
            wait_for_size(program, windowed.width, windowed.height)
            line, picture = check_scrolled(program, env.artifacts, strip, held, "scroll-with-F11")
            program.press("F11")
            wait_for_size(program, 1280, 1024)
            wait_for_match(program, env.artifacts, "scrolled-full-screen", picture)
            program.press("Escape")
            check_normal_end(program, h, "Esc after F11")
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_fullscreen_without_window_manager(env):
    """With no window manager to answer SDL's request, F11 still covers the
    whole display with the picture, letterboxed and uncut, and F11 again
    gives the window its old size back; in either state the picture is the
    headless one. The program is started with no SDL variables, so it draws
    with the renderer it picks itself."""
    folder = make_folder({"TALL.ANS": tall_picture()})
    try:
        h = Headless(env.headless, folder).shot(4000, "faded").press(8000, "Esc").run(["TALL.ANS"])
        with Xvfb(forced_software_renderer=False) as server, \
                Program(server, env.tessarin, ["TALL.ANS"], folder) as program:
            program.find_window()
            wait_for_match(program, env.artifacts, "windowed", h.picture("faded"))
            windowed = program.capture()
            for round_trip in range(2):
                program.press("F11")
                wait_for_size(program, 1280, 1024)
                wait_for_match(program, env.artifacts, "full-screen-%d" % round_trip, h.picture("faded"))
                program.press("F11")
                wait_for_size(program, windowed.width, windowed.height)
                wait_for_match(program, env.artifacts, "windowed-again-%d" % round_trip, h.picture("faded"))
            program.press("Escape")
            check_normal_end(program, h, "Esc after F11 without a window manager")
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def sauce(title, author):
    """A SAUCE record: ID and version, title, author, group, date, the rest
    zero."""
    record = b"SAUCE00" + title.ljust(35).encode("latin-1") + author.ljust(20).encode("latin-1")
    record += b" " * 20 + b"20250101"
    return record + b"\0" * (128 - len(record))


def case_title(env):
    """The window title: "TESSARIN" in the selector, the file's name and its
    SAUCE title and author while it is viewed, "TESSARIN" again back in the
    selector; a file named like an option, viewed as ./--help, by its name;
    a file in a folder named on the command line with its record too."""
    signed = small_picture(3) + b"\x1a" + sauce("Night Sky", "the TESSARIN project")
    folder = make_folder({"SIGNED.ANS": signed, "--help": small_picture(5)})
    try:
        h = Headless(env.headless, folder).shot(4000, "faded").press(5000, "Esc").run(["./--help"])
        with Xvfb() as server:
            with Program(server, env.tessarin, ["./--help"], folder) as program:
                program.find_window()
                wait_for_match(program, env.artifacts, "option-named-file", h.picture("faded"))
                program.wait_for_title("TESSARIN \u2014 --help")
                program.press("Escape")
                check_normal_end(program, h, "Esc in the view of ./--help")
            os.remove(os.path.join(folder, "--help"))
            # A file in a folder named on the command line: its record is
            # read from there, not from the current directory.
            parent, name = os.path.split(folder)
            with Program(server, env.tessarin, [name, "SIGNED.ANS"], parent) as program:
                program.find_window()
                program.wait_for_title("TESSARIN \u2014 SIGNED.ANS \u2014 Night Sky by the TESSARIN project")
                time.sleep(3)  # the view's caption and fade-in
                program.press("Escape")
                code = program.wait_exit(10)
                check(code == 0, "exit code %d after the view in a folder; stderr: %s" % (code, program.stderr()))
            with Program(server, env.tessarin, [], folder) as program:
                program.find_window()
                time.sleep(2.5)  # the fade-in of the selector
                program.wait_for_title("TESSARIN")
                program.press("space")
                program.wait_for_title("TESSARIN \u2014 SIGNED.ANS \u2014 Night Sky by the TESSARIN project")
                time.sleep(3)  # the view's caption and fade-in
                program.press("Escape")
                program.wait_for_title("TESSARIN")
                time.sleep(2)
                program.press("Escape")
                code = program.wait_exit(10)
                check(code == 0, "exit code %d after the selector; stderr: %s" % (code, program.stderr()))
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def wait_for_size(program, width, height, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shot = program.capture()
        if shot is not None and (shot.width, shot.height) == (width, height):
            return
        time.sleep(0.05)
    raise Failure("the window did not become %d x %d" % (width, height))


SELECTOR_FILES = {"%s.ANS" % name: small_picture(i)
                  for i, name in enumerate(("AMBER", "BASALT", "CORAL", "DUNE", "EMBER", "FJORD"))}


def selector_shots(h, start_ms, name):
    """Four shots of one steady selector visit, 0.7 s apart."""
    for k in range(4):
        h.shot(start_ms + 700 * k, "%s%d" % (name, k))
    return ["%s%d" % (name, k) for k in range(4)]


def case_selector(env):
    """The selector over a folder: its screen after the fade, a cursor move,
    Space into a view of the highlighted file, Esc back to a fresh visit with
    the same highlight, Esc out through the white flash; exit code 0 and the
    exit screen on the terminal."""
    folder = make_folder(SELECTOR_FILES)
    try:
        h = Headless(env.headless, folder)
        first = selector_shots(h, 3000, "first")
        h.press(6000, "Down")
        moved = selector_shots(h, 7000, "moved")
        h.press(10000, "Space")
        h.shot(14000, "view")
        h.press(15000, "Esc")
        back = selector_shots(h, 17500, "back")
        h.press(20500, "Esc")
        flash = ["flash%d" % k for k in range(80)]
        for k, name in enumerate(flash):
            h.shot(frame_ms(20500, k), name)
        h.run([])

        first_expected = star_masked(star_base([h.picture(n) for n in first]))
        moved_expected = star_masked(star_base([h.picture(n) for n in moved]))
        back_expected = star_masked(star_base([h.picture(n) for n in back]))
        check(differences(moved_expected[0], first_expected[0]), "the headless Down moved no highlight")
        check(not differences(back_expected[0], moved_expected[0]),
              "the headless run's new visit does not show the same highlight")
        flash_pictures = {}
        for name in flash:
            if not os.path.exists(h.shots[name]):
                continue  # the program had ended by then
            p = h.picture(name)
            if len(set(p.pixels)) == 1 and p.pixels[0] != (0, 0, 0):
                flash_pictures[p.pixels[0]] = p
        check(len(flash_pictures) > 30, "the headless run shows no white flash")

        with Xvfb() as server, Program(server, env.tessarin, [], folder) as program:
            program.find_window()
            wait_for_match(program, env.artifacts, "first-visit", *first_expected)
            program.press("Down")
            wait_for_match(program, env.artifacts, "after-Down", *moved_expected)
            program.press("space")
            wait_for_match(program, env.artifacts, "view", h.picture("view"))
            program.press("Escape")
            wait_for_match(program, env.artifacts, "fresh-visit", *back_expected)
            program.press("Escape")
            greys = []
            deadline = time.monotonic() + 10
            while True:
                shot = program.capture()
                if shot is None:
                    break  # text mode: the window has closed
                check(time.monotonic() < deadline, "the window is still open 10 s after Esc")
                vga, _ = to_vga(shot)
                colours = set(vga.pixels)
                if len(colours) == 1 and vga.pixels[0] in flash_pictures:
                    greys.append(vga.pixels[0][0])
                elif len(colours) == 1 or differences(vga, back_expected[0], back_expected[1], limit=1):
                    if vga.pixels[0] == (0, 0, 0) and len(colours) == 1:
                        continue  # the flash has faded to black
                    stem = env.artifacts.save_mismatch("flash", vga, back_expected[0],
                                                       differences(vga, back_expected[0], back_expected[1]))
                    raise Failure("after Esc the window shows neither the selector nor a step of the white "
                                  "flash (saved %s-*)" % stem)
            check(greys, "no step of the white flash was seen")
            check(greys == sorted(greys, reverse=True), "the flash grew brighter: %s" % greys)
            print("flash steps seen: %s" % greys)
            check_normal_end(program, h, "Esc in the selector")
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def write_pack(folder, name, files):
    """A ZIP pack of the files, deflated, in the order given."""
    import zipfile
    with zipfile.ZipFile(os.path.join(folder, name), "w", zipfile.ZIP_DEFLATED) as pack:
        for entry, data in files:
            pack.writestr(entry, data)


def case_served(env, what):
    """tessarin PACK.ZIP and tessarin FOLDER: the selector over the pack's
    entries (one in a sub-folder, one with a UTF-8 name) or over the folder
    named, Down and Space into a view of an entry, Esc back, Esc out; the
    window shows what tessarin-headless shows, and the run ends normally."""
    files = [("ZULU.ANS", small_picture(1)), ("SUB/DEEP.ANS", small_picture(2)),
             ("caf\u00e9\u2592.ANS", small_picture(3))]
    folder = make_folder({})
    try:
        if what == "pack":
            write_pack(folder, "ART.ZIP", files)
            args = ["ART.ZIP"]
        else:
            art = os.path.join(folder, "ART")
            os.makedirs(os.path.join(art, "SUB"))
            for entry, data in files:
                with open(os.path.join(art, entry), "wb") as f:
                    f.write(data)
            args = ["ART"]
        h = Headless(env.headless, folder)
        first = selector_shots(h, 3000, "first")
        h.press(6000, "Down")
        h.press(6500, "Space")
        h.shot(10500, "view")
        h.press(11500, "Esc")
        back = selector_shots(h, 14000, "back")
        h.press(17000, "Esc")
        h.run(args)
        first_expected = star_masked(star_base([h.picture(n) for n in first]))
        back_expected = star_masked(star_base([h.picture(n) for n in back]))

        with Xvfb() as server, Program(server, env.tessarin, args, folder) as program:
            program.find_window()
            wait_for_match(program, env.artifacts, "first-visit", *first_expected)
            program.press("Down")
            time.sleep(0.3)
            program.press("space")
            wait_for_match(program, env.artifacts, "view", h.picture("view"))
            program.press("Escape")
            wait_for_match(program, env.artifacts, "fresh-visit", *back_expected)
            program.press("Escape")
            check_normal_end(program, h, "Esc in the selector over the %s" % what)
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_close(env, where):
    """Closing the window in the middle of a fade ends the program as a
    normal end, within about a second: exit code 0, exit screen on the
    terminal."""
    if where == "view":
        folder = make_folder({"TALL.ANS": tall_picture()})
        args = ["TALL.ANS"]
        close_ms = 1500
    else:
        folder = make_folder(SELECTOR_FILES)
        args = []
        close_ms = 1800
    try:
        h = Headless(env.headless, folder).at(close_ms, "close").run(args)
        # The faded-in picture, from a run that is not closed.
        ref = Headless(env.headless, folder)
        if where == "view":
            ref.shot(4000, "faded").press(5000, "Esc").run(args)
            final, allowed = ref.picture("faded"), None
        else:
            shots = selector_shots(ref, 3000, "steady")
            ref.press(6000, "Esc").run(args)
            final, allowed = star_masked(star_base([ref.picture(n) for n in shots]))
        ref.cleanup()

        with Xvfb() as server, Program(server, env.tessarin, args, folder) as program:
            program.find_window()
            # Waits for the fade to be under way: the picture shows something
            # but is not yet the faded-in one.
            deadline = time.monotonic() + 15
            while True:
                shot = program.capture()
                check(shot is not None, "the window is gone before the close")
                vga, _ = to_vga(shot)
                lit = any(p != (0, 0, 0) for p in vga.pixels[:180 * 320])
                if lit:
                    check(differences(vga, final, allowed, limit=1), "the fade was over before the close was sent")
                    break
                check(time.monotonic() < deadline, "no fade seen within 15 s")
                time.sleep(0.01)
            sent = time.monotonic()
            program.close_window()
            code = program.wait_exit(10)
            took = time.monotonic() - sent
            print("closed mid-fade; the program ended %.2f s later" % took)
            check(took < 3.0, "the program took %.2f s to end after the close" % took)
            check(code == 0, "exit code %d after the close; stderr: %s" % (code, program.stderr()))
            check_normal_end(program, h, "close mid-fade")
        h.cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


CASES = {
    "view_normal": lambda env: case_view(env, VIEW_MODES["view_normal"]),
    "view_small": lambda env: case_view(env, VIEW_MODES["view_small"]),
    "scroll": case_scroll,
    "fullscreen": case_fullscreen,
    "fullscreen_without_window_manager": case_fullscreen_without_window_manager,
    "title": case_title,
    "selector": case_selector,
    "close_view_fade": lambda env: case_close(env, "view"),
    "close_selector_fade": lambda env: case_close(env, "selector"),
    "pack": lambda env: case_served(env, "pack"),
    "folder": lambda env: case_served(env, "folder"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tessarin", required=True)
    parser.add_argument("--headless", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()

    class Env:
        tessarin = os.path.abspath(options.tessarin)
        headless = os.path.abspath(options.headless)
        artifacts = Artifacts(os.path.abspath(options.artifacts), options.case)

    # A stop from outside (ctest's timeout) still runs the clean-up below;
    # the processes themselves die with this one in any case.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    # Every temporary folder of the case (the program's folder, its output,
    # the headless shots) lives in this one, removed however the case ends.
    scratch = tempfile.mkdtemp(prefix="tessarin-e2e-%s-" % options.case)
    tempfile.tempdir = scratch
    started = time.monotonic()
    try:
        CASES[options.case](Env)
    except Failure as failure:
        print("FAIL %s: %s" % (options.case, failure))
        return 1
    finally:
        tempfile.tempdir = None
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS %s (%.1f s)" % (options.case, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
