// Pre-js of the unit tests built for node. Emscripten's environment holds only
// its own defaults and its files live in memory: the test's CORVANE_ and GTEST_
// variables are copied in, and the host folders named by CORVANE_..._DIR
// variables are mounted at the same paths. Everything else stays in memory,
// where standard output can be captured and /proc/self/fd lists the files open.
// (Plain ES5: Emscripten's JavaScript optimizer mangles newer syntax.)
Module['preRun'] = (Module['preRun'] || []).concat(function() {
  Object.keys(process.env).forEach(function(name) {
    if (!/^(CORVANE|GTEST)_/.test(name)) return;
    var value = process.env[name];
    ENV[name] = value;
    if (/^CORVANE_.*_DIR$/.test(name)) {
      FS.mkdirTree(value);
      FS.mount(NODEFS, {root: value}, value);
    }
  });
});
