// Immediate-mode drawing gathered into one draw per run of unchanged state,
// linked with --js-library beneath the program's OpenGL calls.
//
// The fixed-function emulation draws at every glEnd, and software WebGL pays
// per draw: one draw per particle held the page far below the display's rate.
// Here a triangle strip drawn between glBegin and glEnd under a modelview
// matrix that is the identity, or the identity and one glTranslate, is kept
// instead: its vertices moved by that translation, each with the current
// colour and its texture coordinate. The strips kept are joined into one strip
// (through zero-area triangles) and drawn in one draw, through the emulation's
// client arrays, before anything that could change what it draws: any other GL
// call that is no query (a clear, a texture's or blending's change, another
// kind of draw, a change to a matrix) or the buffer swap, and at the end of each
// turn of the main loop. The picture stays the same to the pixel: the
// emulation's vertex shader multiplies the position by the modelview matrix
// first, and with a translation alone that is the one float addition done here;
// the strips keep their order, their triangles and their vertices' order.
//
// What changes nothing is let through without a draw: a colour set outside
// glBegin/glEnd, binding the texture that is already bound, glMatrixMode, a
// glLoadIdentity that undoes the kept translation, and queries other than
// glGetError. A primitive that is anything else (another mode, a colour or a
// call of any other kind between glBegin and glEnd) is drawn as the program
// gave it, after what was kept.
//
// The page's address can turn it off, for comparison: ?unbatched.
var LibraryGLBatch = {
#if LEGACY_GL_EMULATION
  $GLBatch__deps: ['$GLImmediateSetup', 'malloc', 'free', 'emscripten_glBegin', 'emscripten_glEnd',
                   'emscripten_glBindTexture', 'emscripten_glMatrixMode',
                   'emscripten_glTranslatef', 'emscripten_glEnableClientState',
                   'emscripten_glDisableClientState', 'emscripten_glVertexPointer',
                   'emscripten_glTexCoordPointer', 'emscripten_glColorPointer',
                   'emscripten_glDrawArrays'],
  $GLBatch__postset: 'GLBatch.enabled = !(typeof location == "object" && ' +
                     '/[?&]unbatched(&|=|$)/.test(location.search));',
  $GLBatch: {
    enabled: true,
    // Vertices kept: x, y, z, s, t, r, g, b, a each, as the draw reads them.
    FLOATS: 9,
    MAX_VERTICES: 32768,  // well inside the emulation's 2 MB vertex buffer
    data: null,
    count: 0,
    heap: 0,       // the copy in the module's memory that the client arrays name
    heapBytes: 0,
    // The modelview matrix: known to be the identity in the emulation, and the
    // translation kept on top of it (null when none).
    matrixMode: 0x1700,  // GL_MODELVIEW
    identity: false,
    translation: null,
    NO_TRANSLATION: [0, 0, 0],
    bound2D: -1,  // the 2D texture bound, -1 when not known
    // Between glBegin and glEnd: the calls kept until glEnd ({mode, calls}), or
    // true when the primitive goes to the emulation as it comes.
    primitive: null,

    // Draws what was kept, in one draw.
    flush: function() {
      if (!GLBatch.count) return;
      var floats = GLBatch.count * GLBatch.FLOATS;
      if (GLBatch.heapBytes < floats * 4) {
        if (GLBatch.heap) _free(GLBatch.heap);
        GLBatch.heapBytes = GLBatch.data.length * 4;
        GLBatch.heap = _malloc(GLBatch.heapBytes);
      }
      HEAPF32.set(GLBatch.data.subarray(0, floats), GLBatch.heap >> 2);
      var stride = GLBatch.FLOATS * 4, heap = GLBatch.heap;
      _emscripten_glEnableClientState(0x8074);  // GL_VERTEX_ARRAY
      _emscripten_glEnableClientState(0x8078);  // GL_TEXTURE_COORD_ARRAY
      _emscripten_glEnableClientState(0x8076);  // GL_COLOR_ARRAY
      _emscripten_glVertexPointer(3, 0x1406, stride, heap);  // GL_FLOAT
      _emscripten_glTexCoordPointer(2, 0x1406, stride, heap + 12);
      _emscripten_glColorPointer(4, 0x1406, stride, heap + 20);
      _emscripten_glDrawArrays(5, 0, GLBatch.count);  // GL_TRIANGLE_STRIP
      _emscripten_glDisableClientState(0x8074);
      _emscripten_glDisableClientState(0x8078);
      _emscripten_glDisableClientState(0x8076);
      GLBatch.count = 0;
    },

    // Draws what was kept and hands the kept translation to the emulation:
    // from here on the emulation's state is the program's.
    settle: function() {
      GLBatch.flush();
      if (!GLBatch.translation) return;
      var t = GLBatch.translation;
      GLBatch.translation = null;
      GLBatch.identity = false;
      if (GLBatch.matrixMode != 0x1700) _emscripten_glMatrixMode(0x1700);
      _emscripten_glTranslatef(t[0], t[1], t[2]);
      if (GLBatch.matrixMode != 0x1700) _emscripten_glMatrixMode(GLBatch.matrixMode);
    },

    // Before a call that may change what is drawn (or read it); `matrix` when
    // it may change a matrix.
    beforeChange: function(matrix) {
      if (GLBatch.primitive !== null) {
        GLBatch.giveUpPrimitive();
        return;
      }
      GLBatch.settle();
      if (matrix) GLBatch.identity = false;
      GLBatch.bound2D = -1;
    },

    // Before a query: only the kept translation would make it answer wrongly.
    beforeQuery: function() {
      if (GLBatch.primitive !== null) GLBatch.giveUpPrimitive();
      else if (GLBatch.translation) GLBatch.settle();
    },

    // The primitive being kept goes to the emulation instead, with what it had.
    giveUpPrimitive: function() {
      var kept = GLBatch.primitive;
      GLBatch.primitive = true;
      if (kept === true) return;
      GLBatch.settle();
      _emscripten_glBegin(kept.mode);
      for (var i = 0; i < kept.calls.length; ++i) kept.calls[i][0].apply(null, kept.calls[i][1]);
    },

    // A call between glBegin and glEnd: kept, or passed on.
    within: function(call, args) {
      if (GLBatch.primitive === true) call.apply(null, args);
      else GLBatch.primitive.calls.push([call, args]);
    },

    // Room for `more` vertices; false when they would not fit in one draw.
    reserve: function(more) {
      var needed = GLBatch.count + more;
      if (needed > GLBatch.MAX_VERTICES) {
        GLBatch.flush();
        needed = more;
        if (needed > GLBatch.MAX_VERTICES) return false;
      }
      var length = GLBatch.data ? GLBatch.data.length : 1024 * GLBatch.FLOATS;
      while (length < needed * GLBatch.FLOATS) length *= 2;
      if (!GLBatch.data || length != GLBatch.data.length) {
        var grown = new Float32Array(length);
        if (GLBatch.data) grown.set(GLBatch.data.subarray(0, GLBatch.count * GLBatch.FLOATS));
        GLBatch.data = grown;
      }
      return true;
    },

    // Adds a vertex, written straight into what is kept: nothing is made anew
    // for each particle of each frame.
    put: function(x, y, z, s, t, c) {
      var d = GLBatch.data, at = GLBatch.count++ * GLBatch.FLOATS;
      d[at] = x;
      d[at + 1] = y;
      d[at + 2] = z;
      d[at + 3] = s;
      d[at + 4] = t;
      d[at + 5] = c[0];
      d[at + 6] = c[1];
      d[at + 7] = c[2];
      d[at + 8] = c[3];
    },

    repeatLast: function() {
      var end = GLBatch.count++ * GLBatch.FLOATS;
      GLBatch.data.copyWithin(end, end - GLBatch.FLOATS, end);
    },

    // Keeps a triangle strip whose calls were only glTexCoord2 then glVertex,
    // for every vertex; false for any other.
    keepStrip: function(kept) {
      var calls = kept.calls, n = calls.length / 2;
      if (kept.mode != 5 || n != Math.floor(n)) return false;  // GL_TRIANGLE_STRIP
      for (var i = 0; i < calls.length; i += 2) {
        if (calls[i][0] !== _emscripten_glTexCoord2f || calls[i + 1][0] !== _emscripten_glVertex3f) {
          return false;
        }
      }
      if (n < 3) return true;  // no triangle: nothing to draw
      // Joined to what is kept by repeating the last vertex and this strip's
      // first, and its first once more where needed so that it starts on an
      // even vertex: its triangles keep their vertices' order.
      if (!GLBatch.reserve(n + 3)) return false;
      var joined = GLBatch.count ? 2 + GLBatch.count % 2 : 0;
      if (joined) GLBatch.repeatLast();
      var t = GLBatch.translation || GLBatch.NO_TRANSLATION, c = GLImmediate.clientColor;
      for (var i = 0; i < calls.length; i += 2) {
        var st = calls[i][1], xyz = calls[i + 1][1];
        for (var copies = i == 0 && joined ? joined : 1; copies > 0; --copies) {
          GLBatch.put(xyz[0] + t[0], xyz[1] + t[1], xyz[2] + t[2], st[0], st[1], c);
        }
      }
      return true;
    },
  },

  glBegin__deps: ['$GLBatch'],
  glBegin: function(mode) {
    if (GLBatch.primitive !== null) return;  // already between glBegin and glEnd
    if (GLBatch.enabled && (GLBatch.identity || GLBatch.translation)) {
      GLBatch.primitive = {mode: mode, calls: []};
      return;
    }
    GLBatch.settle();
    GLBatch.primitive = true;
    _emscripten_glBegin(mode);
  },

  glEnd__deps: ['$GLBatch'],
  glEnd: function() {
    var kept = GLBatch.primitive;
    if (kept === null) return;
    if (kept !== true && GLBatch.keepStrip(kept)) {
      GLBatch.primitive = null;
      return;
    }
    GLBatch.giveUpPrimitive();
    GLBatch.primitive = null;
    _emscripten_glEnd();
  },

  glVertex2f__deps: ['$GLBatch', 'emscripten_glVertex3f'],
  glVertex2f: function(x, y) {
    if (GLBatch.primitive === null) _emscripten_glVertex3f(x, y, 0);
    else GLBatch.within(_emscripten_glVertex3f, [x, y, 0]);
  },
  glVertex3f__deps: ['$GLBatch', 'emscripten_glVertex3f'],
  glVertex3f: function(x, y, z) {
    if (GLBatch.primitive === null) _emscripten_glVertex3f(x, y, z);
    else GLBatch.within(_emscripten_glVertex3f, [x, y, z]);
  },
  glTexCoord2f__deps: ['$GLBatch', 'emscripten_glTexCoord2f'],
  glTexCoord2f: function(s, t) {
    if (GLBatch.primitive === null) _emscripten_glTexCoord2f(s, t);
    else GLBatch.within(_emscripten_glTexCoord2f, [s, t]);
  },

  // The current colour alone draws nothing; between glBegin and glEnd it makes
  // the primitive one that the emulation draws.
  glColor4ub__deps: ['$GLBatch', 'emscripten_glColor4ub'],
  glColor4ub: function(r, g, b, a) {
    if (GLBatch.primitive === null) _emscripten_glColor4ub(r, g, b, a);
    else GLBatch.within(_emscripten_glColor4ub, [r, g, b, a]);
  },
  glColor4f__deps: ['$GLBatch', 'emscripten_glColor4f'],
  glColor4f: function(r, g, b, a) {
    if (GLBatch.primitive === null) _emscripten_glColor4f(r, g, b, a);
    else GLBatch.within(_emscripten_glColor4f, [r, g, b, a]);
  },

  glMatrixMode__deps: ['$GLBatch', 'emscripten_glMatrixMode'],
  glMatrixMode: function(mode) {
    if (GLBatch.primitive !== null) GLBatch.giveUpPrimitive();
    GLBatch.matrixMode = mode;
    _emscripten_glMatrixMode(mode);
  },

  glLoadIdentity__deps: ['$GLBatch', 'emscripten_glLoadIdentity'],
  glLoadIdentity: function() {
    if (GLBatch.primitive !== null) {
      GLBatch.giveUpPrimitive();
    } else if (GLBatch.matrixMode == 0x1700) {
      if (GLBatch.identity) {
        GLBatch.translation = null;
        return;
      }
      GLBatch.settle();
      GLBatch.identity = true;
    } else {
      GLBatch.settle();
    }
    _emscripten_glLoadIdentity();
  },

  // The emulation keeps its matrices in single precision; so is the
  // translation kept here.
  glTranslatef__deps: ['$GLBatch', 'emscripten_glTranslatef'],
  glTranslatef: function(x, y, z) {
    if (GLBatch.primitive !== null) {
      GLBatch.giveUpPrimitive();
    } else if (GLBatch.enabled && GLBatch.matrixMode == 0x1700 && GLBatch.identity &&
               !GLBatch.translation) {
      GLBatch.translation = [Math.fround(x), Math.fround(y), Math.fround(z)];
      return;
    } else {
      GLBatch.settle();
      if (GLBatch.matrixMode == 0x1700) GLBatch.identity = false;
    }
    _emscripten_glTranslatef(x, y, z);
  },
  glTranslated__deps: ['glTranslatef'],
  glTranslated: function(x, y, z) {
    _glTranslatef(x, y, z);
  },

  // Also what src/platform's GL shims bind with.
  BrowserBindTexture__deps: ['$GLBatch', 'emscripten_glBindTexture'],
  BrowserBindTexture: function(target, texture) {
    if (GLBatch.primitive !== null) GLBatch.giveUpPrimitive();
    else if (target == 0x0DE1 && texture === GLBatch.bound2D) return;  // GL_TEXTURE_2D
    else GLBatch.flush();
    _emscripten_glBindTexture(target, texture);
    GLBatch.bound2D = target == 0x0DE1 ? texture : -1;
  },
  glBindTexture__deps: ['BrowserBindTexture'],
  glBindTexture: function(target, texture) {
    _BrowserBindTexture(target, texture);
  },

  // The buffer swap, as the browser's SDL has it, once what was kept is drawn.
  SDL_GL_SwapBuffers__deps: ['$GLBatch', '$Browser'],
  SDL_GL_SwapBuffers: function() {
    GLBatch.settle();
    if (Browser.doSwapBuffers) Browser.doSwapBuffers();
  },
#endif
};

