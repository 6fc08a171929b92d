"""Support for the end-to-end tests: an Xvfb server, the real program in its
window, keys through xdotool, window captures, the headless runner's shots,
pictures read and written as PNG, and the comparison of the window's picture
with a headless shot.

Standard library only; the X tools are Debian's xvfb, xdotool and x11-apps.
Every process started here runs in a process group of its own, is told by the
kernel to die with the test (PR_SET_PDEATHSIG) and is killed by its id when
the test leaves its `with` block, however it leaves.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WIDTH = 320
HEIGHT = 200
FRAME_S = 1.0 / 70
BLACK = (0, 0, 0)


class Failure(Exception):
    """A check of the program failed; the message says what was seen."""


def dac_to_8bit(c):
    return (c * 255 + 31) // 63


# ---- processes ----------------------------------------------------------------

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_PR_SET_PDEATHSIG = 1


def _child_setup():
    # Runs in the child before exec: die with the test, in a group of its own.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def spawn(argv, **kwargs):
    return subprocess.Popen(argv, start_new_session=True, preexec_fn=_child_setup, **kwargs)


def stop(process, grace_s=0.5):
    """Ends a process started by spawn, and its group, by its id."""
    if process is None:
        return
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace_s)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        pass


def require_tools():
    missing = [t for t in ("Xvfb", "xdotool", "xwd") if shutil.which(t) is None]
    if missing:
        raise Failure("missing tools: " + " ".join(missing) + " (Debian packages xvfb, xdotool, x11-apps)")


class Xvfb:
    """A virtual X server on a display number it picks itself."""

    def __init__(self, size="1280x1024x24", forced_software_renderer=True):
        self.size = size
        self.process = None
        self.display = None
        # False: no SDL variables at all, as a user starts the program, so
        # that it picks its renderer itself.
        self.forced_software_renderer = forced_software_renderer

    def __enter__(self):
        require_tools()
        read_end, write_end = os.pipe()
        try:
            self.process = spawn(
                # -noreset: a server resets when its last client leaves (the
                # probe below, a program between two runs), and a client
                # that connects meanwhile finds no display.
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise Failure("Xvfb did not start")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb did not report its display")
                number += chunk
            self.display = ":" + number.decode().strip()
            self._wait_until_it_accepts_a_client(deadline)
        except BaseException:
            stop(self.process)
            raise
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        return self

    def __exit__(self, *exc):
        # Time for the server to remove its socket and lock itself, so that
        # the next server on this display number meets neither.
        stop(self.process, grace_s=3)
        return False

    def _wait_until_it_accepts_a_client(self, deadline):
        # A window test fails when its program finds no display, so the
        # server is handed over only once a client has connected to it.
        while True:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=10)
            if probe.returncode == 0:
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure("Xvfb on %s accepts no client" % self.display)
            time.sleep(0.1)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("XAUTHORITY", None)
        for name in [n for n in env if n.startswith("SDL_")]:
            del env[name]
        if self.forced_software_renderer:
            env["SDL_RENDER_DRIVER"] = "software"
            env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
        return env

    def run(self, argv, timeout=20):
        result = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout, start_new_session=True, preexec_fn=_child_setup)
        return result


class XClient:
    """A minimal libX11 client for what xdotool cannot do without a window
    manager: sending WM_DELETE_WINDOW, the message a window's close button
    sends."""

    class _ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class _Event(ctypes.Union):
        _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]

    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.x = ctypes.CDLL(name)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = display

    def utf8_property(self, window, name):
        x = self.x
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        dpy = x.XOpenDisplay(self.display.encode())
        if not dpy:
            raise Failure("cannot open display " + self.display)
        try:
            actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            status = x.XGetWindowProperty(dpy, window, x.XInternAtom(dpy, name, 0), 0, 1024, 0,
                                          x.XInternAtom(dpy, b"UTF8_STRING", 0), ctypes.byref(actual_type),
                                          ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(after),
                                          ctypes.byref(data))
            if status != 0 or not data.value:
                return ""
            text = ctypes.string_at(data.value, count.value).decode("utf-8", errors="replace")
            x.XFree(data)
            return text
        finally:
            x.XCloseDisplay(dpy)

    def send_delete_window(self, window):
        dpy = self.x.XOpenDisplay(self.display.encode())
        if not dpy:
            raise Failure("cannot open display " + self.display)
        try:
            event = self._Event()
            message = self._ClientMessage.from_buffer(event)
            message.type = 33  # ClientMessage
            message.send_event = 1
            message.display = dpy
            message.window = window
            message.message_type = self.x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            message.format = 32
            message.data[0] = self.x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            message.data[1] = 0  # CurrentTime
            if self.x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)) == 0:
                raise Failure("XSendEvent failed")
            self.x.XFlush(dpy)
        finally:
            self.x.XCloseDisplay(dpy)


class FullScreenHelper:
    """Xvfb runs without a window manager. Where one runs, the program's full
    screen is the one it gives: SDL asks for it with a _NET_WM_STATE message
    to the root window. This stand-in (run as a child process, see
    fullscreen_helper_main) announces itself as a window manager does, listens
    for that message and does what a window manager does: the window covers
    the screen, or gets its old place back."""

    def __init__(self, server):
        self.server = server
        self.process = None

    def __enter__(self):
        self.process = spawn([sys.executable, os.path.abspath(__file__), "fullscreen-helper", self.server.display],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        line = self.process.stdout.readline()  # "ready" once it listens
        if line.strip() != b"ready":
            stop(self.process)
            raise Failure("the full-screen helper did not start")
        return self

    def __exit__(self, *exc):
        stop(self.process)
        return False

    def wait_for_request(self, state, timeout=5):
        """Waits until the helper has handled a request that turned full
        screen on or off."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stdout], [], [], remaining)[0]:
                raise Failure("no request for full screen %s reached the window manager" % state)
            line = self.process.stdout.readline().decode().strip()
            if line == "full screen " + state:
                return


