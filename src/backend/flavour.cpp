// SPDX-License-Identifier: MIT
#include "flavour.h"

namespace backend {

// Literals, not constants of this file: the window's own globals start from these.
std::optional<Flavour> flavourNamed(QStringView mono) {
    if (mono == u"no_mono") return Flavour::Standard;
    if (mono == u"mono") return Flavour::Mono;
    return std::nullopt;
}

bool isMono(QStringView mono) {
    return flavourNamed(mono) == Flavour::Mono;
}

QString flavourText(bool mono) {
    return mono ? QStringLiteral("mono") : QStringLiteral("no_mono");
}

QString flavourSuffix(bool mono) {
    return mono ? QStringLiteral(" (mono)") : QString();
}

} // namespace backend
