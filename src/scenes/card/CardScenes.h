#pragma once

namespace zorv {

// Makes the signature, success and failure scenes of this module the ones the
// next-scene selection shows, and lets layout files hold the signature
// canvas. The payment operation runs it before its first scene; running it
// again changes nothing.
void installCardScenes();

} // namespace zorv