#if LEGACY_GL_EMULATION
// Every other GL entry point draws what was kept first (queries need less).
(function() {
  var library = LibraryManager.library;
  function before(name) {
    return /^gl(Get|Is)/.test(name) && name != 'glGetError' ? 'beforeQuery()' :
        /^glu?(Push|Pop|Load|Mult|Rotate|Scale|Ortho|Frustum|Perspective|LookAt)/.test(name) ?
        'beforeChange(true)' : 'beforeChange(false)';
  }
  // The batch's versions call the emulation's through its emscripten_gl* names.
  // Newer Emscripten makes each of those an alias of the gl* name (and some gl*
  // names aliases of others, glTranslatef of glTranslated), which would lead
  // back to the batch's own version: the emulation's function is put under the
  // emscripten_gl* name instead.
  function keepOriginal(name) {
    var original = 'emscripten_' + name;
    if (typeof library[original] != 'string') return;
    var target = name;
    while (typeof library[target] == 'string') target = library[target];
    library[original] = library[target];
    if (library[target + '__deps']) library[original + '__deps'] = library[target + '__deps'];
  }
  Object.keys(LibraryGLBatch).forEach(function(name) {
    if (/^gl[A-Z]/.test(name) && name.indexOf('__') < 0) keepOriginal(name);
  });
  // The emulation puts its own versions of these in place when it starts, so
  // they are wrapped then, after it.
  var replaced = {};
  var starts = [library.$GLEmulation.init, library.$GLImmediate.setupFuncs,
                library.$GLImmediate.setupHooks].join('');
  starts.replace(/_(gl\w+) = _emscripten_gl\w+ =/g, function(text, name) {
    replaced[name] = true;
  });
  var wrapLater = '';
  Object.keys(library).forEach(function(name) {
    if (!/^glu?[A-Z]/.test(name) || name.indexOf('__') >= 0 || name in LibraryGLBatch) return;
    var original = 'emscripten_' + name;
    if (typeof library[name] != 'function' || !(original in library)) return;
    var args = [];
    for (var i = 0; i < library[name].length; ++i) args.push('a' + i);
    if (replaced[name]) {
      wrapLater += 'if (typeof _' + name + ' == "function" && !_' + name + '.batched) {' +
                   '_' + name + ' = (function(call) { ' +
                   'return function(' + args + ') { GLBatch.' + before(name) + '; ' +
                   'return call(' + args + '); }; })(_' + name + '); ' +
                   '_' + name + '.batched = true; }';
      return;
    }
    keepOriginal(name);
    LibraryGLBatch[name] = eval('(function(' + args + ') { GLBatch.' + before(name) + '; ' +
                                'return _' + original + '(' + args + '); })');
    LibraryGLBatch[name + '__deps'] = ['$GLBatch', original];
  });
  // After each of the two starts, whichever comes last.
  library.$GLEmulation__postset += wrapLater;
  library.$GLImmediate__postset += wrapLater;
  // The end of each turn of the main loop: nothing kept may wait for the next.
  // Newer Emscripten keeps a list of such calls, and reads Module.postMainLoop
  // into it once, perhaps before this runs.
  LibraryGLBatch.$GLBatch__postset +=
      'if (typeof MainLoop == "object" && MainLoop.postMainLoop) {' +
      '  MainLoop.postMainLoop.push(function() { GLBatch.settle(); });' +
      '} else {' +
      '  Module["postMainLoop"] = (function(next) { return function() { GLBatch.settle(); ' +
      '    if (next) next(); }; })(Module["postMainLoop"]);' +
      '}';
})();
#endif

mergeInto(LibraryManager.library, LibraryGLBatch);
