#pragma once

namespace zorv::demo {

// Starts the fake gateway on 127.0.0.1, points the library at it through a
// bundle overlay, runs every operation of the demo table and prints each
// response; the library's log and screen grabs go to out/demo/. Returns the
// process exit status.
int runAutoDemo();

} // namespace zorv::demo
