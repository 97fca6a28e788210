"""A program's window on an X display, as the tests drive it: found by its
title, sent keys and a close request, asked for its icon, pictured."""
import time

import Xlib.error
from Xlib import X, XK, Xutil, protocol

from .screen import PICTURE_WAIT, grab, wait_for_screen


def find_window(x, title, process, timeout=20.0):
    """The top-level window titled `title` on the X connection `x`, once there;
    fails when `process` (a subprocess.Popen) ends first, or after `timeout`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for child in x.screen().root.query_tree().children:
            try:
                if child.get_wm_name() == title:
                    return child
            except Xlib.error.BadWindow:
                pass  # a window that SDL made and destroyed again meanwhile
        if process.poll() is not None:
            out, err = process.communicate()
            raise AssertionError(f"the program ended ({process.returncode}) before its "
                                 f"window appeared: {out!r} {err!r}")
        time.sleep(0.05)
    raise AssertionError(f"no window titled {title!r} appeared")


class XProgram:
    """A program started as `process`, with its window titled `title` on the X
    connection `x`; the program is killed when `test` ends, if still running."""

    def __init__(self, test, x, process, title, timeout=20.0):
        self.x = x
        self.process = process
        self.event_time = 0
        test.addCleanup(self._kill)
        self.window = find_window(x, title, process, timeout)

    def _kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def _next_event_time(self):
        """An X timestamp in milliseconds, later than every one sent before.

        SDL 1.2 takes a release followed by a press of the same key less than
        2 ms later for key repeat and drops both; all-zero timestamps made it
        drop real presses now and then."""
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        self.event_time = max(now, self.event_time + 10)
        return self.event_time

    def press(self, *keys):
        """Sends key presses (and releases) in one flush, so that they reach the
        program together, before its next event drain."""
        for key in keys:
            code = self.x.keysym_to_keycode(XK.string_to_keysym(key))
            for kind in (protocol.event.KeyPress, protocol.event.KeyRelease):
                event = kind(time=self._next_event_time(), root=self.x.screen().root,
                             window=self.window,
                             same_screen=1, child=X.NONE, root_x=0, root_y=0, event_x=0,
                             event_y=0, state=0, detail=code)
                self.window.send_event(event, propagate=True)
        self.x.flush()

    def close_window(self):
        """Asks the window to close, as a window manager does."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event)
        self.x.flush()

    def has_icon(self, timeout=5.0):
        """Whether the window gets an icon within `timeout` seconds: the classic
        SDL 1.2 gives it as an icon pixmap in WM_HINTS, SDL 2 as _NET_WM_ICON."""
        net_wm_icon = self.x.intern_atom("_NET_WM_ICON")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            hints = self.window.get_wm_hints()
            if hints and hints.flags & Xutil.IconPixmapHint:
                return True
            if self.window.get_full_property(net_wm_icon, X.AnyPropertyType):
                return True
            time.sleep(0.05)
        return False

    def screenshot(self):
        """The window's picture: it sits at the screen's origin (no window manager)."""
        return grab(self.x)

    def wait_for_screen(self, shows, timeout=PICTURE_WAIT):
        return wait_for_screen(self.screenshot, shows, timeout)

    def finish(self, timeout=30):
        """Waits for the end; returns exit status, standard output, standard error."""
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err
