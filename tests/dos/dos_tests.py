"""Tests of TESSARIN.EXE in DOSBox (Debian's dosbox 0.74) on Xvfb, compared
with tessarin-headless.

    dos_tests.py --dos-build DIR --headless EXE --screen-tool EXE --render EXE --artifacts DIR [CASE...]

DIR holds TESSARIN.EXE, SCRDUMP.COM and RETRACE.EXE of the dos preset. The
cases (all by default):

  views     every demo file and a handful of ../shared/samples (skipped when
            absent), each in the normal and the small view, started from the
            command line: DOSBox's capture after the fade-in equals the
            headless shot in 6-bit DAC values, pixel for pixel; the text
            screen left after each run (saved by SCRDUMP.COM in the same
            session) equals the terminal's exit screen.
  selector  a selector session: its screen equals the headless one with the
            starfield masked, before and after a move; Space and Enter open
            the views shown in the views case; the Esc and the Enter that end
            them do not reach the selector; Esc leaves it, and the exit
            screen equals the terminal's.
  held-keys a tall view scrolled by holding grey Down, then keypad Down, for
            1.5 s each: both scroll as far (within a tenth), one line a
            frame; the lines are found by matching the captures with
            tessarin-render's picture of the virtual screen.
  pacing    RETRACE.EXE at the shipped configuration's speed: every fade,
            flash and scroll step takes one display frame, as in the model.

DOSBox runs with hosts/dos/dosbox.conf, only the captures folder, the
drive and the commands replaced. Each session has an X server of its own,
so sessions run side by side. Every wait has a time limit, and DOSBox and
the X server are killed by their ids however a session ends. A failing
comparison leaves the pictures in the artifacts folder.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_support as e2e  # noqa: E402
from e2e_support import Failure  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHIPPED_CONF = os.path.join(ROOT, "hosts", "dos", "dosbox.conf")
DEMO_DIR = os.path.join(ROOT, "demo")
SAMPLES_DIR = os.path.join(ROOT, "..", "shared", "samples")
# Samples of different kinds: small, shaded, wide, long and one past the
# 65,534 bytes the buffer keeps.
SAMPLES = ["NICETRY.ANS", "us-orwell.ans", "TRACFIST.ANS", "LDA-ANSIACADEMY.ANS", "zv-tutorial.ans"]

WIDTH, HEIGHT = 320, 200
# The colour plan's fixed points: the view's caption colours and text white,
# the selector's backdrop and name colours.
CAPTION_GREY, CAPTION_WHITE, TEXT_WHITE = 254, 255, 15
BACKDROP_FIRST, NAME_COLOR = 1, 253
STAR_FIRST, STAR_LAST = 140, 249

POLL_S = 0.3
SESSION_START_S = 30
VIEW_SETTLE_S = 120    # the longest file is drawn in about 50 s at 2000 cycles
SELECTOR_SETTLE_S = 40
PROGRAM_END_S = 30

# X servers of sessions side by side are started and stopped one at a time,
# so that no two pick a display number at once.
X_SERVERS = threading.Lock()
# Set when the run is stopped (Ctrl-C, SIGTERM): every wait gives up, so each
# session's `with` block removes its processes and folder.
STOP = threading.Event()


def check_stop():
    if STOP.is_set():
        raise Failure("stopped")


# ---- pictures ---------------------------------------------------------------


class Capture:
    """A DOSBox capture: 320 x 200 palette indices and the palette as 6-bit
    DAC values; other sizes (text mode) are kept as not a graphics frame."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n" or not data.endswith(b"IEND\xaeB`\x82"):
            raise ValueError("incomplete PNG")
        png = e2e.PngImage(data, path)
        self.width, self.height, self.color_type = png.width, png.height, png.color_type
        self.graphics = (png.width, png.height, png.color_type, png.depth) == (WIDTH, HEIGHT, 3, 8)
        self.palette = ([tuple(c >> 2 for c in rgb) for rgb in png.palette] + [(0, 0, 0)] * 256)[:256]
        self.indices = b"".join(bytes(line) for line in png.rows()) if self.graphics else None

    def same_as(self, other):
        return (other is not None and self.graphics and other.graphics and self.indices == other.indices
                and self.palette == other.palette)

    def six_bit(self):
        return [self.palette[i] for i in self.indices]

    def picture(self):
        return e2e.Picture(WIDTH, HEIGHT, [tuple(e2e.dac_to_8bit(c) for c in rgb) for rgb in self.six_bit()])


