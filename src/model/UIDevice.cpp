#include "model/UIDevice.h"

#include <cstring>
#include <sys/utsname.h>

namespace zorv::UIDevice {

QString modelIdentifierFromMachineField(const char* field, int size) {
    QString out;
    for (int i = 0; i < size; ++i) {
        const signed char b = static_cast<signed char>(field[i]);
        if (b == 0)
            continue;
        // The field is ASCII; a byte above 0x7F maps to its Latin-1 character.
        out += QChar(static_cast<unsigned char>(b));
    }
    return out;
}

QString modelIdentifier() {
    struct utsname info;
    std::memset(&info, 0, sizeof info);
    (void)uname(&info);
    return modelIdentifierFromMachineField(info.machine, static_cast<int>(sizeof info.machine));
}

} // namespace zorv::UIDevice
