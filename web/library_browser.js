// JavaScript helpers of the browser build, linked with --js-library.
mergeInto(LibraryManager.library, {
  // The browser's SDL_SetError does nothing; this sets the text that its
  // SDL_GetError returns.
  BrowserSetSDLError__deps: ['$SDL', 'free'],
  BrowserSetSDLError: function(message) {
    if (SDL.errorMessage) _free(SDL.errorMessage);
    SDL.errorMessage = allocateUTF8(UTF8ToString(message));
  },
});
