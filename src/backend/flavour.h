// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The engine's two builds, standard and mono. The core's operations take the flavour as the text
// the window's check box holds, "no_mono" or "mono"; a text that names neither finds nothing.
namespace backend {

enum class Flavour { Standard, Mono };

// The flavour a text names; nothing for any other text.
std::optional<Flavour> flavourNamed(QStringView mono);
// Whether the text names the mono flavour.
bool isMono(QStringView mono);
// The text of the mono flavour or the standard one: "mono" or "no_mono".
QString flavourText(bool mono);
// What follows a version's name for a person: " (mono)" for the mono builds, nothing otherwise.
QString flavourSuffix(bool mono);

} // namespace backend