def six_bit_from_8bit(v):
    """The headless runner stores a 6-bit component c as (c * 255 + 31) / 63."""
    return (v * 63 + 127) // 255


assert all(six_bit_from_8bit(e2e.dac_to_8bit(c)) == c for c in range(64))


def headless_six_bit(path):
    picture = e2e.read_png(path)
    if (picture.width, picture.height) != (WIDTH, HEIGHT):
        raise Failure("%s is %d x %d" % (path, picture.width, picture.height))
    return [tuple(six_bit_from_8bit(c) for c in rgb) for rgb in picture.pixels]


def is_view_settled(capture, previous):
    """The view after its fade-in: captions faded out, the text colours up,
    and nothing changed since the last capture."""
    if not capture.graphics or not capture.same_as(previous):
        return False
    p = capture.palette
    return p[CAPTION_GREY] == (0, 0, 0) and p[CAPTION_WHITE] == (0, 0, 0) and p[TEXT_WHITE] != (0, 0, 0)


def is_selector_settled(capture, previous):
    """The selector after both fade phases: the backdrop and the names up, no
    view colour, and the palette unchanged since the last capture (the stars
    move on)."""
    if not capture.graphics or previous is None or not previous.graphics:
        return False
    p = capture.palette
    return (p == previous.palette and p[TEXT_WHITE] == (0, 0, 0) and p[BACKDROP_FIRST] != (0, 0, 0)
            and p[NAME_COLOR] != (0, 0, 0))


def save_failure(artifacts, name, capture, expected_six_bit, mismatch):
    folder = os.path.join(artifacts, name)
    os.makedirs(folder, exist_ok=True)
    e2e.write_png(os.path.join(folder, "dosbox.png"), capture.picture())
    e2e.write_png(os.path.join(folder, "headless.png"),
                  e2e.Picture(WIDTH, HEIGHT, [tuple(e2e.dac_to_8bit(c) for c in rgb) for rgb in expected_six_bit]))
    e2e.write_png(os.path.join(folder, "difference.png"),
                  e2e.Picture(WIDTH, HEIGHT, [(255, 0, 255) if m else (0, 0, 0) for m in mismatch]))
    return folder


def compare_view(capture, expected, artifacts, name):
    got = capture.six_bit()
    mismatch = [a != b for a, b in zip(got, expected)]
    count = sum(mismatch)
    if count:
        first = mismatch.index(True)
        folder = save_failure(artifacts, name, capture, expected, mismatch)
        raise Failure("%s: %d pixels differ from the headless shot (first at %d, %d: DOSBox %s, headless %s);"
                      " pictures in %s" % (name, count, first % WIDTH, first // WIDTH, got[first],
                                           expected[first], folder))


def is_star_grey(rgb):
    # Star colours 140-249 are greys (index - 140) / 2; a drawn star is never
    # black (its index is at least 149).
    return rgb[0] == rgb[1] == rgb[2] and 0 < rgb[0] <= (STAR_LAST - STAR_FIRST) // 2


def compare_selector(capture, expected, artifacts, name):
    """Stars are drawn only on background pixels (index 0), so a pixel is
    left out where DOSBox shows a star, or where DOSBox shows background and
    the headless shot a star's grey; every other pixel must be equal."""
    got = capture.six_bit()
    mismatch = []
    compared = 0
    for i, (a, b) in enumerate(zip(got, expected)):
        index = capture.indices[i]
        if STAR_FIRST <= index <= STAR_LAST or (index == 0 and is_star_grey(b)):
            mismatch.append(False)
            continue
        compared += 1
        mismatch.append(a != b)
    count = sum(mismatch)
    if count:
        first = mismatch.index(True)
        folder = save_failure(artifacts, name, capture, expected, mismatch)
        raise Failure("%s: %d of %d unmasked pixels differ from the headless selector (first at %d, %d: DOSBox %s,"
                      " headless %s); pictures in %s" % (name, count, compared, first % WIDTH, first // WIDTH,
                                                         got[first], expected[first], folder))
    if compared < WIDTH * HEIGHT - 2 * 666:
        raise Failure("%s: only %d pixels left after masking the stars" % (name, compared))


# ---- DOSBox -----------------------------------------------------------------


