// A recording double of the OpenGL entry points that the particle module calls.
// Linked into a test binary, its definitions take the place of the real ones, so
// a test can check exactly which calls were made, with which arguments, in order.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct GlCall {
  std::string name;
  std::vector<double> args;
  bool operator==(const GlCall& other) const { return name == other.name && args == other.args; }
};

std::ostream& operator<<(std::ostream& out, const GlCall& call);

// Every call since the last ClearGlCalls(), oldest first.
const std::vector<GlCall>& GlCalls();
void ClearGlCalls();
// While off, calls are dropped without touching the heap.
void SetGlRecording(bool on);
// Calls named `name` since the last ClearGlCalls().
std::vector<GlCall> GlCallsNamed(const std::string& name);

// What the double's context claims: its largest texture side (16384, as Mesa's
// llvmpipe, until changed) and the error that glTexImage2D raises (none until
// changed), which the next glGetError reports once.
constexpr int kDefaultMaxTextureSize = 16384;
void SetGlMaxTextureSize(int side);
void SetGlTexImageError(unsigned error);
