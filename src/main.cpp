// Particle Corvane: a 640 x 480 OpenGL window with four particle emitters, a
// fire rising from the bottom, a blue stream from the right, a green stream from
// the left and a fire falling from the top. Escape or closing the window quits,
// `g` switches the green stream off and on. Reads "particleTGA.tga" and
// "icon.bmp" from the working directory; writes progress lines to stdout.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arguments.h"
#include "main.h"
#include "myCorvane.h"
#include "pacing.h"
#include "platform.h"

using namespace myCorvane;

SDL_Event event;

// Constructed in this order before main runs and destroyed in reverse at exit,
// freeing whatever particles they still hold.
Particles fire;
Particles blue;
Particles green;
Particles downFire;

TextureImage particleTexture;  // textureId stays 0 unless the sprite loads
bool GActive;                  // whether `green` holds particles

// Emitter presets, filled right before each emitter is configured. Velocities
// are in tenths of a pixel per frame.
particleOrigin origin, blueO, greenO, downO;
particleColor r, g, b;
particleColor rB, gB, bB;
particleColor rG, gG, bG;
particleColor rD, gD, bD;
particleVelocity vel, mVel, velB, mVelB, velG, mVelG, velD, mVelD;

// ---------------------------------------------------------------------------
// The progress lines
// ---------------------------------------------------------------------------

// Why the first progress line was lost, noted right after the step that wrote
// it: stdio drops what it could not write and keeps only its error flag, so at
// exit the reason would be gone.
bool linesLost = false;
int linesLostReason = 0;  // an errno value

void NoteLostLines() {
  if (linesLost || !ferror(stdout)) return;
  linesLost = true;
  linesLostReason = errno;
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

// Video may have been started through SDL_VideoInit (platform::StartVideo on
// Windows), which SDL 1.2's SDL_Quit does not count as started, so it is shut
// down here first.
void ShutDownSDL() {
  SDL_VideoQuit();
  SDL_Quit();
}

// Shuts SDL down and says why there is no window; main exits with the result.
// Said after the shutdown: a video driver that took over the terminal would
// otherwise clear the line away with its screen.
int NoWindow(const std::string& reason) {
  ShutDownSDL();
  const std::string line = "Could not open the 640 x 480 OpenGL window: " + reason;
  printf("%s\n", line.c_str());
  fflush(stdout);
  NoteLostLines();  // before anything else can change errno
  platform::ShowStartFailure(line.c_str());
  return 1;
}

// SDL copies the icon; a missing or unreadable file leaves the default one.
// SDL_LoadBMP's own open would wait for good on a FIFO without a writer, so
// only a file that the sprite's guarded open would take is handed to it.
void SetIcon() {
  platform::OpenFailure failure;
  FILE* file = platform::OpenImageFile("icon.bmp", failure);
  if (file == nullptr) return;
  fclose(file);
  SDL_Surface* icon = SDL_LoadBMP("icon.bmp");
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
}

// Opens the window. Returns 1, having shut SDL down and said why, when SDL or
// an OpenGL video mode cannot be had (no display, no GL): without a context
// there is nothing to run.
int InitSDL() {
  // No sound device is not a failure: SDL starts without one, and the video
  // below is what decides whether the program can run.
  if (SDL_Init(SDL_INIT_EVERYTHING & ~SDL_INIT_VIDEO) != 0) return NoWindow(SDL_GetError());
  if (platform::StartVideo() != 0) return NoWindow(SDL_GetError());
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (platform::SetGLVideoMode(640, 480) == nullptr) return NoWindow(SDL_GetError());
  SDL_WM_SetCaption("Particle Corvane", nullptr);
  SetIcon();
  return 0;
}

void InitScene() {
  loadTGA(&particleTexture, "particleTGA.tga");

  origin = {320, 0, 0};
  r = {255, 255};
  g = {255, 0};
  b = {0, 0};
  vel = {0, 15};
  mVel = {0, 10};
  InitParticle(100, 80, 125, 0.0f, 10, origin, r, g, b, 255, vel, mVel, 0, fire);

  blueO = {640, 240, 0};
  rB = {255, 0};
  gB = {255, 0};
  bB = {255, 255};
  velB = {-20, 0};
  mVelB = {-15, 0};
  InitParticle(100, 80, 125, -0.5f, 10, blueO, rB, gB, bB, 255, velB, mVelB, 10, blue);

  greenO = {0, 240, 0};
  rG = {255, 0};
  gG = {255, 255};
  bG = {255, 0};
  velG = {20, 0};
  mVelG = {15, 0};
  InitParticle(100, 80, 125, 0.5f, 10, greenO, rG, gG, bG, 255, velG, mVelG, 10, green);
  GActive = true;

  downO = {320, 480, 0};
  rD = {255, 255};
  gD = {255, 0};
  bD = {0, 0};
  velD = {0, -15};
  mVelD = {0, -10};
  InitParticle(100, 80, 125, 0.0f, 10, downO, rD, gD, bD, 255, velD, mVelD, 0, downFire);
}

// The state every later drawing call relies on: one unit per window pixel with
// the origin bottom left, the modelview matrix current, blending by source alpha.
// Nothing later changes it.
int InitGL() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);       // black behind the streams
  glClearDepth(1.0);                          // the far plane, so every sprite passes
  glViewport(0, 0, 640, 480);                 // the whole window
  glMatrixMode(GL_PROJECTION);                // the view is set once, here
  glLoadIdentity();                           // glOrtho multiplies onto what is there
  glOrtho(0.0, 640.0, 0.0, 480.0, 0.0, 1.0);  // window pixels, y upwards
  glMatrixMode(GL_MODELVIEW);                 // particles translate this one
  glLoadIdentity();                           // each frame starts from the identity too
  glEnable(GL_DEPTH_TEST);                    // with GL_LEQUAL below it lets every sprite through
  glDepthFunc(GL_LEQUAL);  // every sprite lies at z = 0: later ones blend over earlier ones
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);  // texture coordinates interpolated exactly
  glShadeModel(GL_SMOOTH);  // colours blended across a quad, were its corners to differ
  glEnable(GL_BLEND);       // sprites are see-through where their alpha is low
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // alpha fades a sprite out
  glEnable(GL_TEXTURE_2D);  // the sprite; texture name 0 leaves plain squares
  InitScene();
  return 0;
}

