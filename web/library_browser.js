// JavaScript helpers of the browser build, linked with --js-library.
mergeInto(LibraryManager.library, {
  // The browser's SDL_SetError does nothing; this sets the text that its
  // SDL_GetError returns.
  BrowserSetSDLError__deps: ['$SDL', 'free'],
  BrowserSetSDLError: function(message) {
    if (SDL.errorMessage) _free(SDL.errorMessage);
    SDL.errorMessage = allocateUTF8(UTF8ToString(message));
  },

  // Frames the demo has drawn (one buffer swap each), for whatever watches the
  // page. The browser's animation frames are no count of them: a turn that
  // comes sooner than 12 ms after the last frame began draws nothing.
  BrowserCountFrameDrawn: function() {
    Module['framesDrawn'] = (Module['framesDrawn'] || 0) + 1;
  },
});