def fullscreen_helper_main(display_name):
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x.XFlush.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        return 1
    root = x.XDefaultRootWindow(dpy)
    state = x.XInternAtom(dpy, b"_NET_WM_STATE", 0)
    fullscreen = x.XInternAtom(dpy, b"_NET_WM_STATE_FULLSCREEN", 0)
    atom_type = x.XInternAtom(dpy, b"ATOM", 0)
    x.XSelectInput(dpy, root, 1 << 19)  # SubstructureNotifyMask
    # A window manager announces itself: _NET_SUPPORTING_WM_CHECK on the root
    # window and on a window of its own names that window.
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    check = x.XInternAtom(dpy, b"_NET_SUPPORTING_WM_CHECK", 0)
    window_type = x.XInternAtom(dpy, b"WINDOW", 0)
    own = x.XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0)
    own_id = (ctypes.c_ulong * 1)(own)
    for target in (root, own):
        x.XChangeProperty(dpy, target, check, window_type, 32, 0, own_id, 1)
    x.XFlush(dpy)
    print("ready", flush=True)
    saved = {}
    event = XClient._Event()
    while True:
        x.XNextEvent(dpy, ctypes.byref(event))
        if event.type != 33:
            continue
        message = XClient._ClientMessage.from_buffer(event)
        if message.message_type != state or fullscreen not in (message.data[1], message.data[2]):
            continue
        window = message.window
        on = window in saved
        action = message.data[0]  # 0 remove, 1 add, 2 toggle
        want = (action == 1) or (action == 2 and not on)
        if want and not on:
            root_out = ctypes.c_ulong()
            gx, gy = ctypes.c_int(), ctypes.c_int()
            gw, gh, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            x.XGetGeometry(dpy, window, ctypes.byref(root_out), ctypes.byref(gx), ctypes.byref(gy),
                           ctypes.byref(gw), ctypes.byref(gh), ctypes.byref(border), ctypes.byref(depth))
            saved[window] = (gx.value, gy.value, gw.value, gh.value)
            atoms = (ctypes.c_ulong * 1)(fullscreen)
            x.XChangeProperty(dpy, window, state, atom_type, 32, 0, atoms, 1)
            x.XMoveResizeWindow(dpy, window, 0, 0, x.XDisplayWidth(dpy, 0), x.XDisplayHeight(dpy, 0))
        elif not want and on:
            gx, gy, gw, gh = saved.pop(window)
            x.XChangeProperty(dpy, window, state, atom_type, 32, 0, None, 0)
            x.XMoveResizeWindow(dpy, window, gx, gy, gw, gh)
        x.XFlush(dpy)
        print("full screen %s" % ("on" if want else "off"), flush=True)