// ---------------------------------------------------------------------------
// One frame and the events between frames
// ---------------------------------------------------------------------------

void DrawGLScene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  // Later emitters are drawn over earlier ones.
  GenerateParticle(particleTexture.textureId, fire);
  GenerateParticle(particleTexture.textureId, blue);
  GenerateParticle(particleTexture.textureId, green);
  GenerateParticle(particleTexture.textureId, downFire);
  SDL_GL_SwapBuffers();
}

void ToggleGreen() {
  if (GActive) {
    DeleteParticle(green);
    GActive = false;
  } else {
    ReInitParticle(green);  // re-uses the settings green kept, and says so
    NoteLostLines();
    GActive = true;
  }
}

void HandleEvent(const SDL_Event& e, bool& done) {
  if (e.type == SDL_QUIT) {
    done = true;
  } else if (e.type == SDL_KEYDOWN) {
    if (e.key.keysym.sym == SDLK_ESCAPE) done = true;
    if (e.key.keysym.sym == SDLK_g) ToggleGreen();
  }
}

// Every queued event is handled, even after one of them has set `done`.
void DrainEvents(bool& done) {
  while (SDL_PollEvent(&event)) HandleEvent(event, done);
}

void Finish() {
  glDeleteTextures(1, &particleTexture.textureId);
  ShutDownSDL();
}

// ---------------------------------------------------------------------------
// Entry: set-up, paced loop, shutdown
// ---------------------------------------------------------------------------

// Left out where the frame is linked into a benchmark, which has its own entry.
#ifndef CORVANE_NO_ENTRY

// The exit status once the last lines are out: 1, said on stderr as other
// command-line tools do, when standard output lost any of them (a full disk).
// A reader that has gone (`| head -1`) or a descriptor the program was started
// without means nobody wanted the lines; losing them then changes nothing.
int ExitStatus(int status) {
  fflush(stdout);
  NoteLostLines();  // errno is the flush's own where that failed
  if (!linesLost || linesLostReason == EPIPE || linesLostReason == EBADF) return status;
  return ReportWriteError(linesLostReason);
}

int main(int argc, char* argv[]) {
  // Before anything opens a file or allocates. Any argument but `--` is answered
  // without a window, and the platform may send that answer elsewhere than the
  // demo's lines.
  platform::PrepareProcess(StartsDemo(argc, argv) ? platform::Purpose::kDemo
                                                  : platform::Purpose::kAnswer);
  if (const auto status = AnswerArguments(argc, argv)) return platform::AnswerGiven(*status);
  bool done = false;
  if (InitSDL() != 0) return ExitStatus(1);
  InitGL();
  NoteLostLines();  // the sprite's line and one for each emitter
  platform::HandOverLoop(DrawGLScene, DrainEvents, Finish);  // the browser's loop never returns

  while (!done) {
    const Uint32 start = SDL_GetTicks();
    DrawGLScene();
    const Uint32 wait = FrameDelay(start, SDL_GetTicks());
    if (wait > 0) SDL_Delay(wait);
    DrainEvents(done);
  }

  Finish();
  return ExitStatus(0);
}
#endif
