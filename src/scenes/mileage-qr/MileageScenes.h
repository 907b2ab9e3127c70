#pragma once

namespace zorv {

// Makes the mileage scenes the ones the payment opens: the accrual entry
// and the member-number scenes. The payment operation runs it before its
// first scene; running it again changes nothing.
void installMileageScenes();

} // namespace zorv