class Program:
    """The real tessarin in its window on an Xvfb display; stdout and stderr
    go to files in the folder."""

    def __init__(self, server, tessarin, args, cwd, name="tessarin"):
        self.server = server
        self.cwd = cwd
        self.stdout_path = os.path.join(tempfile.mkdtemp(prefix="out-"), name + ".stdout")
        self.stderr_path = self.stdout_path[:-len(".stdout")] + ".stderr"
        self.argv = [tessarin] + list(args)
        self.process = None
        self.window = None
        self.started = None

    def __enter__(self):
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.monotonic()
            self.process = spawn(self.argv, cwd=self.cwd, env=self.server.env(), stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err)
        return self

    def __exit__(self, *exc):
        stop(self.process)
        shutil.rmtree(os.path.dirname(self.stdout_path), ignore_errors=True)
        return False

    def elapsed(self):
        return time.monotonic() - self.started

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def find_window(self, timeout=20):
        """Waits for the program's window and gives it the keyboard focus."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure("tessarin ended (exit %d) before its window appeared; stderr: %s"
                              % (self.process.returncode, self.stderr()))
            result = self.server.run(["xdotool", "search", "--onlyvisible", "--name", "^TESSARIN"])
            ids = result.stdout.split()
            if ids:
                self.window = int(ids[0])
                self.server.run(["xdotool", "windowfocus", "--sync", str(self.window)])
                return self.window
            time.sleep(0.05)
        tree = self.server.run(["xwininfo", "-root", "-tree"]).stdout.decode(errors="replace")
        raise Failure("no TESSARIN window within %d s; stderr: %s; windows:\n%s" % (timeout, self.stderr(), tree))

    def window_gone(self):
        result = self.server.run(["xdotool", "search", "--onlyvisible", "--name", "^TESSARIN"])
        return not result.stdout.split()

    def title(self):
        """The window's title as a window manager reads it: _NET_WM_NAME, in
        UTF-8."""
        return XClient(self.server.display).utf8_property(self.window, b"_NET_WM_NAME")

    def wait_for_title(self, expected, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            seen = self.title()
            if seen == expected:
                return
            if time.monotonic() > deadline:
                raise Failure("the window title is %r, expected %r" % (seen, expected))
            time.sleep(0.05)

    # Keys go through the XTEST extension to the focused window, like a
    # keyboard's. A press holds the key for a few frames: the view's scroll
    # loop reads the last scan code once per frame, as on the real machine,
    # so a tap shorter than a frame could go unseen.
    def key_down(self, key):
        self._xdotool("keydown", key)

    def key_up(self, key):
        self._xdotool("keyup", key)

    def press(self, key, hold_s=0.1):
        self.key_down(key)
        time.sleep(hold_s)
        self.key_up(key)

    def _xdotool(self, *args):
        result = self.server.run(["xdotool"] + list(args))
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))

    def close_window(self):
        XClient(self.server.display).send_delete_window(self.window)

    def capture(self):
        """The window as a Picture at its own size, or None when it is gone."""
        result = self.server.run(["xwd", "-silent", "-id", str(self.window)])
        if result.returncode != 0 or not result.stdout:
            return None
        return read_xwd(result.stdout)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("tessarin still running %.1f s later" % timeout)


# ---- pictures -----------------------------------------------------------------


class Picture:
    """RGB pixels, row by row."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels  # list of (r, g, b), width * height

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def rows(self, first, count):
        return self.pixels[first * self.width:(first + count) * self.width]

    def __eq__(self, other):
        return (isinstance(other, Picture) and self.width == other.width and self.height == other.height
                and self.pixels == other.pixels)


