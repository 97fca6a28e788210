// Recording definitions of the GL entry points used by the particle module.
#include "gl_recorder.h"

#include <GL/gl.h>

#include <initializer_list>

namespace {
// A function-local static is built on first use, so a GL call made during another file's static
// initialisation still finds a constructed list.
std::vector<GlCall>& Calls() {
  static std::vector<GlCall> calls;
  return calls;
}
bool recording = true;
// Takes an initializer list so that a dropped call allocates nothing.
void Record(const char* name, std::initializer_list<double> args) {
  if (recording) Calls().push_back({name, std::vector<double>(args)});
}
// Raised before use, so the first name is 1, since OpenGL keeps 0 for the default texture.
// ClearGlCalls() does not reset it: names keep rising through the process.
GLuint lastTextureName = 0;
GLint maxTextureSize = kDefaultMaxTextureSize;
GLenum texImageError = GL_NO_ERROR;
// The error flag itself, as opposed to `texImageError`, the setting that stays in force until
// changed.
GLenum pendingError = GL_NO_ERROR;
}  // namespace

std::ostream& operator<<(std::ostream& out, const GlCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
  return out << ")";
}

// Refers to the live list: later calls append to it and ClearGlCalls() empties it, so copy it to
// keep a snapshot.
const std::vector<GlCall>& GlCalls() {
  return Calls();
}
void ClearGlCalls() {
  Calls().clear();
}
void SetGlRecording(bool on) {
  recording = on;
}

void SetGlMaxTextureSize(int side) {
  maxTextureSize = side;
}
// Takes effect at the next glTexImage2D; an error already pending stays until glGetError reads it.
void SetGlTexImageError(unsigned error) {
  texImageError = error;
}

std::vector<GlCall> GlCallsNamed(const std::string& name) {
  std::vector<GlCall> found;
  for (const GlCall& call : Calls()) {
    if (call.name == name) found.push_back(call);
  }
  return found;
}

extern "C" {
// A double holds every 32-bit integer and float exactly, so recorded arguments can be compared
// with ==.
void glPushAttrib(GLbitfield mask) {
  Record("glPushAttrib", {double(mask)});
}
void glPopAttrib() {
  Record("glPopAttrib", {});
}
void glBindTexture(GLenum target, GLuint texture) {
  Record("glBindTexture", {double(target), double(texture)});
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  Record("glTranslatef", {x, y, z});
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  Record("glColor4ub", {double(r), double(g), double(b), double(a)});
}
void glBegin(GLenum mode) {
  Record("glBegin", {double(mode)});
}
void glEnd() {
  Record("glEnd", {});
}
void glTexCoord2f(GLfloat s, GLfloat t) {
  Record("glTexCoord2f", {s, t});
}
void glVertex2f(GLfloat x, GLfloat y) {
  Record("glVertex2f", {x, y});
}
void glLoadIdentity() {
  Record("glLoadIdentity", {});
}
// Names are handed out even while recording is off.
void glGenTextures(GLsizei n, GLuint* textures) {
  Record("glGenTextures", {double(n)});
  for (GLsizei i = 0; i < n; ++i) textures[i] = ++lastTextureName;
}
void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
  Record("glTexParameterf", {double(target), double(name), value});
}
void glPushClientAttrib(GLbitfield mask) {
  Record("glPushClientAttrib", {double(mask)});
}
void glPopClientAttrib() {
  Record("glPopClientAttrib", {});
}
void glPixelStorei(GLenum name, GLint value) {
  Record("glPixelStorei", {double(name), double(value)});
}
// The pixel pointer is neither read nor recorded.
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void*) {
  Record("glTexImage2D", {double(target), double(level), double(internalFormat), double(width),
                          double(height), double(border), double(format), double(type)});
  // The first error sticks until it is read, as in OpenGL: after two refused uploads, one
  // glGetError returns the error and the next GL_NO_ERROR.
  if (pendingError == GL_NO_ERROR) pendingError = texImageError;
}
void glGetIntegerv(GLenum name, GLint* value) {
  Record("glGetIntegerv", {double(name)});
  // Other queries are recorded but leave `*value` as the caller set it.
  if (name == GL_MAX_TEXTURE_SIZE) *value = maxTextureSize;
}
GLenum glGetError() {
  Record("glGetError", {});
  const GLenum error = pendingError;
  pendingError = GL_NO_ERROR;
  return error;
}
void glDeleteTextures(GLsizei n, const GLuint* textures) {
  // Records the count and the first name only: deleting {5, 6} gives {2, 5}. With n at 0 the array
  // is not read.
  Record("glDeleteTextures", {double(n), n > 0 ? double(textures[0]) : 0.0});
}
}