def session_conf(path, drive, captures):
    """The shipped configuration with the captures folder, the drive and the
    commands of a test session."""
    with open(SHIPPED_CONF) as f:
        text = f.read()
    head = text.split("[autoexec]")[0]
    if "captures=" not in head:
        head = head.replace("[dosbox]\n", "[dosbox]\ncaptures=%s\n" % captures)
    with open(path, "w") as f:
        f.write(head)
        # The batch file runs in place of the rest of autoexec and ends DOSBox.
        f.write("[autoexec]\nmount c %s\nc:\n\\BIN\\RUN.BAT\n" % drive)


def cycles_of_shipped_conf():
    with open(SHIPPED_CONF) as f:
        match = re.search(r"^cycles=(.*)$", f.read(), re.M)
    return match.group(1).strip() if match else "?"


class DosBoxSession:
    """DOSBox on an X server of its own, running BIN\\RUN.BAT of a drive
    folder; keys go to its window through XTEST, captures come from Ctrl-F5.
    Used as a `with` block: the folder is made at once, DOSBox runs from
    start() on, and both are gone when the block is left."""

    def __init__(self, options, commands, name):
        dos_build = options.dos_build
        self.artifacts = options.artifacts
        self.name = name
        self.folder = tempfile.mkdtemp(prefix="tessarin-dos-%s-" % name)
        self.drive = os.path.join(self.folder, "drive")
        for sub in ("BIN", "ART", "OUT"):
            os.makedirs(os.path.join(self.drive, sub))
        for tool in ("TESSARIN.EXE", "SCRDUMP.COM", "RETRACE.EXE"):
            shutil.copy(os.path.join(dos_build, tool), os.path.join(self.drive, "BIN", tool))
        with open(os.path.join(self.drive, "BIN", "RUN.BAT"), "wb") as f:
            f.write(("@ECHO OFF\r\n" + "".join(c + "\r\n" for c in commands) + "EXIT\r\n").encode())
        self.captures = os.path.join(self.folder, "captures")
        os.makedirs(self.captures)
        self.home = os.path.join(self.folder, "home")
        os.makedirs(self.home)
        self.conf = os.path.join(self.folder, "dosbox.conf")
        session_conf(self.conf, self.drive, self.captures)
        self.server = None
        self.process = None
        self.log = None
        self.seen = set()

    def art(self, name):
        return os.path.join(self.drive, "ART", name)

    def out(self, name):
        return os.path.join(self.drive, "OUT", name)

    def __enter__(self):
        return self

    def start(self):
        """Starts DOSBox once the drive folder holds what the session needs."""
        with X_SERVERS:
            # The server is handed over once it has taken a client.
            self.server = e2e.Xvfb("1024x768x24").__enter__()
        env = self.server.env()
        env.update(HOME=self.home, SDL_AUDIODRIVER="dummy")
        self.log = open(os.path.join(self.folder, "dosbox.log"), "wb")
        self.process = e2e.spawn(["dosbox", "-conf", self.conf], cwd=self.folder, env=env,
                                 stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self._focus()

    def __exit__(self, kind=None, *exc):
        e2e.stop(self.process)
        if self.server is not None:
            with X_SERVERS:
                self.server.__exit__()
        if self.log is not None:
            self.log.close()
            if kind is not None:
                kept = os.path.join(self.artifacts, self.name)
                os.makedirs(kept, exist_ok=True)
                shutil.copy(self.log.name, os.path.join(kept, "dosbox.log"))
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _focus(self):
        deadline = time.monotonic() + SESSION_START_S
        while time.monotonic() < deadline:
            check_stop()
            self._check_running()
            ids = self.server.run(["xdotool", "search", "--onlyvisible", "--class", "dosbox"]).stdout.split()
            if ids:
                self.window = ids[0].decode()
                self.server.run(["xdotool", "windowfocus", "--sync", self.window])
                return
            time.sleep(0.1)
        raise Failure("%s: no DOSBox window within %d s" % (self.name, SESSION_START_S))

    def running(self):
        return self.process.poll() is None

    def _check_running(self):
        if not self.running():
            raise Failure("%s: DOSBox ended early (exit %s)" % (self.name, self.process.returncode))

    def key(self, name):
        result = self.server.run(["xdotool", "key", name])
        if result.returncode != 0:
            raise Failure("xdotool key %s: %s" % (name, result.stderr.decode(errors="replace")))

    def hold(self, name, seconds):
        for action in ("keydown", "keyup"):
            result = self.server.run(["xdotool", action, name])
            if result.returncode != 0:
                raise Failure("xdotool %s %s: %s" % (action, name, result.stderr.decode(errors="replace")))
            if action == "keydown":
                time.sleep(seconds)

    def capture(self):
        """A new Ctrl-F5 capture, or None when DOSBox has ended or gives none."""
        self.key("ctrl+F5")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self.running():
            for entry in sorted(os.listdir(self.captures)):
                if entry in self.seen or not entry.endswith(".png"):
                    continue
                try:
                    capture = Capture(os.path.join(self.captures, entry))
                except (ValueError, OSError, zlib.error, struct.error):
                    continue  # still being written
                # Kept: DOSBox numbers a new capture past the files there.
                self.seen.add(entry)
                return capture
            time.sleep(0.02)
        return None

    def wait_for(self, settled, what, limit_s, refuse=None):
        """Captures until settled(capture, previous); refuse(capture, previous)
        names a state that must not come first."""
        deadline = time.monotonic() + limit_s
        previous = None
        while time.monotonic() < deadline:
            check_stop()
            if not self.running():
                raise Failure("%s: DOSBox ended while waiting for %s" % (self.name, what))
            capture = self.capture()
            if capture is not None:
                if refuse is not None and refuse[0](capture, previous):
                    raise Failure("%s: %s while waiting for %s" % (self.name, refuse[1], what))
                if settled(capture, previous):
                    # One more, so that no step of the last frame is still under way.
                    time.sleep(POLL_S)
                    final = self.capture()
                    if final is not None and settled(final, capture):
                        return final
                previous = capture
            time.sleep(POLL_S)
        raise Failure("%s: no %s within %d s" % (self.name, what, limit_s))

    def wait_file(self, path, limit_s):
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            check_stop()
            if os.path.exists(path) and os.path.getsize(path) > 0:
                time.sleep(0.2)
                return
            if not self.running():
                # DOSBox may have written the file and ended since the look
                # above: the file decides.
                if os.path.exists(path) and os.path.getsize(path) > 0:
                    return
                break
            time.sleep(0.1)
        raise Failure("%s: %s was not written within %d s" % (self.name, os.path.basename(path), limit_s))

    def wait_end(self, limit_s):
        deadline = time.monotonic() + limit_s
        while self.running():
            check_stop()
            if time.monotonic() > deadline:
                raise Failure("%s: DOSBox still running %d s after the last step" % (self.name, limit_s))
            time.sleep(0.1)


# ---- references from the headless runner ---------------------------------------


class Headless:
    def __init__(self, exe, screen_tool):
        self.exe = exe
        self.screen_tool = screen_tool

    def run(self, args, cwd, timeout=120):
        result = subprocess.run([self.exe] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout)
        if result.returncode != 0:
            raise Failure("tessarin-headless %s: exit %d: %s" % (" ".join(args), result.returncode,
                                                                 result.stderr.decode(errors="replace")))
        return result.stdout

    def view_shot(self, folder, name, small):
        shot = os.path.join(folder, "%s.%s.png" % (name, "small" if small else "normal"))
        self.run(["--at", "8000", "shot", shot, "--at", "8100", "press", "Esc", "--", name]
                 + (["small"] if small else []), cwd=folder)
        return headless_six_bit(shot)

    def exit_screen(self, folder, name):
        return strip_resets(self.run(["--color", "--at", "8000", "press", "Esc", "--", name], cwd=folder))

    def dos_screen(self, dump):
        result = subprocess.run([self.screen_tool, dump], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=30)
        if result.returncode != 0:
            raise Failure("dos-screen-terminal %s: %s" % (dump, result.stderr.decode(errors="replace")))
        return strip_resets(result.stdout)


def strip_resets(data):
    while data.endswith(b"\x1b[0m"):
        data = data[:-4]
    return data


def check_exit_screen(headless, dump, expected, name):
    got = headless.dos_screen(dump)
    if got != expected:
        got_lines, expected_lines = got.split(b"\n"), expected.split(b"\n")
        for row, (a, b) in enumerate(zip(got_lines, expected_lines)):
            if a != b:
                raise Failure("%s: the text screen left differs from the terminal's in row %d:\n  DOS:      %r\n"
                              "  terminal: %r" % (name, row, a[:160], b[:160]))
        raise Failure("%s: the text screen left has %d rows, the terminal's %d (the cursor's row differs)"
                      % (name, len(got_lines), len(expected_lines)))


# ---- cases ------------------------------------------------------------------------


def art_files():
    files = [(name, os.path.join(DEMO_DIR, name)) for name in sorted(os.listdir(DEMO_DIR))]
    if os.path.isdir(SAMPLES_DIR):
        for i, name in enumerate(SAMPLES, 1):
            path = os.path.join(SAMPLES_DIR, name)
            if os.path.exists(path):
                files.append(("SAMPLE%d.ANS" % i, path))
    else:
        print("dos: ../shared/samples absent, samples skipped")
    return files


def view_session(options, headless, name, source, small, expected_exit):
    """One DOSBox session: the file in one view from the command line, then
    the text screen it leaves."""
    view = "%s %s" % (name, "small" if small else "normal")
    commands = ["CD \\ART", "\\BIN\\TESSARIN %s%s" % (name, " small" if small else ""),
                "\\BIN\\SCRDUMP \\OUT\\SCREEN.BIN"]
    with DosBoxSession(options, commands, view.replace(" ", "-").replace(".", "-")) as dos:
        shutil.copy(source, dos.art(name))
        reference = os.path.join(dos.folder, "reference")
        os.makedirs(reference)
        shutil.copy(source, os.path.join(reference, name))
        expected = headless.view_shot(reference, name, small)
        dos.start()
        started = time.monotonic()
        capture = dos.wait_for(is_view_settled, "the %s view after its fade-in" % view, VIEW_SETTLE_S)
        shown_after = time.monotonic() - started
        compare_view(capture, expected, options.artifacts, view.replace(" ", "-"))
        dos.key("Escape")
        dos.wait_file(dos.out("SCREEN.BIN"), PROGRAM_END_S)
        check_exit_screen(headless, dos.out("SCREEN.BIN"), expected_exit, view)
        dos.wait_end(PROGRAM_END_S)
    return "%s (%s): the view after %.0f s and the exit screen equal" % (view, os.path.basename(source),
                                                                         shown_after)


def sorted_listing_folder(parent, sources):
    """A folder holding the sources under names NAMEnn.ANS whose directory
    order (the model lists in it) is their sorted order (DOSBox lists in it);
    tries numbers until the file system's order agrees."""
    stems = [os.path.splitext(os.path.basename(s))[0][:6].upper() for s in sources]
    if stems != sorted(stems) or len(set(stems)) != len(stems):
        raise Failure("the selector's files need distinct sorted stems: %s" % stems)
    for attempt in range(400):
        folder = os.path.join(parent, "try%d" % attempt)
        os.makedirs(folder)
        names = ["%s%d.ANS" % (stem, attempt % 100) for stem in stems]
        order = list(zip(names, sources))
        for name, source in (order if attempt % 2 == 0 else reversed(order)):
            shutil.copy(source, os.path.join(folder, name))
        if os.listdir(folder) == names:
            return folder, names
        shutil.rmtree(folder)
    raise Failure("found no names whose directory order is their sorted order")


def selector_session(options, headless, expected_exit):
    demo = [os.path.join(DEMO_DIR, n) for n in sorted(os.listdir(DEMO_DIR))]
    commands = ["CD \\ART", "\\BIN\\TESSARIN", "\\BIN\\SCRDUMP \\OUT\\SELECTOR.BIN"]
    with DosBoxSession(options, commands, "selector") as dos:
        art = os.path.join(dos.drive, "ART")
        os.rmdir(art)
        folder, names = sorted_listing_folder(dos.folder, demo)
        os.rename(folder, art)
        if os.listdir(art) != names:
            raise Failure("the selector folder's order changed when it was moved")
        # The headless references in the same folder: the selector as it
        # starts, after Down, and the two files' views.
        shots = os.path.join(dos.folder, "shots")
        os.makedirs(shots)
        start, moved = os.path.join(shots, "start.png"), os.path.join(shots, "moved.png")
        headless.run(["--at", "6000", "shot", start, "--at", "6500", "press", "Down", "--at", "7000", "shot", moved,
                      "--at", "7500", "press", "Esc"], cwd=art)
        expected_start, expected_moved = headless_six_bit(start), headless_six_bit(moved)
        views = os.path.join(dos.folder, "views")
        os.makedirs(views)
        for name in names[:2]:
            shutil.copy(os.path.join(art, name), views)
        expected_first = headless.view_shot(views, names[0], False)
        expected_second = headless.view_shot(views, names[1], True)
        dos.start()

        leaked_view = (is_view_settled, "a view came up instead")
        screen = dos.wait_for(is_selector_settled, "the selector after its fade-in", SELECTOR_SETTLE_S)
        compare_selector(screen, expected_start, options.artifacts, "selector-start")
        dos.key("space")
        capture = dos.wait_for(is_view_settled, "%s normal, opened with Space" % names[0], VIEW_SETTLE_S)
        compare_view(capture, expected_first, options.artifacts, "selector-space-view")
        dos.key("Escape")
        # Had the Esc that ended the view reached the selector, it would end
        # too: DOSBox would close before the selector came back.
        screen = dos.wait_for(is_selector_settled, "the selector back after Esc ended the view", SELECTOR_SETTLE_S,
                              refuse=leaked_view)
        compare_selector(screen, expected_start, options.artifacts, "selector-after-esc")
        dos.key("Down")
        time.sleep(1)
        screen = dos.wait_for(is_selector_settled, "the selector after Down", SELECTOR_SETTLE_S)
        compare_selector(screen, expected_moved, options.artifacts, "selector-moved")
        dos.key("Return")
        capture = dos.wait_for(is_view_settled, "%s small, opened with Enter" % names[1], VIEW_SETTLE_S)
        compare_view(capture, expected_second, options.artifacts, "selector-enter-view")
        dos.key("Return")
        # Had the Enter reached the selector, it would open the file again.
        screen = dos.wait_for(is_selector_settled, "the selector back after Enter ended the view",
                              SELECTOR_SETTLE_S, refuse=leaked_view)
        compare_selector(screen, expected_moved, options.artifacts, "selector-after-enter")
        # And it stays: no key is left over for a later frame.
        time.sleep(2)
        screen = dos.wait_for(is_selector_settled, "the selector still there", SELECTOR_SETTLE_S,
                              refuse=leaked_view)
        compare_selector(screen, expected_moved, options.artifacts, "selector-stays")
        dos.key("Escape")
        dos.wait_file(dos.out("SELECTOR.BIN"), PROGRAM_END_S)
        check_exit_screen(headless, dos.out("SELECTOR.BIN"), expected_exit, "selector")
        dos.wait_end(PROGRAM_END_S)
    return "selector: screens equal before and after a move and after each view; no key leaked; exit screen equal"


def top_line(capture, screen_rows):
    """The line of the virtual screen at the top of the captured view, or None."""
    rows = [[capture.palette[i] for i in capture.indices[WIDTH * y:WIDTH * (y + 1)]] for y in range(HEIGHT)]
    for top in range(len(screen_rows) - HEIGHT + 1):
        if screen_rows[top:top + HEIGHT] == rows:
            return top
    return None


def held_keys_session(options):
    """A held grey Down scrolls as far as a held keypad Down: one line a frame
    (a grey key's codes come with an E0h prefix, and a prefix is no key)."""
    name, held_s = "TALL.ANS", 1.5
    with DosBoxSession(options, ["CD \\ART", "\\BIN\\TESSARIN %s" % name], "held-keys") as dos:
        shutil.copy(os.path.join(DEMO_DIR, name), dos.art(name))
        screen = os.path.join(dos.folder, "screen.png")
        subprocess.run([options.render, os.path.join(DEMO_DIR, name), screen], check=True, timeout=120)
        picture = e2e.read_png(screen)
        screen_rows = [[tuple(six_bit_from_8bit(c) for c in rgb) for rgb in picture.rows(y, 1)]
                       for y in range(picture.height)]
        dos.start()
        capture = dos.wait_for(is_view_settled, "the view after its fade-in", VIEW_SETTLE_S)
        lines = {}
        top = top_line(capture, screen_rows)
        for key in ("Down", "KP_Down"):
            dos.hold(key, held_s)
            capture = dos.wait_for(is_view_settled, "the view after holding %s" % key, VIEW_SETTLE_S)
            moved_to = top_line(capture, screen_rows)
            if top is None or moved_to is None:
                raise Failure("held keys: a view that is no window of the virtual screen")
            lines[key], top = moved_to - top, moved_to
        dos.key("Escape")
        dos.wait_end(PROGRAM_END_S)
    figures = "grey Down %d lines, keypad Down %d lines in %.1f s" % (lines["Down"], lines["KP_Down"], held_s)
    if lines["KP_Down"] < 20 or abs(lines["Down"] - lines["KP_Down"]) > lines["KP_Down"] // 10:
        raise Failure("held keys: " + figures)
    return "held keys: " + figures


def pacing_session(options):
    commands = ["\\BIN\\RETRACE", "\\BIN\\SCRDUMP \\OUT\\RETRACE.BIN"]
    with DosBoxSession(options, commands, "pacing") as dos:
        dos.start()
        dos.wait_file(dos.out("RETRACE.BIN"), 120)
        with open(dos.out("RETRACE.BIN"), "rb") as f:
            dump = f.read()
        dos.wait_end(PROGRAM_END_S)
    text = "\n".join(bytes(dump[2 * (80 * row + c)] for c in range(80)).decode("ascii", "replace").rstrip()
                     for row in range(25))
    figures = dict((label, int(value)) for label, value in re.findall(r"^([a-z ,0-9]+): (\d+)$", text, re.M))
    paced = ["flash", "caption fade", "view fade", "view fade, 100 shades", "scroll"]
    missing = [p for p in paced if p not in figures]
    if missing:
        raise Failure("pacing: RETRACE.EXE left no figure for %s; screen:\n%s" % (", ".join(missing), text))
    off = ["%s %d" % (p, figures[p]) for p in paced if not 95 <= figures[p] <= 105]
    if off:
        raise Failure("pacing: at cycles=%s these steps per 100 frames are not one per frame: %s"
                      % (cycles_of_shipped_conf(), ", ".join(off)))
    return "pacing at cycles=%s: %s" % (cycles_of_shipped_conf(),
                                        ", ".join("%s %d" % (k, v) for k, v in figures.items()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dos-build", required=True)
    parser.add_argument("--headless", required=True)
    parser.add_argument("--screen-tool", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("cases", nargs="*", default=["views", "selector", "held-keys", "pacing"])
    options = parser.parse_args()
    for option in ("dos_build", "headless", "screen_tool", "render", "artifacts"):
        setattr(options, option, os.path.abspath(getattr(options, option)))
    if shutil.which("dosbox") is None:
        print("dos: dosbox is not installed (Debian package dosbox)", file=sys.stderr)
        return 1
    headless = Headless(options.headless, options.screen_tool)
    reference = tempfile.mkdtemp(prefix="tessarin-ref-")
    try:
        shutil.copy(os.path.join(DEMO_DIR, "LOGO.ANS"), reference)
        expected_exit = headless.exit_screen(reference, "LOGO.ANS")
    finally:
        shutil.rmtree(reference, ignore_errors=True)

    jobs = []
    if "views" in options.cases:
        # The longest first, so that they do not finish last.
        files = sorted(art_files(), key=lambda f: -os.path.getsize(f[1]))
        jobs += [(view_session, (options, headless, name, source, small, expected_exit))
                 for name, source in files for small in (False, True)]
    if "selector" in options.cases:
        jobs.append((selector_session, (options, headless, expected_exit)))
    if "held-keys" in options.cases:
        jobs.append((held_keys_session, (options,)))
    if "pacing" in options.cases:
        jobs.append((pacing_session, (options,)))
    def timed(function, args):
        started = time.monotonic()
        try:
            return True, "%s (%.0f s)" % (function(*args), time.monotonic() - started)
        except Failure as failure:
            return False, "%s (%.0f s)" % (failure, time.monotonic() - started)

    def interrupt(_signal, _frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        futures = [pool.submit(timed, function, args) for function, args in jobs]
        try:
            for future in concurrent.futures.as_completed(futures):
                passed, message = future.result()
                failures += not passed
                print("ok:" if passed else "FAIL:", message, flush=True)
        except KeyboardInterrupt:
            # The sessions under way give up at their next wait and clean up.
            STOP.set()
            for future in futures:
                future.cancel()
            print("dos: stopped", flush=True)
            return 130
    print("dos: %d of %d sessions passed" % (len(jobs) - failures, len(jobs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