class XwdImage:
    """An xwd dump of a TrueColor or DirectColor window (ZPixmap), decoded
    pixel by pixel on demand: the comparison reads one sample per VGA pixel."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, pixmap_format, _depth, self.width, self.height, _xoff, byte_order, _unit,
         _bit_order, _pad, bits_per_pixel, self.bytes_per_line, visual_class, red_mask, green_mask, blue_mask,
         _bits_rgb, _entries, ncolors) = fields[:20]
        if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
            raise Failure("unexpected xwd layout: version %d format %d bpp %d"
                          % (version, pixmap_format, bits_per_pixel))
        self.colormap = []
        offset = header_size
        for _ in range(ncolors):
            _pixel, r, g, b, _flags, _pad8 = struct.unpack(">IHHHBB", data[offset:offset + 12])
            self.colormap.append((r >> 8, g >> 8, b >> 8))
            offset += 12
        self.data = data
        self.offset = offset
        self.pixel_bytes = bits_per_pixel // 8
        self.order = "little" if byte_order == 0 else "big"
        self.masks = (red_mask, green_mask, blue_mask)
        self.shifts = tuple((m & -m).bit_length() - 1 for m in self.masks)
        # A DirectColor visual looks each component up in the window's colormap.
        self.direct = visual_class == 5 and ncolors > 0
        if len(data) < offset + self.height * self.bytes_per_line:
            raise Failure("short xwd dump")

    def at(self, x, y):
        start = self.offset + y * self.bytes_per_line + x * self.pixel_bytes
        value = int.from_bytes(self.data[start:start + self.pixel_bytes], self.order)
        r, g, b = ((value & m) >> s for m, s in zip(self.masks, self.shifts))
        if self.direct:
            n = len(self.colormap)
            return self.colormap[r % n][0], self.colormap[g % n][1], self.colormap[b % n][2]
        return r, g, b

    def to_picture(self):
        return Picture(self.width, self.height,
                       [self.at(x, y) for y in range(self.height) for x in range(self.width)])


def read_xwd(data):
    return XwdImage(data)


class PngImage:
    """An 8-bit PNG without interlace (RGB, RGBA or paletted): its header, its
    palette and, on asking, its rows with the filters undone."""

    def __init__(self, data, name):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise Failure(name + " is not a PNG")
        self.name = name
        self.width = self.height = self.color_type = self.depth = self.interlace = None
        self.palette = []
        idat = []
        pos = 8
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            pos += 12 + length
            if kind == b"IHDR":
                self.width, self.height, self.depth, self.color_type, _c, _f, self.interlace = struct.unpack(
                    ">IIBBBBB", body)
            elif kind == b"PLTE":
                self.palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
            elif kind == b"IDAT":
                idat.append(body)
            elif kind == b"IEND":
                break
        self._idat = b"".join(idat)

    def channels(self):
        if self.depth != 8 or self.interlace != 0 or self.color_type not in (2, 3, 6):
            raise Failure("unsupported PNG layout in " + self.name)
        return {2: 3, 3: 1, 6: 4}[self.color_type]

    def rows(self):
        channels = self.channels()
        raw = zlib.decompress(self._idat)
        stride = self.width * channels
        previous = bytearray(stride)
        rows = []
        for y in range(self.height):
            start = y * (stride + 1)
            kind = raw[start]
            line = bytearray(raw[start + 1:start + 1 + stride])
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                up_left = previous[i - channels] if i >= channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 255
                elif kind == 2:
                    line[i] = (line[i] + up) & 255
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 255
                elif kind == 4:
                    p = left + up - up_left
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                    predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                    line[i] = (line[i] + predictor) & 255
            rows.append(line)
            previous = line
        return rows


def read_png(path):
    """Decodes an 8-bit RGB, RGBA or paletted PNG without interlace."""
    with open(path, "rb") as f:
        png = PngImage(f.read(), path)
    channels = png.channels()
    pixels = []
    for line in png.rows():
        if png.color_type == 3:
            pixels.extend(png.palette[v] for v in line)
        else:
            pixels.extend(tuple(line[i:i + 3]) for i in range(0, len(line), channels))
    return Picture(png.width, png.height, pixels)


def write_png(path, picture):
    raw = bytearray()
    for y in range(picture.height):
        raw.append(0)
        for r, g, b in picture.rows(y, 1):
            raw += bytes((r, g, b))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 6))
                + chunk(b"IEND", b""))


# ---- from the window to the VGA picture ----------------------------------------


def viewport(window_width, window_height):
    """Where the renderer puts the 320 x 240 logical picture in a window of
    this size: centred, as large as fits, the other axis letterboxed."""
    want = 320 / 240
    real = window_width / window_height
    if abs(want - real) < 0.0001:
        return 0, 0, window_width, window_height
    if want > real:
        scale = window_width / 320
        h = int(240 * scale)
        return 0, (window_height - h) // 2, window_width, h
    scale = window_height / 240
    w = int(320 * scale)
    return (window_width - w) // 2, 0, w, window_height


def to_vga(window_picture):
    """Samples the centre of each VGA pixel of the window's picture: the
    320 x 200 texture fills the whole 320 x 240 logical area, so each VGA
    pixel is 1.2 times as tall as wide. Also returns the letterbox pixels
    that are not black (there must be none)."""
    vx, vy, vw, vh = viewport(window_picture.width, window_picture.height)
    pixels = []
    for y in range(HEIGHT):
        wy = vy + int((y + 0.5) * vh / HEIGHT)
        for x in range(WIDTH):
            wx = vx + int((x + 0.5) * vw / WIDTH)
            pixels.append(window_picture.at(wx, wy))
    stray = []
    for wy in list(range(0, vy)) + list(range(vy + vh, window_picture.height)):
        for wx in range(0, window_picture.width, 7):
            if window_picture.at(wx, wy) != BLACK:
                stray.append((wx, wy))
    for wx in list(range(0, vx)) + list(range(vx + vw, window_picture.width)):
        for wy in range(0, window_picture.height, 7):
            if window_picture.at(wx, wy) != BLACK:
                stray.append((wx, wy))
    return Picture(WIDTH, HEIGHT, pixels), stray


# ---- comparison -----------------------------------------------------------------

STAR_GREYS = frozenset((dac_to_8bit(v),) * 3 for v in range(4, 55))


def differences(actual, expected, allowed=None, limit=None):
    """Pixels (x, y, actual, expected) that differ; allowed(x, y, a, e) may
    excuse a difference."""
    found = []
    for i, (a, e) in enumerate(zip(actual.pixels, expected.pixels)):
        if a != e:
            x, y = i % actual.width, i // actual.width
            if allowed is None or not allowed(x, y, a, e):
                found.append((x, y, a, e))
                if limit is not None and len(found) >= limit:
                    break
    return found


def star_base(shots):
    """What the selector screen holds under its stars, from several headless
    shots of the same visit: stars fly over black only and move every frame,
    so a pixel that is black in any shot, or differs between shots, is black
    underneath; any other pixel holds its steady colour. Returns a picture
    where such pixels are None."""
    base = []
    for values in zip(*(s.pixels for s in shots)):
        first = values[0]
        if first == BLACK or any(v != first for v in values[1:]):
            base.append(None)
        else:
            base.append(first)
    return Picture(WIDTH, HEIGHT, base)


def star_masked(base):
    """A comparison against star_base: where the screen is black underneath,
    the window may show black or a star's grey; elsewhere exactly the steady
    colour."""
    expected = Picture(WIDTH, HEIGHT, [BLACK if v is None else v for v in base.pixels])

    def allowed(x, y, a, e):
        return base.pixels[y * WIDTH + x] is None and a in STAR_GREYS

    return expected, allowed


class Artifacts:
    def __init__(self, root, case):
        self.dir = os.path.join(root, case)
        shutil.rmtree(self.dir, ignore_errors=True)
        self.count = 0

    def save_mismatch(self, label, actual, expected, diffs, window_picture=None):
        os.makedirs(self.dir, exist_ok=True)
        self.count += 1
        stem = os.path.join(self.dir, "%02d-%s" % (self.count, label))
        write_png(stem + "-window.png", actual)
        write_png(stem + "-headless.png", expected)
        if window_picture is not None:
            write_png(stem + "-window-full.png", window_picture.to_picture())
        bad = set((x, y) for x, y, _a, _e in diffs)
        diff_pixels = []
        for i, e in enumerate(expected.pixels):
            x, y = i % WIDTH, i // WIDTH
            if (x, y) in bad:
                diff_pixels.append((255, 0, 255))
            else:
                grey = sum(e) // 6
                diff_pixels.append((grey, grey, grey))
        write_png(stem + "-difference.png", Picture(WIDTH, HEIGHT, diff_pixels))
        return stem


def describe(diffs, total=None):
    shown = ", ".join("(%d, %d) window %s headless %s" % d for d in diffs[:8])
    count = total if total is not None else len(diffs)
    return "%d pixels differ; first: %s" % (count, shown)


# ---- the headless runner ---------------------------------------------------------


class Headless:
    """tessarin-headless with a script of actions, its shots kept in a folder
    of their own so the program's folder stays as it is."""

    def __init__(self, binary, cwd):
        self.binary = binary
        self.cwd = cwd
        self.shot_dir = tempfile.mkdtemp(prefix="headless-shots-")
        self.actions = []
        self.shots = {}

    def at(self, ms, *action):
        self.actions.append(("%.3f" % ms,) + action)
        return self

    def press(self, ms, key):
        return self.at(ms, "press", key)

    def shot(self, ms, name):
        path = os.path.join(self.shot_dir, name + ".png")
        self.shots[name] = path
        return self.at(ms, "shot", path)

    def run(self, args, timeout_ms=120000):
        argv = [self.binary]
        for action in self.actions:
            argv += ["--at"] + list(action)
        argv += ["--timeout", str(timeout_ms), "--"] + list(args)
        result = subprocess.run(argv, cwd=self.cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=300, start_new_session=True,
                                preexec_fn=_child_setup)
        self.exit_code = result.returncode
        self.stdout = result.stdout
        self.stderr = result.stderr.decode(errors="replace")
        return self

    def picture(self, name):
        path = self.shots[name]
        if not os.path.exists(path):
            raise Failure("the headless run wrote no shot %s (exit %d, stderr %s)" % (name, self.exit_code, self.stderr))
        return read_png(path)

    def cleanup(self):
        shutil.rmtree(self.shot_dir, ignore_errors=True)


