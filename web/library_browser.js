// JavaScript helpers of the browser build, linked with --js-library.
mergeInto(LibraryManager.library, {
  // The browser's SDL_SetError does nothing; this sets the text that its
  // SDL_GetError returns. Newer runtimes link in only the string helpers some
  // symbol depends on; older ones have UTF8ToString built in, not as a symbol.
  BrowserSetSDLError__deps: ['$SDL', 'free', '$stringToNewUTF8'].concat(
      '$UTF8ToString' in LibraryManager.library ? ['$UTF8ToString'] : []),
  BrowserSetSDLError: function(message) {
    if (SDL.errorMessage) _free(SDL.errorMessage);
    SDL.errorMessage = stringToNewUTF8(UTF8ToString(message));
  },

  // Frames the demo has drawn (one buffer swap each), for whatever watches the
  // page. The browser's animation frames are no count of them: a turn that
  // comes sooner than 12 ms after the last frame began draws nothing.
  BrowserCountFrameDrawn: function() {
    Module['framesDrawn'] = (Module['framesDrawn'] || 0) + 1;
  },
});
