// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace fixture {

// Two real releases' complete asset lists, in GitHub's order.
inline const QStringList assets4{"Godot_v4.3-stable_android_editor.apk",
                                 "Godot_v4.3-stable_export_templates.tpz",
                                 "Godot_v4.3-stable_linux.arm32.zip",
                                 "Godot_v4.3-stable_linux.arm64.zip",
                                 "Godot_v4.3-stable_linux.x86_32.zip",
                                 "Godot_v4.3-stable_linux.x86_64.zip",
                                 "Godot_v4.3-stable_macos.universal.zip",
                                 "Godot_v4.3-stable_mono_export_templates.tpz",
                                 "Godot_v4.3-stable_mono_linux_arm32.zip",
                                 "Godot_v4.3-stable_mono_linux_arm64.zip",
                                 "Godot_v4.3-stable_mono_linux_x86_32.zip",
                                 "Godot_v4.3-stable_mono_linux_x86_64.zip",
                                 "Godot_v4.3-stable_mono_macos.universal.zip",
                                 "Godot_v4.3-stable_mono_windows_arm64.zip",
                                 "Godot_v4.3-stable_mono_win32.zip",
                                 "Godot_v4.3-stable_mono_win64.zip",
                                 "Godot_v4.3-stable_web_editor.zip",
                                 "Godot_v4.3-stable_windows_arm64.exe.zip",
                                 "Godot_v4.3-stable_win32.exe.zip",
                                 "Godot_v4.3-stable_win64.exe.zip",
                                 "godot-4.3-stable.tar.xz",
                                 "godot-4.3-stable.tar.xz.sha256",
                                 "godot-lib.4.3.stable.template_release.aar",
                                 "SHA512-SUMS.txt"};
// The older naming differs in ways a matcher must handle. Desktop Linux is "x11" with "32" or "64"
// where 4.3 says "linux" with "x86_32" or "x86_64", and the names with "linux" here are headless
// and server builds. macOS is "osx". The standard Linux builds put a dot before the bits,
// "x11.64", and the mono ones an underscore, "mono_x11_64". Standard Windows archives end in
// ".exe.zip", mono ones in ".zip" alone, so a search for "win64" finds both. There are no ARM
// builds and no Android or web editor in this list.
inline const QStringList assets3{"Godot_v3.6-stable_export_templates.tpz",
                                 "Godot_v3.6-stable_linux_headless.64.zip",
                                 "Godot_v3.6-stable_linux_server.64.zip",
                                 "Godot_v3.6-stable_mono_export_templates.tpz",
                                 "Godot_v3.6-stable_mono_linux_headless_64.zip",
                                 "Godot_v3.6-stable_mono_linux_server_64.zip",
                                 "Godot_v3.6-stable_mono_osx.universal.zip",
                                 "Godot_v3.6-stable_mono_win32.zip",
                                 "Godot_v3.6-stable_mono_win64.zip",
                                 "Godot_v3.6-stable_mono_x11_32.zip",
                                 "Godot_v3.6-stable_mono_x11_64.zip",
                                 "Godot_v3.6-stable_osx.universal.zip",
                                 "Godot_v3.6-stable_win32.exe.zip",
                                 "Godot_v3.6-stable_win64.exe.zip",
                                 "Godot_v3.6-stable_x11.32.zip",
                                 "Godot_v3.6-stable_x11.64.zip",
                                 "godot-3.6-stable.tar.xz",
                                 "godot-3.6-stable.tar.xz.sha256",
                                 "godot-lib.3.6.stable.release.aar",
                                 "SHA512-SUMS.txt"};

} // namespace fixture
