// Fixed-function calls that the browser's emulation of OpenGL lacks, draws
// differently or answers with a console warning. glPushAttrib, glPopAttrib,
// glPushClientAttrib and glPopClientAttrib keep what the particle module relies
// on and nothing more: the 2D texture binding under GL_TEXTURE_BIT (around each
// particle's draw) and the unpack alignment under GL_CLIENT_PIXEL_STORE_BIT
// (around the sprite's upload); other bits are accepted and ignored.
#include <GL/gl.h>
#include <webgl/webgl1.h>

#include <vector>

// web/gl_batch.js: binds as glBindTexture does, drawing what it holds back
// first when the binding changes.
extern "C" void BrowserBindTexture(GLenum target, GLuint texture);

namespace {

struct Saved {
  GLbitfield mask;
  GLint value;
};

// The stacks keep their capacity, so the per-particle push and pop allocate
// only the first time.
std::vector<Saved>& ServerStack() {
  static std::vector<Saved> stack;
  return stack;
}
std::vector<Saved>& ClientStack() {
  static std::vector<Saved> stack;
  return stack;
}

// A 1 x 1 opaque white texture, made on first use (a context is current by then).
// Made through the program's own entry points, so that whatever was held back
// for drawing is drawn before the binding changes.
GLuint WhiteTexture() {
  static GLuint name = 0;
  if (name == 0) {
    static const unsigned char kWhite[4] = {255, 255, 255, 255};
    glGenTextures(1, &name);
    BrowserBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kWhite);
  }
  return name;
}

void Push(std::vector<Saved>& stack, GLbitfield mask, GLbitfield bit, GLenum query) {
  GLint value = 0;
  if (mask & bit) glGetIntegerv(query, &value);
  stack.push_back({mask, value});
}

// An empty stack changes nothing, as GL does on an underflow.
bool Pop(std::vector<Saved>& stack, Saved& saved) {
  if (stack.empty()) return false;
  saved = stack.back();
  stack.pop_back();
  return true;
}

}  // namespace

extern "C" {

// Texture 0, the default texture, has no image when the sprite failed to load.
// OpenGL 1.x then draws as if texturing were off: plain coloured squares. WebGL
// samples opaque black from it instead, so texture 0 is stood in for by a white
// texture, which under the default GL_MODULATE leaves the colour as it is.
void glBindTexture(GLenum target, GLuint texture) {
  if (target == GL_TEXTURE_2D && texture == 0) texture = WhiteTexture();
  BrowserBindTexture(target, texture);
}

void glPushAttrib(GLbitfield mask) {
  Push(ServerStack(), mask, GL_TEXTURE_BIT, GL_TEXTURE_BINDING_2D);
}

void glPopAttrib() {
  Saved saved;
  if (Pop(ServerStack(), saved) && (saved.mask & GL_TEXTURE_BIT)) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved.value));
  }
}

void glPushClientAttrib(GLbitfield mask) {
  Push(ClientStack(), mask, GL_CLIENT_PIXEL_STORE_BIT, GL_UNPACK_ALIGNMENT);
}

void glPopClientAttrib() {
  Saved saved;
  if (Pop(ClientStack(), saved) && (saved.mask & GL_CLIENT_PIXEL_STORE_BIT)) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, saved.value);
  }
}

// WebGL always interpolates perspective-correctly and has no such hint; it
// would answer this one with INVALID_ENUM.
void glHint(GLenum target, GLenum mode) {
  if (target != GL_PERSPECTIVE_CORRECTION_HINT) emscripten_glHint(target, mode);
}

// WebGL shades smoothly, always: GL_SMOOTH, all the demo asks for, is there.
void glShadeModel(GLenum) {}

}  // extern "C"