# ---- waiting for the window to settle ---------------------------------------------


def wait_for_match(program, artifacts, label, expected, allowed=None, timeout=15, stable_s=0.25):
    """Captures the window until its VGA picture matches expected (a steady
    state: the real clock cannot be paced with the virtual one), then checks
    it once more a little later. On failure saves the last capture, the
    expected picture and their difference."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        window_picture = program.capture()
        if window_picture is None:
            raise Failure("%s: the window is gone (exit %s)" % (label, program.process.poll()))
        vga, stray = to_vga(window_picture)
        diffs = differences(vga, expected, allowed)
        if not diffs and not stray:
            time.sleep(stable_s)
            window_picture = program.capture()
            if window_picture is None:
                raise Failure("%s: the window is gone (exit %s)" % (label, program.process.poll()))
            vga, stray = to_vga(window_picture)
            diffs = differences(vga, expected, allowed)
            if not diffs and not stray:
                return vga
        last = (vga, diffs, stray, window_picture)
        if time.monotonic() > deadline:
            break
        time.sleep(0.05)
    vga, diffs, stray, window_picture = last
    stem = artifacts.save_mismatch(label, vga, expected, diffs, window_picture)
    message = "%s: the window never showed the headless picture within %d s: " % (label, timeout)
    if diffs:
        message += describe(diffs)
    if stray:
        message += "; %d letterbox pixels not black, first %s" % (len(stray), stray[:4])
    raise Failure(message + "; pictures saved as %s-*.png" % stem)


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "fullscreen-helper":
    sys.exit(fullscreen_helper_main(sys.argv[2]))
