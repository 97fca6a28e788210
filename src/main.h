// What the demo's main.cpp offers to the programs that run its frames without
// its entry point (built with CORVANE_NO_ENTRY): the frame benchmark and the
// real-GL tests, which thereby use the demo's own window and GL state.
#pragma once

int InitSDL();       // window and context; 1, said and shut down, when there are none
int InitGL();        // GL state, then the sprite and the four emitters
void DrawGLScene();  // one frame, buffer swap included
void ShutDownSDL();  // video first, then the rest of SDL
