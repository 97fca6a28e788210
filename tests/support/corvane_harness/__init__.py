"""The harness of the Python end-to-end tests (desktop, Wayland, Windows under
wine) and of the loop benchmark: found through PYTHONPATH, which CTest and
bench.sh set to tests/support.

    expectations  what the demo prints and shows (tests/support/expectations.json)
    servers       private Xvfb servers, and ending any server a test started
    screen        pictures: taking them, their window areas, lit pixels
    program       a program's window on an X display: finding it, keys, icon
    demo          the desktop program in a work folder of its own
    paused        a program stopped and let go on a short slice at a time
    assertions    checks of a finished run and of a picture, for the test classes
    memory        a process's resident size
    cases         listing a test module's cases for CTest
    wine          the Windows program under wine
"""
