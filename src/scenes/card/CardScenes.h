#pragma once

namespace zorv {

// Makes the scenes of this module the ones the flow shows: card reading for
// the entry scenes, the PIN and chip-application waits for the MP200
// transaction, the signature, success and failure scenes for the next-scene
// selection; and lets layout files hold the signature canvas. The payment operation runs it before
// its first scene; running it again changes nothing.
void installCardScenes();

} // namespace zorv
