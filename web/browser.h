// What the demo needs in the browser beyond what SDL 1.2 gives it there: its
// video start, a check that the page has WebGL at all, and a loop that the
// browser drives.
#pragma once

// The browser's SDL has one video driver, the page's canvas, which SDL_Init
// starts: there is no driver to choose and none to start.
int StartVideo();

// False, with SDL_GetError() saying why, when the page got no WebGL context:
// the browser's SDL sets an OpenGL video mode all the same.
bool BrowserHasGLContext();

// Runs the demo's loop on the browser's animation frames. Each turn draws a
// frame, no sooner than kFrameTime ms after the previous one began, and then
// handles every queued event; once they have set `done`, `shutdown` runs and the
// program exits with status 0. Does not return: control goes back to the browser.
void RunBrowserLoop(void (*draw)(), void (*drainEvents)(bool& done), void (*shutdown)());
